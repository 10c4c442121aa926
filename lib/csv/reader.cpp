#include "csv/reader.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos/memory.h"

namespace csv {

namespace {

// ScanAt when no scan is loaded: past every position.
constexpr uint32_t NoScan = 0xFFFFFFFFu;

// The row's cells so far and the open cell's bytes, out of the buffer
// before it is read over.
void SpillRow(CsvReader& r) {
  for (uint16_t c = r.Spilled; c < r.Open; ++c) {
    r.SpillAt[c] = static_cast<uint32_t>(r.Spill.size());
    r.Spill.append(r.Cells[c]);
  }
  if (r.Spilled <= r.Open) {
    r.SpillAt[r.Open] = static_cast<uint32_t>(r.Spill.size());
    r.Spill.append(reinterpret_cast<const char*>(r.Buffer.Data()) + r.OpenFrom, r.OpenTo - r.OpenFrom);
  }
  r.Spilled = static_cast<uint16_t>(r.Open + 1);
}

bool Refill(CsvReader& r) {
  if (r.Drained) return false;
  if (r.InRow) SpillRow(r);
  r.ScanAt = NoScan;
  r.Pos = 0;
  r.End = platform::CheckedRead(r.File, r.Buffer.Data(), ReaderBufferSize);
  if (r.End == 0) r.Drained = true;
  return r.End > 0;
}

inline int Next(CsvReader& r) {
  if (r.Pos == r.End && !Refill(r)) return -1;
  return r.Buffer.Data()[r.Pos++];
}

inline int Peek(CsvReader& r) {
  if (r.Pos == r.End && !Refill(r)) return -1;
  return r.Buffer.Data()[r.Pos];
}

// A cell in the buffer cannot be longer than the buffer: only one in Spill
// can be cut.
static_assert(ReaderBufferSize <= MaxCellBytes);

inline bool OpenSpilled(const CsvReader& r) { return r.Spilled > r.Open; }

inline void BeginCell(CsvReader& r, uint16_t column) {
  r.Open = column;
  r.OpenFrom = r.OpenTo = r.Pos;
}

// The n bytes just read (before Pos) go on the open cell: in the buffer,
// moved down if a doubled quote was left out before them; in Spill, as many
// as the cell has room for, the rest marking it cut.
inline void Keep(CsvReader& r, uint32_t n) {
  const uint32_t from = r.Pos - n;
  if (!OpenSpilled(r)) {
    if (r.OpenTo != from) std::memmove(r.Buffer.Data() + r.OpenTo, r.Buffer.Data() + from, n);
    r.OpenTo += n;
    return;
  }
  const std::size_t room = MaxCellBytes - (r.Spill.size() - r.SpillAt[r.Open]);
  std::size_t take = n;
  if (take > room) {
    take = room;
    r.Cut[r.Open] = true;
    r.AnyCut = true;
  }
  r.Spill.append(reinterpret_cast<const char*>(r.Buffer.Data()) + from, take);
}

// One byte read before a look ahead, which may have refilled the buffer
// (and so moved the open cell into Spill).
inline void KeepByte(CsvReader& r, uint8_t b) {
  if (!OpenSpilled(r)) {
    r.Buffer.Data()[r.OpenTo++] = b;
    return;
  }
  if (r.Spill.size() - r.SpillAt[r.Open] < MaxCellBytes) {
    r.Spill += static_cast<char>(b);
  } else {
    r.Cut[r.Open] = true;
    r.AnyCut = true;
  }
}

// The open cell as a view. One in Spill points at Spill as it is now, which
// may move while the row grows: the row's end points its cells again.
inline void FinishCell(CsvReader& r) {
  const uint16_t c = r.Open;
  if (!OpenSpilled(r))
    r.Cells[c] = std::string_view(reinterpret_cast<const char*>(r.Buffer.Data()) + r.OpenFrom, r.OpenTo - r.OpenFrom);
  else
    r.Cells[c] = std::string_view(r.Spill.data() + r.SpillAt[c], r.Spill.size() - r.SpillAt[c]);
}

// What ScanCells leaves to ReadRow, besides a row ended at its LF.
constexpr int CellByCell = -2;
constexpr int TooManyColumns = -3;

#if defined(__SSE2__)
// The stop bytes among the 64 at p, one bit each.
inline uint64_t Stops(const uint8_t* p) {
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  auto hits = [&](const uint8_t* at) -> uint64_t {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, quote)),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    return static_cast<uint16_t>(_mm_movemask_epi8(m));
  };
  return hits(p) | hits(p + 16) << 16 | hits(p + 32) << 32 | hits(p + 48) << 48;
}

