// kivoSDF's own part: writing the undeleted records of a table to an SDF
// text file, one line of data bytes per record.
#pragma once
#include <cstdint>
#include <string>

#include "table/table.h"

namespace sdfexport {

extern table::DbfTable Source;
// Lines written so far in this run.
extern int32_t Written;

// Options of the Unix-style line: --csv writes the table as CSV in UTF-8
// (any xBase table), --encoding NAME names the table's code page, --strict
// makes memos that could not be read a data error (exit code 65).
struct ExportOptions {
  bool Csv = false;
  std::string Encoding;
  bool Strict = false;
};
extern ExportOptions Options;
// Takes the options off the command line; --encoding or --strict without
// --csv is a command-line error.
void TakeOptions();

// The processing in three steps, so the loop can be watched a record at a
// time: StartExport opens the table (a failure ends the run before the text
// file is touched) and then creates, empties or opens the text file;
// ExportOne takes the next record and is false when the table is done;
// FinishExport shows the final counts and closes both files.
void StartExport();
bool ExportOne();
void FinishExport();
// The whole processing step: the three above, or the CSV export.
void ExportRun();

}  // namespace sdfexport
