#include "load/load.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "csv/create.h"
#include "csv/load.h"
#include "forms/keys.h"
#include "forms/message_line.h"
#include "frame/frame.h"
#include "load/description.h"
#include "params/params.h"
#include "platform/dos/files.h"
#include "platform/dos/host_names.h"
#include "platform/dos/runtime.h"
#include "platform/pc/report.h"
#include "sdf/sdf.h"
#include "text/strings.h"

namespace load {

namespace {

// A refusal before the table is changed closes it first, as the other
// programs close theirs: closing an unchanged table writes nothing.
void CloseUnchangedTarget(LoadJob& job) {
  table::CloseTable(job.Target);
  job.TargetOpen = false;
}

}  // namespace

bool TargetCheck(frame::RunContext& run, LoadJob& job, std::string_view name) {
  if (job.TargetOpen) {
    table::CloseTable(job.Target);
    job.TargetOpen = false;
  }
  // A table still to be made: the run itself refuses a name that is taken.
  if (job.Options.Create) return true;
  uint16_t result = 0;
  table::OpenTable(job.Target, text::TrimRight(name).view(), 1, result);
  if (result == 0) {
    job.TargetOpen = true;
    frame::ShowCounters(run, Description.Counters, job.Loaded, job.Target.RecordCount, true);
    return true;
  }
  if (frame::Unattended(run)) frame::RefuseGivenName(run, job.Target, name, result);
  forms::ShowMessage("*** Not a dBASE III file ***");
  // The form keeps its message; whoever reads standard error learns what
  // the file is.
  if (result == table::NotDbaseFile) {
    std::string line, indexLine;
    frame::ForeignTableRefusal(text::TrimRight(name).view(), job.Target.Foreign, frame::TableRole::Changed, line,
                               indexLine);
    if (!line.empty()) platform::ReportToCaller(line);
    if (!indexLine.empty()) platform::ReportToCaller(indexLine);
  }
  return false;
}

LoadJob& JobOf(frame::RunContext& run) { return *static_cast<LoadJob*>(run.Job); }

bool TargetCheckField(forms::FormField& field) {
  frame::RunContext& run = frame::RunOf(field);
  return TargetCheck(run, JobOf(run), forms::FieldName(field));
}

void StartLoad(frame::RunContext& run, LoadJob& job) {
  const std::string source = frame::FieldValue(run, 1);
  const std::string target = frame::FieldValue(run, 2);
  // The form only lets a checked target through; should one get here
  // unopened all the same, it is opened now rather than used closed.
  if (!job.TargetOpen) {
    uint16_t result = 0;
    table::OpenTable(job.Target, target, 1, result);
    if (result != 0) frame::OpenFailed(job.Target, target, result);
    job.TargetOpen = true;
  }
  // Reading a table as its own SDF file would read back the records it has
  // just appended, so the run is refused before either file is touched.
  if (platform::DosSameFile(source, table::TableFileName(target))) {
    CloseUnchangedTarget(job);
    frame::RunRefused("*** Input and output are the same file: " + frame::Shown(source));
  }
  if (table::IsShapefileTable(target)) {
    CloseUnchangedTarget(job);
    frame::RefuseShapefileTable(target);
  }
  // A line laid over a memo field would leave there whatever digits it
  // holds (the block numbers of another table's memos, from an export) as
  // links into this table's memo file.
  if (table::HasMemoFields(job.Target)) {
    CloseUnchangedTarget(job);
    frame::RunRefused("*** " + frame::Shown(table::TableFileName(target)) +
                      " has memo fields: lines of text cannot be loaded into it");
  }
  job.Zapped = frame::OptionSet(frame::FieldValue(run, 3));
  job.Full = false;
  const int32_t step = Description.Counters.RefreshStep;
  job.ShowAt = (job.Loaded / step + 1) * step;
  if (!job.Zapped && table::TableFull(job.Target)) {
    CloseUnchangedTarget(job);
    frame::RefuseFullTable(target);
  }
  if (job.Options.Csv) return;
  // The SDF file is opened first: a missing one ends the run while the table
  // is still untouched, even with ZAP set.
  sdf::LineInit(job.Reader, source);
  // A line is taken up to the record's data, however long that is.
  const uint16_t data = static_cast<uint16_t>(job.Target.RecordLength - 1u);
  if (data > sdf::MaxLineLength) sdf::LineSetLimit(job.Reader, data);
  sdf::LineOpenRead(job.Reader);
  // Emptied by a copy that takes the table's place at the close, so that the
  // run is all or nothing; a file's lines are about as many bytes as their
  // records (a pipe's are not known).
  if (job.Zapped)
    table::ZapTableForRefill(job.Target, job.Reader.File.Regular ? platform::CheckedFileSize(job.Reader.File) : 0);
}

namespace {

// One more line loaded, the table then holding `records`: the counters are
// shown at every RefreshStep-th line, found by a running target instead of
// a division at every line.
inline void CountLine(frame::RunContext& run, LoadJob& job, int32_t records) {
  ++job.Loaded;
  if (job.Loaded == job.ShowAt) {
    job.ShowAt += Description.Counters.RefreshStep;
    frame::ShowCountersNow(run, Description.Counters.Row, Description.Counters.Col, job.Loaded, records);
  }
}

}  // namespace

bool LoadOne(frame::RunContext& run, LoadJob& job) {
  if (sdf::LineEof(job.Reader)) return false;
  uint16_t length = 0;
  const char* chars = sdf::ReadLineView(job.Reader, job.Line, length);
  // A read that an interrupt cut short ends its line early: the job stops
  // before it.
  if (platform::InterruptPending()) return false;
  if (table::TableFull(job.Target)) {
    job.Full = true;
    return false;
  }
  // The line goes over the data bytes as it stands, whatever the field types;
  // a short line leaves the rest of the new record blank.
  const std::size_t count = std::min<std::size_t>(length, job.Target.RecordLength - 1u);
  if (!table::AppendLaid(job.Target, chars, count)) {
    table::GetNewRecord(job.Target, 1, chars, count);
    table::MarkWritten(job.Target);
  }
  CountLine(run, job, job.Target.RecordCount);
  return true;
}

namespace {

// LoadOne's work for the lines that lie whole in the reader's buffer, laid
// straight into the new slots of the block held, the table's bookkeeping
// done once for the run of them. False when an interrupt stopped it; the
// lines before the interrupt are loaded, as LoadOne would have left them.
bool LoadWholeLines(frame::RunContext& run, LoadJob& job) {
  uint8_t* slot = nullptr;
  const uint32_t room = table::LaySlots(job.Target, slot);
  if (room == 0) return true;
  const uint16_t recordLength = job.Target.RecordLength;
  const std::size_t data = recordLength - 1u;
  const int32_t before = job.Target.RecordCount;
  uint32_t laid = 0;
  bool stopped = false;
  while (laid < room) {
    uint16_t length = 0;
    const char* chars = sdf::NextWholeLine(job.Reader, length);
    if (chars == nullptr) break;
    if (platform::InterruptPending()) {
      stopped = true;
      break;
    }
    table::LayData(slot, recordLength, chars, std::min<std::size_t>(length, data));
    slot += recordLength;
    ++laid;
    CountLine(run, job, before + static_cast<int32_t>(laid));
  }
  table::CountLaid(job.Target, laid);
  return !stopped;
}

}  // namespace

void FinishLoad(frame::RunContext& run, LoadJob& job) {
  frame::ShowCounters(run, Description.Counters, job.Loaded, job.Target.RecordCount, true);
  table::CloseTable(job.Target);
  job.TargetOpen = false;
  // An interrupt noted before the close committed took the lines back
  // (with ZAP emptied in place they stay, and the count shown is right).
  if (platform::InterruptPending())
    frame::ShowCounters(run, Description.Counters, job.Loaded, job.Target.RecordCount, true);
  sdf::LineClose(job.Reader);
}

void StopLoad(frame::RunContext& run, LoadJob& job) {
  table::CloseTableStopped(job.Target);
  job.TargetOpen = false;
  frame::ShowCounters(run, Description.Counters, job.Loaded, job.Target.RecordCount, true);
  sdf::LineClose(job.Reader);
}

namespace {

void ShowCsvProgress(int32_t loaded, int32_t count, void* context) {
  frame::RunContext& run = *static_cast<frame::RunContext*>(context);
  JobOf(run).Loaded = loaded;
  frame::ShowCounters(run, Description.Counters, loaded, count, false);
}

// A CSV file into the target (csv::LoadCsv does the work, all or nothing)
// after the checks StartLoad made; its outcomes told the way the SDF load
// tells its own.
void CsvLoadRun(frame::RunContext& run, LoadJob& job) {
  const std::string source = frame::FieldValue(run, 1);
  const std::string target = frame::FieldValue(run, 2);
  const int32_t before = job.Target.RecordCount;
  CloseUnchangedTarget(job);
  csv::LoadOptions options;
  options.Zap = job.Zapped;
  options.Encoding = job.Options.Encoding;
  options.Progress = ShowCsvProgress;
  options.ProgressContext = &run;
  // Called only at the records the counters are drawn at.
  options.ProgressStep = Description.Counters.RefreshStep;
  const csv::LoadOutcome outcome = csv::LoadCsv(source, target, options);
  switch (outcome.Status) {
    case csv::LoadStatus::OpenError:
      // The CSV file could not be opened: a run-time error, the table
      // untouched, as for an SDF file.
      if (outcome.Failed != table::TableFileName(target))
        platform::RunError(outcome.Error, "open " + frame::Shown(outcome.Failed));
      frame::OpenFailed(target, outcome.Error);
    case csv::LoadStatus::Refused:
      frame::ShowCounters(run, Description.Counters, 0, before, true);
      frame::RefuseDataText("*** " + outcome.Message);
    case csv::LoadStatus::Loaded:
    case csv::LoadStatus::Interrupted: break;
  }
  job.Loaded = outcome.Loaded;
  frame::ShowCounters(run, Description.Counters, job.Loaded, outcome.Count, true);
}

// A new table from a CSV file (csv::CreateFromCsv), told as a load into
// an existing one is told; the names it had to change each get a line on
// standard error.
void CsvCreateRun(frame::RunContext& run, LoadJob& job) {
  const std::string source = frame::FieldValue(run, 1);
  const std::string target = frame::FieldValue(run, 2);
  if (frame::OptionSet(frame::FieldValue(run, 3)))
    params::CommandLineRefused(std::nullopt, "*** ZAP goes with a table that exists, not with --create");
  const std::string targetFile = table::TableFileName(target);
  uint8_t attributes = 0;
  if (platform::DosGetAttributes(targetFile, attributes) == platform::DosOk)
    frame::RunRefused("*** " + frame::Shown(targetFile) + " exists: --create makes a new table only");
  csv::CreateOptions options;
  options.Structure = job.Options.Structure;
  options.Encoding = job.Options.Encoding;
  options.Progress = ShowCsvProgress;
  options.ProgressContext = &run;
  options.ProgressStep = Description.Counters.RefreshStep;
  std::vector<std::string> notes;
  const csv::LoadOutcome outcome = csv::CreateFromCsv(source, target, options, notes);
  for (const std::string& note : notes) platform::AddEndNote(platform::HostTextToDos(note));
  switch (outcome.Status) {
    case csv::LoadStatus::OpenError:
      if (outcome.Failed != targetFile) platform::RunError(outcome.Error, "open " + frame::Shown(outcome.Failed));
      frame::OpenFailed(target, outcome.Error);
    case csv::LoadStatus::Refused:
      frame::ShowCounters(run, Description.Counters, 0, 0, true);
      frame::RefuseDataText("*** " + outcome.Message);
    case csv::LoadStatus::Loaded:
    case csv::LoadStatus::Interrupted: break;
  }
  job.Loaded = outcome.Loaded;
  frame::ShowCounters(run, Description.Counters, job.Loaded,
                      outcome.Status == csv::LoadStatus::Loaded ? outcome.Loaded : 0, true);
}

}  // namespace

void TakeOptions(LoadOptions& options) {
  params::TakeOptions({
      {"--csv", options.Csv},
      {"--encoding", options.Encoding, "the name of a code page"},
      {"--create", options.Create},
      {"--structure", options.Structure, "the name of a file"},
  });
  if (!options.Structure.empty()) options.Create = true;
  // "-" is standard input, as for the CSV file itself.
  if (options.Structure == "-") options.Structure = "/dev/stdin";
  if (!options.Csv && !options.Encoding.empty())
    params::CommandLineRefused(std::nullopt, "*** --encoding goes with --csv");
  if (!options.Csv && options.Create)
    params::CommandLineRefused(std::nullopt, "*** --create and --structure go with --csv");
}

void LoadRun(frame::RunContext& run) {
  LoadJob& job = JobOf(run);
  if (job.Options.Create) {
    CsvCreateRun(run, job);
    return;
  }
  StartLoad(run, job);
  if (job.Options.Csv) {
    CsvLoadRun(run, job);
    return;
  }
  while (LoadWholeLines(run, job) && LoadOne(run, job)) {
  }
  if (!job.Full && !platform::InterruptPending()) {
    FinishLoad(run, job);
    return;
  }
  StopLoad(run, job);
  if (job.Full) frame::RefuseFullTable(frame::FieldValue(run, 2));
}

}  // namespace load
