#include "sdf/export.h"

#include <string>

#include "frame/frame.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "sdf/description.h"
#include "sdf/sdf.h"

namespace sdfexport {

table::DbfTable Source;
int32_t Written = 0;

namespace {

sdf::LineWriter g_writer;

// Looked up, not opened: opening a pipe would wait for its writer. A name
// several files answer to is no missing one; the open refuses it.
bool FileExists(std::string_view name) {
  uint8_t attr = 0;
  return platform::DosGetAttributes(name, attr) != platform::kFileNotFound;
}

}  // namespace

void StartExport() {
  const std::string source = frame::FieldValue(1);
  const std::string target = frame::FieldValue(2);
  // The buffer is taken before the table sizes its block from what is left.
  sdf::LineInit(g_writer, target);
  uint16_t result = 0;
  // Only read: a table the user may read but not write is exported too.
  table::OpenTable(Source, source, 1, result, table::TableAccess::ReadOnly);
  if (result != 0) frame::OpenFailed(source, result, frame::TableRole::Exported);
  // Creating the text file would empty the very table about to be read.
  if (platform::DosSameFile(table::TableFileName(source), target)) {
    table::CloseTable(Source);
    frame::RunRefused("*** Input and output are the same file: " + frame::Shown(target));
  }
  // Text written over a table (a glob's next name: kivosdf *.dbf) would
  // destroy it; a file that passes the table's header check is no text file.
  if (table::IsTableFile(target)) {
    table::CloseTable(Source);
    frame::RunRefused("*** " + frame::Shown(target) + " is a dBASE table: kivoSDF writes only text files");
  }
  // A text file that is not there yet is simply created, append or not.
  if (frame::OptionSet(frame::FieldValue(3)) && FileExists(target))
    sdf::LineAppendOpen(g_writer);
  else
    sdf::LineCreate(g_writer);
}

bool ExportOne() {
  if (Source.CurrentRecord >= Source.RecordCount || platform::InterruptPending()) return false;
  const uint8_t* record = table::GetRecord(Source, table::NextRecord);
  // Only deleted records were left: the fetch went to the end position.
  if (Source.AtEnd) return false;
  if (record[0] != '*') {
    ++Written;
    // Straight from the block, whatever the record length.
    sdf::WriteLineBytes(g_writer, record + 1, Source.RecordLength - 1u);
  }
  frame::ShowCounters(Description.Counters, Source.CurrentRecord, Written, false);
  return true;
}

void FinishExport() {
  frame::ShowCounters(Description.Counters, Source.CurrentRecord, Written, true);
  table::CloseTable(Source);
  if (platform::InterruptPending())
    sdf::LineCloseStopped(g_writer);
  else
    sdf::LineClose(g_writer);
}

void ExportRun() {
  StartExport();
  while (ExportOne()) {
  }
  FinishExport();
}

}  // namespace sdfexport
