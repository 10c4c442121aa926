// The export streams: records come in 64 KiB blocks, rows go out through a
// buffer written in whole 256 KiB pieces, memos are read in pieces; the
// memory taken does not grow with the table or its memos.
#include "csv/export.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KIVO_EXPORT_AVX2 1
#endif

#include "csv/codepage.h"
#include "csv/values.h"
#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "platform/dos/runtime.h"
#include "table/table.h"
#include "xbase/xbase.h"

namespace csv {

namespace {

// Rows are laid into the buffer past Chunk and the buffer is written a
// chunk at a time, the rest moved to its start: every write but the last
// is the same size, at an offset that is a multiple of it, which the page
// cache takes fastest. The slack holds a row begun before the chunk filled.
constexpr uint32_t Chunk = 262144;
constexpr uint32_t Slack = 65536;
constexpr uint32_t OutputSize = Chunk + Slack;
constexpr uint32_t MemoPiece = 16384;
// A memo piece converted, with its quotes doubled, fits in this.
constexpr uint32_t PieceRoom = 8 * MemoPiece + 16;

struct Output {
  platform::DosFile File;
  platform::MemBlock Buffer;  // OutputSize bytes
  uint32_t Used = 0;
};

// Writes the first chunk and moves what follows it to the start.
void WriteChunk(Output& out) {
  platform::CheckedWrite(out.File, out.Buffer.Data(), Chunk);
  out.Used -= Chunk;
  std::memmove(out.Buffer.Data(), out.Buffer.Data() + Chunk, out.Used);
}

void Flush(Output& out) {
  if (out.Used > 0) platform::CheckedWrite(out.File, out.Buffer.Data(), out.Used);
  out.Used = 0;
}

// Room for n more bytes at the end of the buffer.
inline uint8_t* Room(Output& out, uint32_t n) {
  if (OutputSize - out.Used < n) {
    if (out.Used >= Chunk) WriteChunk(out);
    // Only a memo piece asks for more than the slack.
    if (OutputSize - out.Used < n) Flush(out);
  }
  return out.Buffer.Data() + out.Used;
}

inline void Byte(Output& out, uint8_t b) {
  *Room(out, 1) = b;
  ++out.Used;
}

// The text quoted, its quotes doubled, at p (room for 2 * n + 2); the end.
uint8_t* Quoted(uint8_t* p, const uint8_t* text, std::size_t n) {
  *p++ = '"';
  for (std::size_t i = 0; i < n; ++i) {
    *p++ = text[i];
    if (text[i] == '"') *p++ = '"';
  }
  *p++ = '"';
  return p;
}

void Cell(Output& out, const uint8_t* text, std::size_t n) {
  uint8_t* p = Room(out, static_cast<uint32_t>(2 * n + 2));
  if (!NeedsQuotes(text, n)) {
    std::memcpy(p, text, n);
    out.Used += static_cast<uint32_t>(n);
    return;
  }
  out.Used += static_cast<uint32_t>(Quoted(p, text, n) - p);
}

struct MemoState {
  platform::MemBlock Piece;  // MemoPiece bytes, for a table with memos
  int32_t Bad = 0;
};

// One memo cell: text in the code page, or hexadecimal for binary memos.
// A memo that needs quotes is known only once all of it was seen, so a memo
// longer than one piece is read twice. Returns whether the cell holds
// anything.
bool MemoCell(Output& out, xbase::XTable& table, const xbase::XField& field, const uint8_t* record,
              const CodePage& page, MemoState& memo) {
  if (xbase::IsNull(table, field, record)) return false;
  xbase::MemoCursor cursor;
  const xbase::MemoStatus status = xbase::StartMemo(table, field, record, cursor);
  if (status == xbase::MemoStatus::Damaged) ++memo.Bad;
  if (status != xbase::MemoStatus::Ok) return false;
  const bool binary = field.Type != 'M' || (field.Flags & xbase::FlagBinary) != 0;
  const xbase::MemoCursor start = cursor;
  bool quote = false;
  // A text memo ends at its first NUL, as a character value does.
  bool ended = false;
  const auto piece = [&] {
    uint32_t n = xbase::MemoPiece(table, cursor, memo.Piece.Data(), MemoPiece);
    if (binary) return n;
    const auto text = static_cast<uint32_t>(BeforeNul(memo.Piece.Data(), n));
    ended = ended || n == 0 || text < n || cursor.Done;
    return text;
  };
  uint32_t n = piece();
  if (!binary) {
    quote = NeedsQuotes(memo.Piece.Data(), n);
    if (!ended) {
      while (!quote && !ended) quote = NeedsQuotes(memo.Piece.Data(), piece());
      cursor = start;
      ended = false;
      n = piece();
    }
  }
  const bool any = quote || n > 0;
  if (quote) Byte(out, '"');
  while (n > 0) {
    uint8_t* p = Room(out, PieceRoom);
    uint8_t* end = binary ? ToHex(memo.Piece.Data(), n, p) : ToUtf8(page, memo.Piece.Data(), n, p, quote);
    out.Used += static_cast<uint32_t>(end - p);
    n = ended ? 0 : piece();
  }
  if (quote) Byte(out, '"');
  return any;
}

bool Listed(const xbase::XField& f) { return f.Type != '0' && (f.Flags & xbase::FlagSystem) == 0; }

// The common field kinds are written here, straight from the record into
// the buffer; the rest, and any value these do not settle, go through
// FormatField. The Mapped kinds read what they ask of their bytes from the
// record's map (RecordMap).
enum class Kind : uint8_t { Text, Number, MappedText, MappedNumber, Date, Logical, Other, Memo };

struct Column {
  const xbase::XField* Field = nullptr;
  Kind How = Kind::Other;
  // The most bytes the cell can take, quoted, with the comma after it.
  uint32_t Worst = 0;
  // For the Mapped kinds: where the field's bits start in a map, and its
  // Length low bits.
  uint32_t MapByte = 0, MapShift = 0;
  uint64_t Bits = 0;
  // The record holds 32 bytes from the field's start: a cell of up to 32
  // bytes is copied in two vector steps.
  bool Roomy = false;
};

constexpr uint64_t Ones = 0x0101010101010101ull;
constexpr uint64_t High = 0x8080808080808080ull;
constexpr uint64_t Blanks = Ones * ' ';

inline uint64_t Word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Non-zero when a byte of w is zero.
inline uint64_t ZeroByte(uint64_t w) { return (w - Ones) & ~w & High; }

// Non-zero when a byte of w would be quoted (comma, quote, CR, LF), is a
// NUL (which ends the value), or is one of the bytes in `high` (0x80 and
// up, which a one-byte code page converts). CR, LF and NUL are found with
// every byte below 0x20 at once: the few others (TAB) take the slow way to
// the same bytes.
inline uint64_t Special(uint64_t w, uint64_t high) {
  const uint64_t control = ~((w | High) - Ones * 0x20) & ~w & High;
  return ZeroByte(w ^ (Ones * ',')) | ZeroByte(w ^ (Ones * '"')) | control | (w & high);
}

// Whether n bytes at s go out as they are, eight bytes at a time.
[[gnu::always_inline]] inline bool Plain(const uint8_t* s, uint32_t n, uint64_t high) {
  if (n >= 8) {
    uint64_t any = 0;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) any |= Special(Word(s + i), high);
    // The last word overlaps bytes already seen, which are plain.
    if (i < n) any |= Special(Word(s + n - 8), high);
    return any == 0;
  }
  uint64_t w = Blanks;
  std::memcpy(&w, s, n);
  return Special(w, high) == 0;
}

// The length without trailing blanks and NULs.
[[gnu::always_inline]] inline uint32_t Trimmed(const uint8_t* s, uint32_t n) {
  while (n >= 8 && Word(s + n - 8) == Blanks) n -= 8;
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == 0)) --n;
  return n;
}

