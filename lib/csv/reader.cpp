#include "csv/reader.h"

#include <bit>
#include <cstring>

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

// Bytes taken as a run: as many as the cell has room for, the rest marking
// it cut.
void AddRun(CsvReader& r, uint16_t column, const uint8_t* p, std::size_t n) {
  std::string& cell = r.Cells[column];
  const std::size_t room = MaxCellBytes - cell.size();
  if (n > room) {
    n = room;
    r.Cut[column] = true;
  }
  cell.append(reinterpret_cast<const char*>(p), n);
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// Non-zero when a byte of w is zero; its lowest set bit marks the first.
inline uint64_t ZeroByte(uint64_t w) { return (w - kOnes) & ~w & kHigh; }

// The first byte in [p, end) that is a or b (or c or d), or end; eight bytes
// a step where the order of bytes in a word allows it.
template <uint8_t a, uint8_t b, uint8_t c, uint8_t d>
const uint8_t* FindStop(const uint8_t* p, const uint8_t* end) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      uint64_t w;
      std::memcpy(&w, p, sizeof w);
      const uint64_t m = ZeroByte(w ^ (kOnes * a)) | ZeroByte(w ^ (kOnes * b)) | ZeroByte(w ^ (kOnes * c)) |
                         ZeroByte(w ^ (kOnes * d));
      if (m != 0) return p + std::countr_zero(m) / 8;
    }
  }
  while (p < end && *p != a && *p != b && *p != c && *p != d) ++p;
  return p;
}

// Takes the bytes up to the next one in the stop set into the cell, from
// the buffer as it is (the caller reads the stop byte, refilling).
template <uint8_t a, uint8_t b, uint8_t c, uint8_t d>
void TakeRun(CsvReader& r, uint16_t column) {
  const uint8_t* from = r.Buffer + r.Pos;
  const uint8_t* stop = FindStop<a, b, c, d>(from, r.Buffer + r.End);
  if (stop != from) AddRun(r, column, from, static_cast<std::size_t>(stop - from));
  r.Pos = static_cast<uint32_t>(stop - r.Buffer);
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
        TakeRun<'"', '\n', '"', '"'>(r, col);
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
        TakeRun<',', '\n', '\r', '"'>(r, col);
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
