// A table of any xBase flavour out to a CSV file: RFC 4180 in UTF-8 with LF
// line ends, a header row of the field names, then one row per record not
// marked deleted, in table order.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "csv/codepage.h"
#include "xbase/xbase.h"

namespace csv {

struct ExportOptions {
  // A code page name that overrides the table's own ("1252", "UTF-8").
  std::string Encoding;
  // Called after every ProgressStep-th record with the record number
  // reached (deleted records count), the rows written and ProgressContext;
  // may be empty.
  void (*Progress)(int32_t reached, int32_t written, void* context) = nullptr;
  void* ProgressContext = nullptr;
  int32_t ProgressStep = 1;
};

enum class ExportStatus : uint8_t {
  Written,
  // OpenError names the file that could not be opened (Failed) and the DOS
  // error (Error; NotXbaseFile for a source that is no table).
  OpenError,
  // Refused before anything was written: Message says why (the source
  // named as the target, a damaged table).
  Refused,
  // Refused before anything was written for what the text is in: Message
  // names the code page that cannot be converted and what named it.
  RefusedCodePage,
  // An interrupt stopped the run at a row: the rows before it are written.
  Interrupted,
};

struct ExportOutcome {
  ExportStatus Status = ExportStatus::Written;
  int32_t Written = 0;
  // The record number reached (deleted records count).
  int32_t Reached = 0;
  // Memo values that could not be read (a damaged or missing memo file):
  // each was written empty.
  int32_t BadMemos = 0;
  // Numbers that make no number (0.00****), written as stored, and Visual
  // FoxPro date-times that are none, written empty.
  int32_t BadNumbers = 0;
  int32_t BadDateTimes = 0;
  bool MemoFileMissing = false;
  uint16_t Error = 0;
  std::string Failed;
  std::string Message;
  std::string Flavour;  // the source's, e.g. "FoxPro 2 table with memo (version 0xF5)"
};

// Opens the source of an export of any kind (the CSV, the structure) and
// finds its code page (`encoding`, else the .cpg file, the driver byte or
// 437). False, the table closed and the outcome's refusal filled in, when it
// cannot be exported: damaged, a kind the export does not read, an open that
// failed, a code page it cannot convert.
bool OpenForExport(xbase::XTable& table, std::string_view source, std::string_view encoding, CodePage& page,
                   ExportOutcome& outcome);
// Whether the export may use the processor's wider vector compares where
// it has them, as it does unless told otherwise; the narrower ones give the
// same bytes (the fuzz target holds both to them).
void UseWideCompares(bool use);
// Creates (or empties) the target and writes the whole table to it. Read and
// write failures past the opens end the run with the run-time error report.
ExportOutcome ExportCsv(std::string_view source, std::string_view target, const ExportOptions& options);

}  // namespace csv