// The row's unquoted cells from the open one on, ended where the stop bits
// say while the buffer holds 64 bytes past them: nearly every row of a file
// is read here whole, at a few steps a cell. Returns '\n' with the row
// ended (Pos past its LF); TooManyColumns; or CellByCell with the open
// cell begun again for ReadRow's byte by byte reading (a quote, a lone CR,
// the buffer's last bytes).
[[gnu::always_inline]] inline int ScanCells(CsvReader& r, uint16_t& col) {
  const char* base = reinterpret_cast<const char*>(r.Buffer.Data());
  uint32_t at = r.ScanAt;
  uint64_t bits;
  uint32_t cellFrom = r.Pos;
  if (cellFrom >= at && cellFrom - at < 64) {
    bits = r.ScanBits & (~0ull << (cellFrom - at));
  } else {
    if (r.End - cellFrom < 64) return CellByCell;
    at = cellFrom;
    bits = Stops(r.Buffer.Data() + at);
  }
  for (;;) {
    while (bits == 0) {
      at += 64;
      if (r.End - at < 64) {
        r.ScanAt = NoScan;
        r.Pos = cellFrom;
        BeginCell(r, col);
        return CellByCell;
      }
      bits = Stops(r.Buffer.Data() + at);
    }
    const uint32_t stop = at + static_cast<uint32_t>(std::countr_zero(bits));
    bits &= bits - 1;
    const uint8_t b = r.Buffer.Data()[stop];
    if (b == ',') {
      r.Cells[col] = std::string_view(base + cellFrom, stop - cellFrom);
      if (col + 1 >= MaxColumns) {
        r.Pos = stop + 1;
        r.ScanAt = NoScan;
        return TooManyColumns;
      }
      ++col;
      cellFrom = stop + 1;
      continue;
    }
    r.ScanAt = at;
    r.ScanBits = bits;
    if (b == '\n' || (b == '\r' && stop + 1 < r.End && r.Buffer.Data()[stop + 1] == '\n')) {
      r.Cells[col] = std::string_view(base + cellFrom, stop - cellFrom);
      r.Open = col;
      r.Pos = stop + (b == '\r' ? 2 : 1);
      return '\n';
    }
    r.Pos = cellFrom;
    BeginCell(r, col);
    return CellByCell;
  }
}
#else
int ScanCells(CsvReader&, uint16_t&) { return CellByCell; }
#endif

constexpr uint64_t Ones = 0x0101010101010101ull;
constexpr uint64_t High = 0x8080808080808080ull;

// Non-zero when a byte of w is zero; its lowest set bit marks the first.
inline uint64_t ZeroByte(uint64_t w) { return (w - Ones) & ~w & High; }

// The first byte in [p, end) that is a or b (or c or d), or end; eight bytes
// a step where the order of bytes in a word allows it.
template <uint8_t a, uint8_t b, uint8_t c, uint8_t d>
const uint8_t* FindStop(const uint8_t* p, const uint8_t* end) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      uint64_t w;
      std::memcpy(&w, p, sizeof w);
      const uint64_t m =
          ZeroByte(w ^ (Ones * a)) | ZeroByte(w ^ (Ones * b)) | ZeroByte(w ^ (Ones * c)) | ZeroByte(w ^ (Ones * d));
      if (m != 0) return p + std::countr_zero(m) / 8;
    }
  }
  while (p < end && *p != a && *p != b && *p != c && *p != d) ++p;
  return p;
}