// What the quick cells ask of a field's bytes, for the whole record at once
// in vector steps: one bit a byte (bit k % 8 of byte k / 8), for records of
// at most MappedRecord bytes and fields of at most MappedField. A field's
// bits are then one word read from the map.
constexpr uint32_t MappedRecord = 512;
constexpr uint32_t MappedField = 56;
constexpr uint32_t MapSize = MappedRecord / 8 + 16;

struct RecordMap {
  // Neither a blank nor a NUL.
  uint8_t Shown[MapSize] = {};
  // Quoted (comma, quote, CR, LF), a NUL or other control byte (the few
  // that are not quoted, TAB, take FormatField's way to the same bytes),
  // or a byte the code page converts (0x80 and up outside UTF-8).
  uint8_t Special[MapSize] = {};
  // A digit.
  uint8_t Digit[MapSize] = {};
};

// The bits of a map for the column's field.
inline uint64_t MapBits(const uint8_t* map, const Column& c) {
  uint64_t w;
  std::memcpy(&w, map + c.MapByte, sizeof w);
  return w >> c.MapShift & c.Bits;
}

// The n lowest bits, n below 64.
inline uint64_t LowBits(uint32_t n) { return (1ull << n) - 1; }

#if defined(__SSE2__)
template <typename Mask>
inline void PutMask(uint8_t* map, uint32_t at, Mask m) {
  std::memcpy(map + at / 8, &m, sizeof m);
}

