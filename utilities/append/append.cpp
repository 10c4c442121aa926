// kivoAPPEND: appends the active records of one table to another, each
// record padded with blanks or cut to the target's record length.
#include <algorithm>

#include "append/description.h"
#include "frame/frame.h"
#include "platform/dos/files.h"
#include "platform/dos/runtime.h"
#include "table/table.h"

namespace {

void AppendRun(frame::RunContext& run) {
  const std::string sourceName = frame::FieldValue(run, 1);
  const std::string targetName = frame::FieldValue(run, 2);
  // The run's tables, alive until the run ends: a refusal or a run-time
  // error ends it from inside this procedure.
  table::DbfTable Source;
  table::DbfTable Target;
  uint16_t result = 0;
  // A source that is only read may be one the user cannot write; one that is
  // also the target is written, and needs what the target needs.
  const bool sameFile = platform::DosSameFile(table::TableFileName(sourceName), table::TableFileName(targetName));
  table::OpenTable(Source, sourceName, 0.5, result,
                   sameFile ? table::TableAccess::ReadWrite : table::TableAccess::ReadOnly);
  if (result != 0)
    frame::OpenFailed(sourceName, result, sameFile ? frame::TableRole::Changed : frame::TableRole::AppendedFrom);
  table::OpenTable(Target, targetName, 1, result);
  if (result != 0) {
    table::CloseTable(Source);
    frame::OpenFailed(targetName, result);
  }

  // Refused before anything is written, both tables closed unchanged.
  auto refuse = [&Source, &Target](void (*refusal)(std::string_view), std::string_view name) {
    table::CloseTable(Source);
    table::CloseTable(Target);
    refusal(name);
  };
  if (table::IsShapefileTable(targetName)) refuse(frame::RefuseShapefileTable, targetName);
  // Records are copied byte for byte, memo block numbers too: they index
  // the target's memo file only when the records come from the target.
  if (table::HasMemoFields(Target) && !sameFile) refuse(frame::RefuseMemoTable, targetName);
  const bool zap = frame::OptionSet(frame::FieldValue(run, 3));
  if (!zap && table::TableFull(Target)) refuse(frame::RefuseFullTable, targetName);

  int32_t written = 0;
  bool full = false;
  if (zap) table::ZapTable(Target);
  const uint16_t copyLength = std::min(Source.RecordLength, Target.RecordLength);

  // Emptied and refilled from itself, the table holds the records not yet
  // reached only where the new ones have not gone over them: stopped part
  // way, it would lose them. That pass is finished first, as a pack's is.
  const bool ownPass = zap && sameFile;
  bool told = false;
  // The source's count is fixed at open, so a target that is the same file
  // never feeds its own new records back into the loop.
  while (Source.CurrentRecord < Source.RecordCount) {
    if (platform::InterruptPending()) {
      if (!ownPass) break;
      if (!told) {
        told = true;
        frame::ShowInterrupted(run, "*** Interrupted: finishing the pass, then stopping");
      }
    }
    const uint8_t* p = table::GetRecord(Source, table::NextRecord);
    if (Source.AtEnd) break;  // the remaining records were all deleted
    if (table::TableFull(Target)) {
      full = true;
      break;
    }
    ++written;
    // Padded with blanks or cut to the target's length.
    table::GetNewRecord(Target, 0, p, copyLength);
    table::MarkWritten(Target);
    frame::ShowCounters(run, append::Description.Counters, Source.CurrentRecord, written, Target.RecordCount, false);
  }
  if (full || platform::InterruptPending()) {
    table::CloseTableStopped(Target);
    frame::ShowCounters(run, append::Description.Counters, Source.CurrentRecord, written, Target.RecordCount, true);
    table::CloseTable(Source);
    if (full) frame::RefuseFullTable(targetName);
    return;
  }
  // The target's count, not its record position: after a run that appended
  // nothing the position is still 0, and "Records in output file: 0" beside
  // a target that keeps its records would be wrong.
  frame::ShowCounters(run, append::Description.Counters, Source.CurrentRecord, written, Target.RecordCount, true);

  table::CloseTable(Source);
  table::CloseTable(Target);
  // An interrupt noted before the close committed took the records back
  // (with ZAP they stay, and the count shown is right).
  if (platform::InterruptPending())
    frame::ShowCounters(run, append::Description.Counters, Source.CurrentRecord, written, Target.RecordCount, true);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitRuntime(argc, argv);
  frame::RunUtility(append::Description, AppendRun);
}
