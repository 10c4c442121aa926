#include "load/load.h"

#include <algorithm>
#include <string>

#include "csv/load.h"
#include "forms/message_line.h"
#include "params/params.h"
#include "platform/host_names.h"
#include "frame/frame.h"
#include "load/description.h"
#include "platform/dos.h"
#include "platform/report.h"
#include "platform/runtime.h"
#include "sdf/sdf.h"
#include "text/strings.h"

namespace load {

table::DbfTable Target;
bool TargetOpen = false;
int32_t Loaded = 0;
LoadOptions Options;

namespace {

sdf::LineReader g_reader;
sdf::TextLine g_line;
bool g_zapped = false;
// A line waits that the full table cannot take.
bool g_full = false;
// The next number of lines loaded at which the counters are shown.
int32_t g_showAt = 0;


// A refusal before the table is changed closes it first, as the other
// programs close theirs: closing an unchanged table writes nothing.
void CloseUnchangedTarget() {
  table::CloseTable(Target);
  TargetOpen = false;
}

}  // namespace

bool TargetCheck(std::string_view name) {
  if (TargetOpen) {
    table::CloseTable(Target);
    TargetOpen = false;
  }
  uint16_t result = 0;
  table::OpenTable(Target, text::TrimRight(name).view(), 1, result);
  if (result == 0) {
    TargetOpen = true;
    frame::ShowCounters(Description.Counters, Loaded, Target.RecordCount, true);
    return true;
  }
  if (frame::Unattended()) frame::RefuseGivenName(name, result);
  forms::ShowMessage("*** Not a dBASE III file ***");
  // The form keeps its message; whoever reads standard error learns what
  // the file is.
  if (result == table::NotDbaseFile) {
    std::string line, indexLine;
    frame::ForeignTableRefusal(text::TrimRight(name).view(), frame::TableRole::Changed, line, indexLine);
    if (!line.empty()) platform::ReportToCaller(line);
    if (!indexLine.empty()) platform::ReportToCaller(indexLine);
  }
  return false;
}

bool TargetCheckField(forms::FormField& field) { return TargetCheck(forms::FieldName(field)); }

void StartLoad() {
  const std::string source = frame::FieldValue(1);
  const std::string target = frame::FieldValue(2);
  // The form only lets a checked target through; should one get here
  // unopened all the same, it is opened now rather than used closed.
  if (!TargetOpen) {
    uint16_t result = 0;
    table::OpenTable(Target, target, 1, result);
    if (result != 0) frame::OpenFailed(target, result);
    TargetOpen = true;
  }
  // Reading a table as its own SDF file would read back the records it has
  // just appended, so the run is refused before either file is touched.
  if (platform::DosSameFile(source, table::TableFileName(target))) {
    CloseUnchangedTarget();
    frame::RunRefused("*** Input and output are the same file: " + frame::Shown(source));
  }
  if (table::IsShapefileTable(target)) {
    CloseUnchangedTarget();
    frame::RefuseShapefileTable(target);
  }
  // A line laid over a memo field would leave there whatever digits it
  // holds (the block numbers of another table's memos, from an export) as
  // links into this table's memo file.
  if (table::HasMemoFields(Target)) {
    CloseUnchangedTarget();
    frame::RunRefused("*** " + frame::Shown(table::TableFileName(target)) +
                      " has memo fields: lines of text cannot be loaded into it");
  }
  g_zapped = frame::OptionSet(frame::FieldValue(3));
  g_full = false;
  const int32_t step = Description.Counters.RefreshStep;
  g_showAt = (Loaded / step + 1) * step;
  if (!g_zapped && table::TableFull(Target)) {
    CloseUnchangedTarget();
    frame::RefuseFullTable(target);
  }
  if (Options.Csv) return;
  // The SDF file is opened first: a missing one ends the run while the table
  // is still untouched, even with ZAP set.
  sdf::LineInit(g_reader, source);
  // A line is taken up to the record's data, however long that is.
  const uint16_t data = static_cast<uint16_t>(Target.RecordLength - 1u);
  if (data > sdf::MaxLineLength) sdf::LineSetLimit(g_reader, data);
  sdf::LineOpenRead(g_reader);
  if (g_zapped) table::ZapTable(Target);
}

bool LoadOne() {
  if (sdf::LineEof(g_reader)) return false;
  uint16_t length = 0;
  const char* chars = sdf::ReadLineView(g_reader, g_line, length);
  // A read that an interrupt cut short ends its line early: the job stops
  // before it.
  if (platform::InterruptPending()) return false;
  if (table::TableFull(Target)) {
    g_full = true;
    return false;
  }
  // The line goes over the data bytes as it stands, whatever the field types;
  // a short line leaves the rest of the new record blank.
  const std::size_t count = std::min<std::size_t>(length, Target.RecordLength - 1u);
  if (!table::AppendLaid(Target, chars, count)) {
    table::GetNewRecord(Target, 1, chars, count);
    table::MarkWritten(Target);
  }
  // The counters are shown at every RefreshStep-th line, found by a running
  // target instead of a division at every line.
  ++Loaded;
  if (Loaded == g_showAt) {
    g_showAt += Description.Counters.RefreshStep;
    frame::ShowCountersNow(Description.Counters.Row, Description.Counters.Col, Loaded, Target.RecordCount);
  }
  return true;
}

void FinishLoad() {
  frame::ShowCounters(Description.Counters, Loaded, Target.RecordCount, true);
  table::CloseTable(Target);
  TargetOpen = false;
  // An interrupt noted before the close committed took the lines back
  // (with ZAP they stay, and the count shown is right).
  if (platform::InterruptPending()) frame::ShowCounters(Description.Counters, Loaded, Target.RecordCount, true);
  sdf::LineClose(g_reader);
}

void StopLoad() {
  table::CloseTableStopped(Target);
  TargetOpen = false;
  frame::ShowCounters(Description.Counters, Loaded, Target.RecordCount, true);
  sdf::LineClose(g_reader);
}

namespace {

void ShowCsvProgress(int32_t loaded, int32_t count) {
  Loaded = loaded;
  frame::ShowCounters(Description.Counters, loaded, count, false);
}

// A CSV file into the target (csv::LoadCsv does the work, all or nothing)
// after the checks StartLoad made; its outcomes told the way the SDF load
// tells its own.
void CsvLoadRun() {
  const std::string source = frame::FieldValue(1);
  const std::string target = frame::FieldValue(2);
  const int32_t before = Target.RecordCount;
  CloseUnchangedTarget();
  csv::LoadOptions options;
  options.Zap = g_zapped;
  options.Encoding = Options.Encoding;
  options.Progress = ShowCsvProgress;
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
      frame::ShowCounters(Description.Counters, 0, before, true);
      frame::RefuseData("*** " + platform::HostTextToDos(outcome.Message));
    case csv::LoadStatus::Loaded:
    case csv::LoadStatus::Interrupted: break;
  }
  Loaded = outcome.Loaded;
  // The count the table holds now: the new records, or none of them when
  // an interrupt put the table back.
  const int32_t now = outcome.Status == csv::LoadStatus::Loaded || g_zapped
                          ? (g_zapped ? 0 : before) + outcome.Loaded
                          : before;
  frame::ShowCounters(Description.Counters, Loaded, now, true);
}

}  // namespace

void TakeOptions() {
  Options.Csv = platform::TakeOption("--csv");
  Options.Encoding = frame::TakeEncodingOption();
  if (!Options.Csv && !Options.Encoding.empty())
    params::CommandLineRefused(std::nullopt, "*** --encoding goes with --csv");
}

void LoadRun() {
  StartLoad();
  if (Options.Csv) {
    CsvLoadRun();
    return;
  }
  while (LoadOne()) {
  }
  if (!g_full && !platform::InterruptPending()) {
    FinishLoad();
    return;
  }
  StopLoad();
  if (g_full) frame::RefuseFullTable(frame::FieldValue(2));
}

}  // namespace load
