// The load appends through the table layer, so that locks, the write barrier
// and the put-back rules are the table's. With ZAP the rows go into a copy
// of the emptied table that takes its place at the close, so a refusal part
// way leaves the table as it was; only where no copy can be made is the
// whole CSV checked before the table is emptied in place, since a refusal
// after that zap could not give the old records back.
#include "csv/load.h"

#include <cctype>
#include <cstring>

#include "csv/codepage.h"
#include "csv/reader.h"
#include "csv/values.h"
#include "platform/dos/files.h"
#include "platform/dos/host_names.h"
#include "platform/dos/memory.h"
#include "platform/dos/runtime.h"
#include "table/table.h"

namespace csv {

namespace {

struct Job {
  table::DbfTable Target;
  CsvReader Reader;
  CodePage Page;
  // For each column, the field it fills.
  const table::DbfField* FieldOf[MaxColumns] = {};
  // For each column, how StoreQuick takes its values, and where its field
  // starts in the record.
  Quick How[MaxColumns] = {};
  uint16_t At[MaxColumns] = {};
  uint16_t Columns = 0;
  bool InOrder = false;
  // Some field has no column: each record starts blank.
  bool Blanks = true;
  uint8_t Record[65536] = {};
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A table's name (held in code page 437) as the user spelt it, for a
// message that is UTF-8 throughout.
std::string HostName(std::string_view name) {
  return platform::DosNameToHost(name).value_or(platform::DosTextToHost(platform::DosShownName(name)));
}

// The header row matched to the fields; empty when it fits, else the refusal.
std::string MatchHeader(Job& job, std::string_view targetFile) {
  const RowStatus status = ReadRow(job.Reader);
  if (status == RowStatus::End) return "the CSV file has no header row";
  if (status != RowStatus::Row) return RowMessage(job.Reader, status);
  job.Columns = job.Reader.Columns;
  bool taken[table::MaxFields + 1] = {};
  for (uint16_t c = 0; c < job.Columns; ++c) {
    std::string name(job.Reader.Cells[c]);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    uint16_t found = 0;
    if (job.InOrder && c < job.Target.FieldCount) found = static_cast<uint16_t>(c + 1);
    for (uint16_t k = 1; k <= job.Target.FieldCount && found == 0; ++k)
      if (SameName(name, job.Target.Fields[k].Name.view())) found = k;
    // GDAL writes an empty header cell after a lone field.
    if (found == 0 && name.empty())
      return "column " + std::to_string(c + 1) + " (no name) has no field in " + HostName(targetFile);
    if (found == 0) return "column " + name + " has no field in " + HostName(targetFile);
    if (taken[found]) return "column " + name + " is named twice";
    taken[found] = true;
    job.FieldOf[c] = &job.Target.Fields[found];
    job.How[c] = QuickOf(job.Target.Fields[found]);
    job.At[c] = static_cast<uint16_t>(job.Target.Fields[found].Offset - 1);
  }
  std::memset(job.Record, ' ', job.Target.RecordLength);
  job.Blanks = job.Columns < job.Target.FieldCount;
  return "";
}

// The current row laid at record (as BuildRecord lays it) when every value
// fits; false leaves the row to BuildRecord, which tells why it does not.
// No string is made here: this is the loop of nearly every row. OnBlanks:
// the record is blank, as a new record's slot is.
template <bool OnBlanks>
inline bool RowFits(const Job& job, uint8_t* record) {
  const CsvReader& r = job.Reader;
  // A cut cell is too long for any field.
  if (r.Columns != job.Columns || r.AnyCut) return false;
  for (uint16_t c = 0; c < job.Columns; ++c) {
    uint8_t* dest = record + job.At[c];
    if (!StoreQuick<OnBlanks>(job.How[c], *job.FieldOf[c], r.Cells[c], dest) &&
        StoreAnyValue(*job.FieldOf[c], r.Cells[c], job.Page, dest) != Fit::Ok)
      return false;
  }
  return true;
}

// The current row as a record at record (RecordLength bytes, blank when
// some field has no column); empty when it fits.
std::string BuildRecord(Job& job, uint8_t* record) {
  const CsvReader& r = job.Reader;
  if (r.Columns != job.Columns)
    return "line " + std::to_string(r.RowLine) + ": " + std::to_string(r.Columns) +
           (r.Columns == 1 ? " column" : " columns") + " where the header has " + std::to_string(job.Columns);
  // Fields without a column stay blank; the others are filled whole.
  for (uint16_t c = 0; c < job.Columns; ++c) {
    const table::DbfField& f = *job.FieldOf[c];
    Fit fit = r.Cut[c] ? Fit::TooLong : StoreValue(f, r.Cells[c], job.Page, record + f.Offset - 1);
    if (fit != Fit::Ok)
      return "line " + std::to_string(r.RowLine) + ", " + std::string(f.Name.view()) + ": " +
             FitMessage(fit, f, r.Cut[c] ? std::string(r.Cells[c]) + "..." : std::string(r.Cells[c]), job.Page);
  }
  return {};
}

// The whole CSV checked without a write; empty when every row fits.
std::string CheckAll(Job& job) {
  for (;;) {
    const RowStatus status = ReadRow(job.Reader);
    if (status == RowStatus::End) return "";
    if (status != RowStatus::Row) return RowMessage(job.Reader, status);
    if (job.Blanks) std::memset(job.Record, ' ', job.Target.RecordLength);
    if (!RowFits<false>(job, job.Record))
      if (std::string why = BuildRecord(job, job.Record); !why.empty()) return why;
    if (platform::InterruptPending()) return "";
  }
}

void Finish(Job& job, LoadOutcome& outcome, LoadStatus status, std::string message) {
  outcome.Status = status;
  outcome.Message = std::move(message);
  CloseReader(job.Reader);
}

}  // namespace

LoadOutcome LoadCsv(std::string_view source, std::string_view target, const LoadOptions& options) {
  LoadOutcome outcome;
  Job job;
  job.Reader = CsvReader();
  job.InOrder = options.ColumnsInOrder;
  const std::string targetFile = table::TableFileName(target);
  uint16_t result = 0;
  table::OpenTable(job.Target, target, 1, result);
  if (result != 0) {
    outcome.Status = LoadStatus::OpenError;
    outcome.Error = result;
    outcome.Failed = targetFile;
    return outcome;
  }
  auto refuseUnchanged = [&](std::string message) {
    table::CloseTable(job.Target);
    outcome.Status = LoadStatus::Refused;
    outcome.Message = std::move(message);
    return outcome;
  };
  if (table::HasMemoFields(job.Target))
    return refuseUnchanged(targetFile + " has memo fields: a CSV file is loaded only into a table without them");
  // The language driver byte is not the table layer's business: read it here.
  uint8_t header[32] = {};
  {
    platform::DosFile file;
    if (platform::DosOpenRegular(file, targetFile, platform::FileAccess::Read) == platform::DosOk) {
      platform::CheckedRead(file, header, sizeof header);
      platform::CheckedClose(file);
    }
  }
  std::string error;
  if (!ChooseCodePage(targetFile, header[29], options.Encoding, job.Page, error)) return refuseUnchanged(error);
  if (platform::DosSameFile(source, targetFile))
    return refuseUnchanged("the CSV file and the table are the same file: " + std::string(source));
  if (const auto e = OpenReader(job.Reader, source); e != platform::DosOk) {
    table::CloseTable(job.Target);
    outcome.Status = LoadStatus::OpenError;
    outcome.Error = e;
    outcome.Failed = std::string(source);
    return outcome;
  }
  if (std::string why = MatchHeader(job, targetFile); !why.empty()) {
    CloseReader(job.Reader);
    return refuseUnchanged(why);
  }
  const bool zap = options.Zap;
  // A row takes at least a byte for each column (its commas and its line
  // end), which bounds the records a file holds; a pipe's are not known.
  uint64_t newBytes = 0;
  if (zap && job.Reader.File.Regular)
    newBytes = (platform::CheckedFileSize(job.Reader.File) / (job.Columns > 0 ? job.Columns : 1u) + 1) *
               job.Target.RecordLength;
  std::string inPlace;
  if (zap && !table::ZapTableByCopy(job.Target, newBytes, inPlace)) {
    if (!job.Reader.File.Regular) {
      CloseReader(job.Reader);
      return refuseUnchanged("a CSV file loaded with ZAP must be a file where the table is emptied in place (" +
                             inPlace + "), to be checked before the table is emptied");
    }
    std::string why = CheckAll(job);
    if (platform::InterruptPending()) {
      table::CloseTable(job.Target);
      outcome.Count = job.Target.RecordCount;
      Finish(job, outcome, LoadStatus::Interrupted, "");
      return outcome;
    }
    if (!why.empty()) {
      CloseReader(job.Reader);
      return refuseUnchanged(why);
    }
    RewindReader(job.Reader);
    MatchHeader(job, targetFile);
    table::ZapTableInPlace(job.Target, inPlace);
  } else if (!zap && table::TableFull(job.Target)) {
    CloseReader(job.Reader);
    return refuseUnchanged(targetFile + " is full: it holds the most records a table can");
  }

  const int32_t step = options.ProgressStep > 0 ? options.ProgressStep : 1;
  int32_t due = step;
  // Runs of rows go straight into the new slots of the block held, the
  // table's bookkeeping done once for each run (CountLaid): `room` slots
  // from `slot` on, `laid` of them whole, the table's count `before` them.
  uint8_t* slot = nullptr;
  uint32_t room = 0, laid = 0;
  int32_t before = 0;
  const auto countLaid = [&] {
    table::CountLaid(job.Target, laid);
    room = laid = 0;
  };
  for (;;) {
    const RowStatus status = ReadRow(job.Reader);
    if (status == RowStatus::End) break;
    if (laid == room) {
      countLaid();
      room = table::LaySlots(job.Target, slot);
      before = job.Target.RecordCount;
    }
    const bool inRun = laid < room;
    // Out of a run the record is built in its slot in the table's block,
    // blank, and counted only once it is whole (MarkWritten); a full table
    // has no slot, and the row is built aside for its refusal. In a run it
    // is built in its blanked slot and counted with the run.
    const bool full = !inRun && table::TableFull(job.Target);
    uint8_t* record = nullptr;
    bool fits = false;
    if (status == RowStatus::Row) {
      if (inRun)
        record = slot;
      else if (full)
        record = job.Record;
      else
        record = table::GetRecord(job.Target, table::AppendRecord);
      if (inRun || full) std::memset(record, ' ', job.Target.RecordLength);
      fits = RowFits<true>(job, record) && !full;
    }
    // The message is made only for a row that is refused.
    if (!fits) {
      std::string why = status != RowStatus::Row ? RowMessage(job.Reader, status) : BuildRecord(job, record);
      if (why.empty() && full) why = "line " + std::to_string(job.Reader.RowLine) + ": " + targetFile + " is full";
      if (!why.empty()) {
        countLaid();
        table::CloseTableStopped(job.Target);
        outcome.Loaded = zap && !job.Target.ByCopy ? job.Target.RecordCount : 0;
        outcome.Count = job.Target.RecordCount;
        Finish(job, outcome, LoadStatus::Refused, why);
        return outcome;
      }
    }
    if (platform::InterruptPending()) {
      countLaid();
      table::CloseTableStopped(job.Target);
      outcome.Count = job.Target.RecordCount;
      Finish(job, outcome, LoadStatus::Interrupted, "");
      return outcome;
    }
    if (inRun) {
      slot += job.Target.RecordLength;
      ++laid;
    } else {
      table::MarkWritten(job.Target);
    }
    ++outcome.Loaded;
    if (--due == 0) {
      due = step;
      if (options.Progress != nullptr)
        options.Progress(outcome.Loaded, inRun ? before + static_cast<int32_t>(laid) : job.Target.RecordCount,
                         options.ProgressContext);
    }
  }
  countLaid();
  table::CloseTable(job.Target);
  outcome.Count = job.Target.RecordCount;
  Finish(job, outcome, LoadStatus::Loaded, "");
  return outcome;
}

}  // namespace csv