// The four maps of the 16 bytes at p, laid at bit `at` after a shift down
// by `drop` (the bytes of an overlapping last step already mapped).
inline void MapNarrow(const uint8_t* p, uint32_t high, RecordMap& map, uint32_t at, uint32_t drop) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
  const __m128i quoted = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
  const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const auto shown = static_cast<uint32_t>(_mm_movemask_epi8(blank)) ^ 0xFFFFu;
  const auto special = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(control, quoted))) |
                       (static_cast<uint32_t>(_mm_movemask_epi8(v)) & high);
  PutMask(map.Shown, at, static_cast<uint16_t>(shown >> drop));
  PutMask(map.Special, at, static_cast<uint16_t>(special >> drop));
  PutMask(map.Digit, at, static_cast<uint16_t>(_mm_movemask_epi8(isDigit) >> drop));
}

// high: the bits of the bytes 0x80 and up that are special, all or none.
void MapRecordNarrow(const uint8_t* record, uint32_t length, uint32_t high, RecordMap& map) {
  if (length < 16) {
    uint8_t padded[16];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, record, length);
    MapNarrow(padded, high, map, 0, 0);
    return;
  }
  uint32_t at = 0;
  for (; at + 16 <= length; at += 16) MapNarrow(record + at, high, map, at, 0);
  if (at < length) MapNarrow(record + length - 16, high, map, at, 16 - (length - at));
}

