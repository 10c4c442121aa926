#include "csv/reader.h"

#include "platform/memory.h"

namespace csv {

namespace {

bool Refill(CsvReader& r) {
  if (r.Drained) return false;
  r.Pos = 0;
  r.End = platform::CheckedRead(r.File, r.Buffer, ReaderBufferSize);
  if (r.End == 0) r.Drained = true;
  return r.End > 0;
}

inline int Next(CsvReader& r) {
  if (r.Pos == r.End && !Refill(r)) return -1;
  return r.Buffer[r.Pos++];
}

inline int Peek(CsvReader& r) {
  if (r.Pos == r.End && !Refill(r)) return -1;
  return r.Buffer[r.Pos];
}

void Add(CsvReader& r, uint16_t column, uint8_t b) {
  std::string& cell = r.Cells[column];
  if (cell.size() < MaxCellBytes)
    cell += static_cast<char>(b);
  else
    r.Cut[column] = true;
}

}  // namespace

platform::DosError OpenReader(CsvReader& reader, std::string_view name) {
  reader.Name = std::string(name);
  const platform::DosError e = platform::DosOpen(reader.File, name, platform::FileAccess::Read);
  if (e != platform::kDosOk) return e;
  reader.Buffer = static_cast<uint8_t*>(platform::MemAlloc(ReaderBufferSize));
  reader.Pos = reader.End = 0;
  reader.Drained = reader.Started = false;
  reader.Line = 1;
  return platform::kDosOk;
}

void RewindReader(CsvReader& reader) {
  platform::CheckedSeek(reader.File, 0);
  reader.Pos = reader.End = 0;
  reader.Drained = reader.Started = false;
  reader.Line = 1;
}

void CloseReader(CsvReader& reader) {
  if (reader.Buffer != nullptr) platform::MemFree(reader.Buffer, ReaderBufferSize);
  reader.Buffer = nullptr;
  if (reader.File.IsOpen()) platform::CheckedClose(reader.File);
}

RowStatus ReadRow(CsvReader& r) {
  if (!r.Started) {
    r.Started = true;
    // A byte order mark, as spreadsheets write one before UTF-8.
    if (Peek(r) == 0xEF && r.End - r.Pos >= 3 && r.Buffer[r.Pos + 1] == 0xBB && r.Buffer[r.Pos + 2] == 0xBF)
      r.Pos += 3;
  }
  if (Peek(r) == -1) return RowStatus::End;
  r.RowLine = r.Line;
  bool quoted = false;
  uint16_t col = 0;
  r.Cells[0].clear();
  r.Cut[0] = false;
  auto nextCell = [&r, &col]() {
    if (col + 1 >= MaxColumns) return false;
    ++col;
    r.Cells[col].clear();
    r.Cut[col] = false;
    return true;
  };
  auto fail = [&r, &col](RowStatus s, uint64_t line) {
    r.ErrorLine = line;
    r.ErrorColumn = static_cast<uint16_t>(col + 1);
    r.Columns = static_cast<uint16_t>(col + 1);
    return s;
  };
  for (;;) {
    // The start of a cell.
    int c = Next(r);
    if (c == '"') {
      quoted = true;
      const uint64_t opened = r.Line;
      for (;;) {
        c = Next(r);
        if (c == -1) return fail(RowStatus::Unclosed, opened);
        if (c == '"') {
          if (Peek(r) == '"') {
            ++r.Pos;
            Add(r, col, '"');
            continue;
          }
          break;
        }
        if (c == '\n') ++r.Line;
        Add(r, col, static_cast<uint8_t>(c));
      }
      // After the closing quote: the cell's end, the row's, or the file's.
      c = Next(r);
      if (c == '\r' && Peek(r) == '\n') c = Next(r);
      if (c != ',' && c != '\n' && c != -1) return fail(RowStatus::StrayQuote, r.Line);
    } else {
      while (c != ',' && c != '\n' && c != -1) {
        if (c == '\r' && Peek(r) == '\n') {
          c = Next(r);
          break;
        }
        if (c == '"') return fail(RowStatus::StrayQuote, r.Line);
        Add(r, col, static_cast<uint8_t>(c));
        c = Next(r);
      }
    }
    if (c == ',') {
      if (!nextCell()) return fail(RowStatus::TooManyColumns, r.Line);
      continue;
    }
    if (c == '\n') ++r.Line;
    r.Columns = static_cast<uint16_t>(col + 1);
    // An empty line is no row.
    if (col == 0 && !quoted && r.Cells[0].empty()) {
      if (Peek(r) == -1) return RowStatus::End;
      r.RowLine = r.Line;
      continue;
    }
    return RowStatus::Row;
  }
}

std::string RowMessage(const CsvReader& reader, RowStatus status) {
  const std::string at = "line " + std::to_string(reader.ErrorLine);
  switch (status) {
    case RowStatus::Unclosed:
      return at + ": a quote never closed";
    case RowStatus::StrayQuote:
      return at + ", column " + std::to_string(reader.ErrorColumn) + ": a quote inside a cell that is not quoted, or text after a closing quote";
    case RowStatus::TooManyColumns:
      return at + ": more than " + std::to_string(MaxColumns) + " columns";
    default:
      return at;
  }
}

}  // namespace csv
