// kivoSDF's own part: writing the undeleted records of a table to an SDF
// text file, one line of data bytes per record.
#pragma once
#include <cstdint>

#include "table/table.h"

namespace sdfexport {

extern table::DbfTable Source;
// Lines written so far in this run.
extern int32_t Written;

// The processing in three steps, so the loop can be watched a record at a
// time: StartExport opens the table (a failure ends the run before the text
// file is touched) and then creates, empties or opens the text file;
// ExportOne takes the next record and is false when the table is done;
// FinishExport shows the final counts and closes both files.
void StartExport();
bool ExportOne();
void FinishExport();
// The whole processing step: the three above.
void ExportRun();

}  // namespace sdfexport