#if defined(KIVO_EXPORT_AVX2)
// MapRecordNarrow 32 bytes at a time, for the processors that have the
// compares (nearly all that run this): a record of 100 bytes is then four
// steps.
__attribute__((target("avx2"))) void MapRecordWide(const uint8_t* record, uint32_t length, uint32_t high,
                                                   RecordMap& map) {
  const __m256i blanks = _mm256_set1_epi8(' '), controls = _mm256_set1_epi8(0x1F);
  const __m256i commas = _mm256_set1_epi8(','), quotes = _mm256_set1_epi8('"');
  const __m256i zeros = _mm256_set1_epi8('0'), nines = _mm256_set1_epi8(9);
  uint32_t at = 0, drop = 0;
  for (;;) {
    if (at + 32 > length) {
      if (at == length) return;
      // The last step overlaps the one before; its bytes already mapped are
      // shifted out.
      drop = 32 - (length - at);
    }
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(record + at - drop));
    const __m256i blank = _mm256_or_si256(_mm256_cmpeq_epi8(v, blanks), _mm256_cmpeq_epi8(v, _mm256_setzero_si256()));
    const __m256i control = _mm256_cmpeq_epi8(_mm256_max_epu8(v, controls), controls);
    const __m256i quoted = _mm256_or_si256(_mm256_cmpeq_epi8(v, commas), _mm256_cmpeq_epi8(v, quotes));
    const __m256i digit = _mm256_sub_epi8(v, zeros);
    const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, nines), digit);
    const uint32_t shown = ~static_cast<uint32_t>(_mm256_movemask_epi8(blank));
    const uint32_t special = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(control, quoted))) |
                             (static_cast<uint32_t>(_mm256_movemask_epi8(v)) & high);
    PutMask(map.Shown, at, shown >> drop);
    PutMask(map.Special, at, special >> drop);
    PutMask(map.Digit, at, static_cast<uint32_t>(_mm256_movemask_epi8(isDigit)) >> drop);
    if (drop != 0) return;
    at += 32;
  }
}

bool HasWideCompares() {
  // Needed before the first query when that runs in a static initializer.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool g_wide = HasWideCompares();
#endif

void MapRecord(const uint8_t* record, uint32_t length, uint32_t high, RecordMap& map) {
#if defined(KIVO_EXPORT_AVX2)
  if (g_wide && length >= 32) return MapRecordWide(record, length, high, map);
#endif
  MapRecordNarrow(record, length, high, map);
}
#endif

// The n bytes at s (a field's, n at most its length) at p, which has room
// for the column's Worst; returns the end.
[[gnu::always_inline]] inline uint8_t* CopyCell(const Column& c, uint8_t* p, const uint8_t* s, uint32_t n) {
#if defined(__SSE2__)
  if (c.Roomy && n <= 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), b);
    return p + n;
  }
#else
  (void)c;
#endif
  CopyShort(p, s, n);
  return p + n;
}

// Values FormatField found damaged: numbers written as stored, date-times
// written empty.
struct Damage {
  int32_t Numbers = 0;
  int32_t DateTimes = 0;
};

// A cell by the rule, FormatField's text quoted where it needs quotes: out
// of line, so that the quick cells' loop keeps its values in registers.
[[gnu::noinline]] uint8_t* RuleCell(const xbase::XField& f, const xbase::XTable& table, const uint8_t* record,
                                    const CodePage& page, uint8_t* p, uint8_t* scratch, Damage& damage) {
  bool damaged = false;
  const std::size_t n = FormatField(table, f, record, page, p, &damaged);
  if (damaged) ++(f.Type == 'T' ? damage.DateTimes : damage.Numbers);
  if (!NeedsQuotes(p, n)) return p + n;
  std::memcpy(scratch, p, n);
  return Quoted(p, scratch, n);
}