// Takes the bytes up to the next one in the stop set into the open cell,
// from the buffer as it is (the caller reads the stop byte, refilling).
template <uint8_t a, uint8_t b, uint8_t c, uint8_t d>
inline void TakeRun(CsvReader& r) {
  const uint8_t* from = r.Buffer.Data() + r.Pos;
  const uint8_t* stop = FindStop<a, b, c, d>(from, r.Buffer.Data() + r.End);
  r.Pos = static_cast<uint32_t>(stop - r.Buffer.Data());
  if (stop != from) Keep(r, static_cast<uint32_t>(stop - from));
}

// A row's start: nothing of the last row's is kept.
void BeginRow(CsvReader& r) {
  if (r.Spilled != 0) {
    r.Spill.clear();
    r.Spilled = 0;
  }
  if (r.AnyCut) {
    std::memset(r.Cut, 0, sizeof r.Cut);
    r.AnyCut = false;
  }
  r.InRow = true;
  BeginCell(r, 0);
}

void ResetRows(CsvReader& r) {
  r.Pos = r.End = 0;
  r.Drained = r.Started = false;
  r.Line = 1;
  r.InRow = false;
  r.ScanAt = NoScan;
  r.Spill.clear();
  r.Spilled = 0;
  std::memset(r.Cut, 0, sizeof r.Cut);
  r.AnyCut = false;
}

}  // namespace

platform::DosError OpenReader(CsvReader& reader, std::string_view name) {
  reader.Name = std::string(name);
  const platform::DosError e = platform::DosOpen(reader.File, name, platform::FileAccess::Read);
  if (e != platform::DosOk) return e;
  reader.Buffer = platform::MemBlock(ReaderBufferSize);
  ResetRows(reader);
  return platform::DosOk;
}

void RewindReader(CsvReader& reader) {
  platform::CheckedSeek(reader.File, 0);
  ResetRows(reader);
}

void CloseReader(CsvReader& reader) {
  reader.Buffer.Free();
  ResetRows(reader);
  reader.Spill.shrink_to_fit();
  if (reader.File.IsOpen()) platform::CheckedClose(reader.File);
}

