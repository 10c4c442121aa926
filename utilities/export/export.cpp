#include "export/export.h"

#include <cstring>
#include <string>

#include "csv/create.h"
#include "csv/export.h"
#include "export/description.h"
#include "frame/frame.h"
#include "params/params.h"
#include "platform/dos/files.h"
#include "platform/dos/host_names.h"
#include "platform/dos/runtime.h"
#include "sdf/sdf.h"
#include "xbase/xbase.h"

namespace sdfexport {

namespace {

// Looked up, not opened: opening a pipe would wait for its writer. A name
// several files answer to is no missing one; the open refuses it.
bool FileExists(std::string_view name) {
  uint8_t attr = 0;
  return platform::DosGetAttributes(name, attr) != platform::FileNotFound;
}

// A stream the program was started without stands on /dev/null: lines
// written there would be lost while the run reports them written.
void RefuseClosedStream(const std::string& target) {
  if (platform::DosNamesClosedStandardStream(target))
    frame::RunRefused("*** " + frame::Shown(target) + " was closed when kivoSDF started: there is nowhere to write");
}

// Text written over a table (a glob's next name: kivosdf *.dbf) would
// destroy it: a file that passes the table's header check, or that any of
// the xBase readers knows by its first bytes (another flavour, a damaged
// table), is no text file.
[[noreturn]] void RefuseTable(const std::string& target) {
  frame::RunRefused("*** " + frame::Shown(target) + " is a dBASE table: kivoSDF writes only text files");
}

void ShowProgress(int32_t reached, int32_t written, void* run) {
  frame::ShowCounters(*static_cast<frame::RunContext*>(run), Description.Counters, reached, written, false);
}

// The table as CSV (csv::ExportCsv does the work): the same guards as the
// SDF export, its outcomes told the way the programs tell theirs.
void CsvExportRun(frame::RunContext& run, ExportJob& job) {
  const std::string source = frame::FieldValue(run, 1);
  const std::string target = frame::FieldValue(run, 2);
  if (frame::OptionSet(frame::FieldValue(run, 3)))
    frame::RunRefused("*** APPEND adds SDF lines; a CSV file is written whole, with its header row");
  RefuseClosedStream(target);
  if (xbase::IsXbaseFile(target)) RefuseTable(target);
  csv::ExportOptions options;
  options.Encoding = job.Options.Encoding;
  options.Progress = ShowProgress;
  options.ProgressContext = &run;
  // Called only at the records the counters are drawn at.
  options.ProgressStep = Description.Counters.RefreshStep;
  const csv::ExportOutcome outcome = csv::ExportCsv(source, target, options);
  switch (outcome.Status) {
    case csv::ExportStatus::OpenError:
      // The target could not be created: a run-time error, as for SDF.
      if (outcome.Failed != table::TableFileName(source))
        platform::RunError(outcome.Error, "create " + frame::Shown(outcome.Failed));
      frame::OpenFailed(source, outcome.Error, frame::TableRole::Exported);
    case csv::ExportStatus::Refused: frame::RunRefused("*** " + platform::HostTextToDos(outcome.Message));
    // As kivoLOAD refuses it: text in a code page that cannot be converted is
    // input refused as data.
    case csv::ExportStatus::RefusedCodePage: frame::RefuseDataText("*** " + outcome.Message);
    case csv::ExportStatus::Written:
    case csv::ExportStatus::Interrupted: break;
  }
  job.Written = outcome.Written;
  frame::ShowCounters(run, Description.Counters, outcome.Reached, job.Written, true);
  const bool memos = outcome.BadMemos > 0 || outcome.MemoFileMissing;
  if (!memos && outcome.BadNumbers == 0 && outcome.BadDateTimes == 0) return;
  const std::string table = frame::Shown(table::TableFileName(source));
  const std::string missing = outcome.MemoFileMissing ? " (its memo file is missing)" : "";
  std::string line;
  if (outcome.BadNumbers == 0 && outcome.BadDateTimes == 0) {
    line = "*** " + std::to_string(outcome.BadMemos) + " memos of " + table + " could not be read" + missing +
           "; they were written empty";
  } else {
    // One line for every kind of damaged value, as the memos have.
    const auto count = [](int32_t n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string kinds;
    const auto add = [&kinds](const std::string& kind) { kinds += (kinds.empty() ? "" : ", ") + kind; };
    if (memos) add(count(outcome.BadMemos, "memo", "memos") + " that could not be read" + missing + " (written empty)");
    if (outcome.BadNumbers > 0)
      add(count(outcome.BadNumbers, "number", "numbers") + " not readable as a number (written as stored)");
    if (outcome.BadDateTimes > 0)
      add(count(outcome.BadDateTimes, "date-time", "date-times") + " not readable as a date-time (written empty)");
    line = "*** " + table + " holds damaged values: " + kinds;
  }
  frame::ShowNote(line);
  if (job.Options.Strict && !platform::InterruptPending()) frame::EndWithDataError();
}

}  // namespace

void TakeOptions(ExportOptions& options) {
  params::TakeOptions({
      {"--csv", options.Csv},
      {"--encoding", options.Encoding, "the name of a code page"},
      {"--strict", options.Strict},
      {"--structure", options.Structure},
  });
  if (options.Structure && (options.Csv || options.Strict))
    params::CommandLineRefused(std::nullopt, "*** --structure goes with no --csv or --strict");
  if (!options.Csv && !options.Structure && (!options.Encoding.empty() || options.Strict))
    params::CommandLineRefused(std::nullopt, "*** --encoding and --strict go with --csv");
}

namespace {

// Refusals on standard error only: standard output may be the structure.
// A DOS error number gets its words, as refusals on standard error have.
[[noreturn]] void RefuseStructure(std::string line, int code, uint16_t dosError = 0) {
  const std::string_view words = platform::ErrorWords(dosError);
  if (dosError != 0 && !words.empty() && !line.empty() && line.back() == '.')
    line.insert(line.size() - 1, " (" + std::string(words) + ")");
  platform::AddEndNote(line);
  platform::Halt(code);
}

}  // namespace

void StructureRun(const ExportOptions& options) {
  const int count = platform::ParamCount();
  if (count < 1 || count > 2)
    params::CommandLineRefused(std::nullopt,
                               "*** --structure takes a table and, unless it goes to standard output, a file");
  for (int i = 1; i <= count; ++i)
    if (platform::ParamStr(i).find(',') != std::string::npos)
      params::CommandLineRefused(platform::ParamStr(i), "*** --structure takes its names as separate arguments");
  const std::string source = platform::DosNameForHost(platform::HostParamStr(1));
  // Without FILE, or with "-", standard output.
  const std::string target = count == 2 && platform::HostParamStr(2) != "-"
                                 ? platform::DosNameForHost(platform::HostParamStr(2))
                                 : "/dev/stdout";
  if (platform::DosNamesClosedStandardStream(target))
    RefuseStructure("*** " + frame::Shown(target) + " was closed when kivoSDF started: there is nowhere to write", 1);
  if (target != "/dev/stdout" && xbase::IsXbaseFile(target))
    RefuseStructure("*** " + frame::Shown(target) + " is a dBASE table: the structure goes to a text file", 1);
  const csv::ExportOutcome outcome = csv::ExportStructure(source, target, options.Encoding);
  switch (outcome.Status) {
    case csv::ExportStatus::OpenError:
      if (outcome.Failed != table::TableFileName(source))
        platform::RunError(outcome.Error, "create " + frame::Shown(outcome.Failed));
      RefuseStructure(frame::UnableToOpenMessage(frame::Shown(table::TableFileName(source)), outcome.Error), 1,
                      outcome.Error);
    case csv::ExportStatus::Refused: RefuseStructure("*** " + platform::HostTextToDos(outcome.Message), 1);
    case csv::ExportStatus::RefusedCodePage: RefuseStructure("*** " + platform::HostTextToDos(outcome.Message), 65);
    case csv::ExportStatus::Written:
    case csv::ExportStatus::Interrupted: break;
  }
  platform::Halt(0);
}

void StartExport(frame::RunContext& run, ExportJob& job) {
  const std::string source = frame::FieldValue(run, 1);
  const std::string target = frame::FieldValue(run, 2);
  RefuseClosedStream(target);
  // The buffer is taken before the table sizes its block from what is left.
  sdf::LineInit(job.Writer, target);
  uint16_t result = 0;
  // Only read: a table the user may read but not write is exported too.
  table::OpenTable(job.Source, source, 1, result, table::TableAccess::ReadOnly);
  if (result != 0) frame::OpenFailed(job.Source, source, result, frame::TableRole::Exported);
  // Creating the text file would empty the very table about to be read.
  if (platform::DosSameFile(table::TableFileName(source), target)) {
    table::CloseTable(job.Source);
    frame::RunRefused("*** Input and output are the same file: " + frame::Shown(target));
  }
  if (xbase::IsXbaseFile(target)) {
    table::CloseTable(job.Source);
    RefuseTable(target);
  }
  // A text file that is not there yet is simply created, append or not.
  if (frame::OptionSet(frame::FieldValue(run, 3)) && FileExists(target))
    sdf::LineAppendOpen(job.Writer);
  else
    sdf::LineCreate(job.Writer);
  // Every line is a record's data bytes and CR LF: one length throughout.
  sdf::LineStageLines(job.Writer, job.Source.RecordLength + 1u);
}

bool ExportOne(frame::RunContext& run, ExportJob& job) {
  if (job.Source.CurrentRecord >= job.Source.RecordCount || platform::InterruptPending()) return false;
  const uint8_t* record = table::GetRecord(job.Source, table::NextRecord);
  // Only deleted records were left: the fetch went to the end position.
  if (job.Source.AtEnd) return false;
  if (record[0] != '*') {
    ++job.Written;
    // Straight from the block, whatever the record length.
    sdf::WriteLineBytes(job.Writer, record + 1, job.Source.RecordLength - 1u);
  }
  frame::ShowCounters(run, Description.Counters, job.Source.CurrentRecord, job.Written, false);
  return true;
}

namespace {

// ExportOne's work for the records the source's loaded block holds, their
// lines laid straight into the writer's stage while it has room for them.
// False when an interrupt stopped it before a record.
bool ExportHeldRecords(frame::RunContext& run, ExportJob& job) {
  const uint8_t* record = nullptr;
  const uint32_t held = table::HeldAfter(job.Source, record);
  if (held == 0) return true;
  uint8_t* at = nullptr;
  uint32_t room = sdf::StageRoom(job.Writer, at);
  const uint32_t data = job.Source.RecordLength - 1u;
  const uint32_t line = data + 2;
  uint32_t laid = 0;
  int32_t number = job.Source.CurrentRecord;
  int32_t taken = 0;
  bool stopped = false;
  for (uint32_t k = 0; k < held && room >= line; ++k, record += job.Source.RecordLength) {
    ++number;
    if (table::PassedOver(job.Source, record)) continue;
    if (platform::InterruptPending()) {
      stopped = true;
      break;
    }
    taken = number;
    if (record[0] != '*') {
      std::memcpy(at, record + 1, data);
      at[data] = sdf::CR;
      at[data + 1] = sdf::LF;
      at += line;
      room -= line;
      laid += line;
      ++job.Written;
    }
    frame::ShowCounters(run, Description.Counters, number, job.Written, false);
  }
  sdf::StageLaid(job.Writer, laid);
  if (taken != 0) table::TakeHeld(job.Source, taken);
  return !stopped;
}

}  // namespace

void FinishExport(frame::RunContext& run, ExportJob& job) {
  frame::ShowCounters(run, Description.Counters, job.Source.CurrentRecord, job.Written, true);
  table::CloseTable(job.Source);
  if (platform::InterruptPending())
    sdf::LineCloseStopped(job.Writer);
  else
    sdf::LineClose(job.Writer);
}

void ExportRun(frame::RunContext& run) {
  ExportJob& job = *static_cast<ExportJob*>(run.Job);
  if (job.Options.Csv) {
    CsvExportRun(run, job);
    return;
  }
  StartExport(run, job);
  while (ExportHeldRecords(run, job) && ExportOne(run, job)) {
  }
  FinishExport(run, job);
}

}  // namespace sdfexport