// One cell at p, which has room for the column's Worst; returns its end.
// scratch holds MaxFormatted bytes. The kinds below are faster ways to
// FormatField's bytes for the values most tables hold; any other value is
// FormatField's.
[[gnu::always_inline]] inline uint8_t* PutCell(const Column& c, const xbase::XTable& table, const uint8_t* record,
                                               const RecordMap& map, const CodePage& page, uint64_t high, uint8_t* p,
                                               uint8_t* scratch, Damage& damage) {
  const xbase::XField& f = *c.Field;
  const uint8_t* s = record + f.Offset;
  switch (c.How) {
    case Kind::MappedText: {
      // The text to its last byte shown, with nothing in it to quote or
      // convert.
      const uint64_t shown = MapBits(map.Shown, c);
      if (shown == 0) return p;
      const auto n = static_cast<uint32_t>(64 - std::countl_zero(shown));
      if ((MapBits(map.Special, c) & LowBits(n)) != 0) break;
      return CopyCell(c, p, s, n);
    }
    case Kind::MappedNumber: {
      // Between the blanks, digits with a minus before them and a point at
      // most among them, as nearly every writer stores numbers.
      const uint64_t shown = MapBits(map.Shown, c);
      if (shown == 0) return p;
      const auto i = static_cast<uint32_t>(std::countr_zero(shown));
      const auto n = static_cast<uint32_t>(64 - std::countl_zero(shown));
      const uint64_t digits = LowBits(n) & ~LowBits(s[i] == '-' ? i + 1 : i);
      // The one byte among them that is no digit must be a point.
      const uint64_t other = digits & ~MapBits(map.Digit, c);
      if (other == digits || (other & (other - 1)) != 0 || (other != 0 && s[std::countr_zero(other)] != '.')) break;
      CopyShort(p, s + i, n - i);
      return p + (n - i);
    }
    case Kind::Text: {
      const uint32_t n = Trimmed(s, f.Length);
      if (!Plain(s, n, high)) break;
      CopyShort(p, s, n);
      return p + n;
    }
    case Kind::Number: {
      // Digits with a minus and a point, as nearly every writer stores them.
      uint32_t i = 0;
      const uint32_t n = Trimmed(s, f.Length);
      while (i < n && s[i] == ' ') ++i;
      uint32_t k = i < n && s[i] == '-' ? i + 1 : i, digits = 0, points = 0;
      for (; k < n; ++k) {
        if (static_cast<unsigned>(s[k] - '0') < 10u)
          ++digits;
        else if (s[k] != '.' || points++ > 0)
          break;
      }
      if (k != n || digits == 0) break;
      CopyShort(p, s + i, n - i);
      return p + (n - i);
    }
    case Kind::Date: {
      // The word's bytes are taken in memory order.
      if constexpr (std::endian::native != std::endian::little) break;
      uint64_t w;
      std::memcpy(&w, s, sizeof w);
      if (!detail::IsDateWord(w)) break;
      // YYYY-MM-DD from the word: the year, a dash, the month, a dash, then
      // the day.
      const uint64_t head = (w & 0xFFFFFFFFull) | uint64_t{'-'} << 32 | (w >> 32 & 0xFFFF) << 40 | uint64_t{'-'} << 56;
      const auto day = static_cast<uint16_t>(w >> 48);
      std::memcpy(p, &head, 8);
      std::memcpy(p + 8, &day, 2);
      return p + 10;
    }
    case Kind::Logical:
      switch (s[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y': *p = 'T'; return p + 1;
        case 'F':
        case 'f':
        case 'N':
        case 'n': *p = 'F'; return p + 1;
        case ' ': return p;
        default: break;
      }
      break;
    default: break;
  }
  return RuleCell(f, table, record, page, p, scratch, damage);
}

Kind KindOf(const xbase::XTable& table, const xbase::XField& f) {
  if (xbase::IsMemoField(table, f)) return Kind::Memo;
  // A value that may be NULL is FormatField's to tell.
  if (f.NullBit >= 0) return Kind::Other;
#if defined(__SSE2__)
  const bool mapped = table.RecordLength <= MappedRecord && f.Length <= MappedField;
#else
  const bool mapped = false;
#endif
  switch (f.Type) {
    case 'C': return mapped ? Kind::MappedText : Kind::Text;
    case 'N':
    case 'F': return mapped ? Kind::MappedNumber : Kind::Number;
    case 'D': return f.Length == 8 ? Kind::Date : Kind::Other;
    case 'L': return Kind::Logical;
    default: return Kind::Other;
  }
}

}  // namespace

void UseWideCompares(bool use) {
#if defined(KIVO_EXPORT_AVX2)
  g_wide = use && HasWideCompares();
#else
  (void)use;
#endif
}

