// kivoPACK: removes the records marked for deletion from a table, in place,
// rewriting only the records that move.
#include <cstring>

#include "frame/frame.h"
#include "pack/description.h"
#include "platform/runtime.h"
#include "screen/video.h"
#include "table/table.h"

namespace {

// Two handles on one file: the writer only ever positions below the record
// just read, so every record is read before anything is written over it.
table::DbfTable Reader;
table::DbfTable Writer;

void PackRun() {
  screen::HideCursor();
  const std::string name = frame::FieldValue(1);
  uint16_t result = 0;
  table::OpenTable(Reader, name, 0.5, result);
  if (result != 0) frame::OpenFailed(name, result);
  table::OpenTable(Writer, name, 1, result);
  if (result != 0) {
    table::CloseTable(Reader);
    frame::OpenFailed(name, result);
  }

  if (table::IsShapefileTable(name)) {
    table::CloseTable(Reader);
    table::CloseTable(Writer);
    frame::RefuseShapefileTable(name);
  }

  int32_t read = 0, deleted = 0, kept = 0;
  bool told = false;
  while (read < Reader.RecordCount) {
    // Stopped half way, the table would hold some records twice: the pass
    // is finished first, and the program stops after it.
    if (!told && platform::InterruptPending()) {
      told = true;
      frame::ShowInterrupted("*** Interrupted: finishing the pass, then stopping");
    }
    ++read;
    const uint8_t* p = table::GetRecord(Reader, read);
    if (*p == '*') {
      ++deleted;
    } else {
      ++kept;
      // Up to the first deleted record every record is already in place.
      if (kept < read) {
        uint8_t* q = table::GetRecord(Writer, kept);
        std::memcpy(q, p, Reader.RecordLength);
        table::MarkWritten(Writer);
      }
    }
    frame::ShowCounters(pack::Description.Counters, read, deleted, kept, false);
  }
  frame::ShowCounters(pack::Description.Counters, read, deleted, kept, true);

  table::CloseTable(Reader);
  if (Writer.RecordCount > kept) {
    Writer.RecordCount = kept;
    Writer.Changed = true;
  }
  table::CloseTable(Writer);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitRuntime(argc, argv);
  frame::RunUtility(pack::Description, PackRun);
}
