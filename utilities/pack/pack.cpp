// kivoPACK: removes the records marked for deletion from a table, by writing
// its active records to a copy that then takes the table's place whole, or
// in place where no copy could keep what the table has.
#include <string>

#include "frame/frame.h"
#include "frame/usage.h"
#include "pack/description.h"
#include "params/params.h"
#include "platform/dos/host_names.h"
#include "platform/dos/runtime.h"
#include "screen/video.h"
#include "table/table.h"

namespace {

void ShowProgress(const table::PackCounts& c, void* context) {
  auto& run = *static_cast<frame::RunContext*>(context);
  // Packing in place, the pass goes on to its end after an interrupt.
  static bool told = false;
  if (c.Finishing && !told) {
    told = true;
    frame::ShowInterrupted(run, "*** Interrupted: finishing the pass, then stopping");
  }
  frame::ShowCounters(run, pack::Description.Counters, c.Read, c.Deleted, c.Kept, false);
}

void PackRun(frame::RunContext& run) {
  screen::HideCursor();
  const std::string name = frame::FieldValue(run, 1);
  // The run's table, alive until the run ends (a run-time error ends it
  // from inside the pack, with the exit procedure putting the table back).
  table::DbfTable Table;
  uint16_t result = 0;
  table::OpenTable(Table, name, 0.5, result);
  if (result != 0) frame::OpenFailed(Table, name, result);

  if (table::IsShapefileTable(name)) {
    table::CloseTable(Table);
    frame::RefuseShapefileTable(name);
  }

  table::PackCounts counts;
  const table::PackOutcome outcome =
      table::PackTable(Table, counts, ShowProgress, &run, pack::Description.Counters.RefreshStep);
  table::CloseTable(Table);
  const std::string file = platform::DosShownName(table::TableFileName(name));
  if (outcome == table::PackOutcome::Linked)
    frame::RunRefused("*** " + file + " has other names (hard links): a packed copy would replace only this one");
  if (outcome == table::PackOutcome::NoRoom)
    frame::RunRefused("*** No room for the packed copy of " + file + ": " + std::to_string(counts.Needed) +
                      " bytes needed");
  frame::ShowCounters(run, pack::Description.Counters, counts.Read, counts.Deleted, counts.Kept, true);
}

}  // namespace

int main(int argc, char** argv) {
  frame::StartProgram(argc, argv);
  params::TakeOptions();
  frame::RunUtility(pack::Description, PackRun);
}