bool OpenForExport(xbase::XTable& table, std::string_view source, std::string_view encoding, CodePage& page,
                   ExportOutcome& outcome) {
  uint16_t result = 0;
  xbase::OpenXbase(table, source, result);
  const std::string sourceFile = table::TableFileName(source);
  // A table of any flavour that is damaged is told as such: the CSV export
  // reads every flavour, so "not a dBASE III table" would say nothing.
  if (result == xbase::NotXbaseFile && !table.Damage.empty()) {
    outcome.Status = ExportStatus::Refused;
    outcome.Message = sourceFile + " is a damaged " + xbase::FlavourName(table.Version) + ": " + table.Damage;
    return false;
  }
  // Another product's table this export does not read (dBASE V, dBASE IV
  // SQL tables) is named for what it is, not as one only SDF refuses.
  if (table::ForeignTable foreign; result == xbase::NotXbaseFile && table::FindForeignTable(source, foreign)) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    outcome.Status = ExportStatus::Refused;
    outcome.Message = sourceFile + " is a " + std::string(foreign.Kind) + " table (version 0x" +
                      Hex[foreign.Version >> 4] + Hex[foreign.Version & 15] + "), which the CSV export does not read";
    return false;
  }
  if (result != 0) {
    outcome.Status = ExportStatus::OpenError;
    outcome.Error = result;
    outcome.Failed = sourceFile;
    return false;
  }
  std::string error;
  if (!ChooseCodePage(sourceFile, table.LanguageDriver, encoding, page, error)) {
    xbase::CloseXbase(table);
    outcome.Status = ExportStatus::RefusedCodePage;
    outcome.Message = error;
    return false;
  }
  return true;
}