RowStatus ReadRow(CsvReader& r) {
  // Nearly every row: nothing of the last row's kept, its first byte in the
  // buffer and no line end or quote, and the row read whole by the scan.
  // Any other is read below from its start, the scan undone.
  if (r.Started && r.Spilled == 0 && !r.AnyCut && r.Pos < r.End) {
    const uint8_t first = r.Buffer.Data()[r.Pos];
    if (first != '\n' && first != '\r' && first != '"') {
      const uint32_t pos = r.Pos, scanAt = r.ScanAt;
      const uint64_t scanBits = r.ScanBits;
      uint16_t col = 0;
      if (ScanCells(r, col) == '\n') {
        r.RowLine = r.Line++;
        r.Columns = static_cast<uint16_t>(col + 1);
        return RowStatus::Row;
      }
      r.Pos = pos;
      r.ScanAt = scanAt;
      r.ScanBits = scanBits;
    }
  }
  if (!r.Started) {
    r.Started = true;
    // A byte order mark, as spreadsheets write one before UTF-8.
    if (Peek(r) == 0xEF && r.End - r.Pos >= 3 && r.Buffer.Data()[r.Pos + 1] == 0xBB &&
        r.Buffer.Data()[r.Pos + 2] == 0xBF)
      r.Pos += 3;
  }
  // Empty lines are no rows: a run of them is passed over a byte at a time
  // rather than a row at a time.
  while (Peek(r) == '\n') {
    ++r.Pos;
    ++r.Line;
  }
  if (Peek(r) == -1) return RowStatus::End;
  r.RowLine = r.Line;
  bool quoted = false;
  uint16_t col = 0;
  BeginRow(r);
  auto fail = [&r, &col](RowStatus s, uint64_t line) {
    r.InRow = false;
    r.ErrorLine = line;
    r.ErrorColumn = static_cast<uint16_t>(col + 1);
    r.Columns = static_cast<uint16_t>(col + 1);
    return s;
  };
  for (;;) {
    // The start of a cell.
    int c = ScanCells(r, col);
    if (c == TooManyColumns) return fail(RowStatus::TooManyColumns, r.Line);
    if (c == CellByCell) {
      c = Next(r);
      if (c == '"') {
        quoted = true;
        // The cell's bytes start after the quote.
        if (!OpenSpilled(r)) r.OpenFrom = r.OpenTo = r.Pos;
        const uint64_t opened = r.Line;
        for (;;) {
          TakeRun<'"', '\n', '"', '"'>(r);
          c = Next(r);
          if (c == -1) return fail(RowStatus::Unclosed, opened);
          if (c == '"') {
            if (Peek(r) == '"') {
              ++r.Pos;
              KeepByte(r, static_cast<uint8_t>(c));
              continue;
            }
            break;
          }
          if (c == '\n') ++r.Line;
          KeepByte(r, static_cast<uint8_t>(c));
        }
        // After the closing quote: the cell's end, the row's, or the file's.
        c = Next(r);
        if (c == '\r') {
          if (Peek(r) != '\n') return fail(RowStatus::LoneCr, r.Line);
          c = Next(r);
        }
        if (c != ',' && c != '\n' && c != -1) return fail(RowStatus::StrayQuote, r.Line);
      } else {
        while (c != ',' && c != '\n' && c != -1) {
          if (c == '\r') {
            // A CR alone ends no row here, and kept as text it would join
            // every line of a file of CR line ends into one.
            if (Peek(r) != '\n') return fail(RowStatus::LoneCr, r.Line);
            c = Next(r);
            break;
          }
          if (c == '"') return fail(RowStatus::StrayQuote, r.Line);
          KeepByte(r, static_cast<uint8_t>(c));
          TakeRun<',', '\n', '\r', '"'>(r);
          c = Next(r);
        }
      }
      FinishCell(r);
      if (c == ',') {
        if (col + 1 >= MaxColumns) return fail(RowStatus::TooManyColumns, r.Line);
        BeginCell(r, ++col);
        continue;
      }
    }
    if (c == '\n') ++r.Line;
    r.Columns = static_cast<uint16_t>(col + 1);
    r.InRow = false;
    // An empty line is no row.
    if (col == 0 && !quoted && r.Cells[0].empty()) {
      while (Peek(r) == '\n') {
        ++r.Pos;
        ++r.Line;
      }
      if (Peek(r) == -1) return RowStatus::End;
      r.RowLine = r.Line;
      BeginRow(r);
      continue;
    }
    for (uint16_t k = 0; k < r.Spilled; ++k)
      r.Cells[k] = std::string_view(r.Spill.data() + r.SpillAt[k], r.Cells[k].size());
    return RowStatus::Row;
  }
}

std::string RowMessage(const CsvReader& reader, RowStatus status) {
  const std::string at = "line " + std::to_string(reader.ErrorLine);
  switch (status) {
    case RowStatus::Unclosed: return at + ": a quote never closed";
    case RowStatus::StrayQuote:
      return at + ", column " + std::to_string(reader.ErrorColumn) +
             ": a quote inside a cell that is not quoted, or text after a closing quote";
    case RowStatus::LoneCr:
      return at + ", column " + std::to_string(reader.ErrorColumn) +
             ": a CR without LF; lines ended by CR alone are not taken (LF or CR LF are)";
    case RowStatus::TooManyColumns: return at + ": more than " + std::to_string(MaxColumns) + " columns";
    default: return at;
  }
}

}  // namespace csv