ExportOutcome ExportCsv(std::string_view source, std::string_view target, const ExportOptions& options) {
  ExportOutcome outcome;
  xbase::XTable table;
  CodePage page;
  if (!OpenForExport(table, source, options.Encoding, page, outcome)) return outcome;
  const std::string sourceFile = table::TableFileName(source);
  outcome.Flavour = xbase::FlavourName(table.Version);
  outcome.MemoFileMissing = table.Memo.Missing;
  // Creating the target would empty the table before a byte of it was read.
  if (platform::DosSameFile(sourceFile, target)) {
    xbase::CloseXbase(table);
    outcome.Status = ExportStatus::Refused;
    outcome.Message = "the table and the CSV file are the same file: " + std::string(target);
    return outcome;
  }
  Output out;
  if (const auto e = platform::DosCreate(out.File, target); e != platform::DosOk) {
    xbase::CloseXbase(table);
    outcome.Status = ExportStatus::OpenError;
    outcome.Error = e;
    outcome.Failed = std::string(target);
    return outcome;
  }
  // A new file's name is in its directory, which the file's own sync does
  // not write: without this a power cut after a reported success could
  // leave no CSV file at all.
  platform::CheckedSyncDirectory(out.File);
  out.Buffer = platform::MemBlock(OutputSize);
  MemoState memo;
  if (table.HasMemoFields) memo.Piece = platform::MemBlock(MemoPiece);

  Column columns[xbase::MaxFields];
  uint16_t count = 0;
  // A row of a table without memos is laid out with one test for room when
  // its worst case fits the slack.
  uint64_t rowWorst = 1;
  bool memos = false;
  for (uint16_t i = 0; i < table.FieldCount; ++i) {
    const xbase::XField& f = table.Fields[i];
    if (!Listed(f)) continue;
    Column& c = columns[count++];
    c.Field = &f;
    c.How = KindOf(table, f);
    const uint32_t formatted = 4u * f.Length + 64u < MaxFormatted ? 4u * f.Length + 64u : MaxFormatted;
    c.Worst = 2 * formatted + 3;
    c.MapByte = f.Offset / 8u;
    c.MapShift = f.Offset % 8u;
    c.Bits = f.Length >= 64 ? ~0ull : LowBits(f.Length);
    c.Roomy = f.Offset + 32u <= table.RecordLength;
    rowWorst += c.Worst;
    memos = memos || c.How == Kind::Memo;
  }
  const bool rowAtOnce = !memos && rowWorst <= Slack;
  bool mapped = false;
  for (uint16_t k = 0; k < count; ++k)
    mapped = mapped || columns[k].How == Kind::MappedText || columns[k].How == Kind::MappedNumber;
  RecordMap map;
  // Bytes 0x80 and up are converted unless the table is in UTF-8.
  const uint64_t high = page.Utf8 ? 0 : High;

  uint8_t text[MaxFormatted];
  Damage damage;
  for (uint16_t k = 0; k < count; ++k) {
    const xbase::XField& f = *columns[k].Field;
    if (k > 0) Byte(out, ',');
    const auto* name = reinterpret_cast<const uint8_t*>(f.Name);
    Cell(out, text, ToUtf8(page, name, std::strlen(f.Name), text, false) - text);
  }
  // A row of one empty cell is written "": an empty line is no row to a
  // reader, ours included.
  const bool oneColumn = count == 1;
  if (oneColumn && out.Used == 0) {
    Byte(out, '"');
    Byte(out, '"');
  }
  Byte(out, '\n');

  if (out.Used >= Chunk) WriteChunk(out);
  int32_t reached = 0;
  const int32_t step = options.ProgressStep > 0 ? options.ProgressStep : 1;
  int32_t due = step;
  while (const uint8_t* record = xbase::NextRecord(table)) {
    if (platform::InterruptPending()) {
      outcome.Status = ExportStatus::Interrupted;
      break;
    }
    if (reached < INT32_MAX) ++reached;
    if (record[0] != '*') {
#if defined(__SSE2__)
      if (mapped) MapRecord(record, table.RecordLength, page.Utf8 ? 0 : ~0u, map);
#endif
      if (rowAtOnce) {
        uint8_t* const row = out.Buffer.Data() + out.Used;
        uint8_t* p = row;
        for (uint16_t k = 0; k < count; ++k) {
          p = PutCell(columns[k], table, record, map, page, high, p, text, damage);
          *p++ = ',';
        }
        if (count > 0) --p;
        if (oneColumn && p == row) {
          *p++ = '"';
          *p++ = '"';
        }
        *p++ = '\n';
        out.Used = static_cast<uint32_t>(p - out.Buffer.Data());
        if (out.Used >= Chunk) WriteChunk(out);
      } else {
        bool any = false;
        for (uint16_t k = 0; k < count; ++k) {
          const Column& c = columns[k];
          if (k > 0) Byte(out, ',');
          if (c.How == Kind::Memo) {
            any = MemoCell(out, table, *c.Field, record, page, memo) || any;
          } else {
            uint8_t* p = Room(out, c.Worst);
            uint8_t* end = PutCell(c, table, record, map, page, high, p, text, damage);
            any = any || end != p;
            out.Used = static_cast<uint32_t>(end - out.Buffer.Data());
          }
        }
        if (oneColumn && !any) {
          Byte(out, '"');
          Byte(out, '"');
        }
        Byte(out, '\n');
      }
      ++outcome.Written;
    }
    if (--due == 0) {
      due = step;
      if (options.Progress != nullptr) options.Progress(reached, outcome.Written, options.ProgressContext);
    }
  }
  Flush(out);
  outcome.Reached = reached;
  outcome.BadMemos = memo.Bad;
  outcome.BadNumbers = damage.Numbers;
  outcome.BadDateTimes = damage.DateTimes;
  memo.Piece.Free();
  out.Buffer.Free();
  // A run that reports success has its CSV on the disk.
  if (out.File.Regular) platform::CheckedSync(out.File);
  platform::CheckedClose(out.File);
  xbase::CloseXbase(table);
  return outcome;
}

}  // namespace csv
