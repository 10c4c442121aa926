// The export streams: records come in 64 KiB blocks, rows go out through a
// 256 KiB buffer written whole, memos are read in pieces; the memory taken
// does not grow with the table or its memos.
#include "csv/export.h"

#include <cstring>

#include "csv/codepage.h"
#include "csv/values.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "table/table.h"
#include "xbase/xbase.h"

namespace csv {

namespace {

constexpr uint32_t kOutputSize = 262144;
constexpr uint32_t kMemoPiece = 16384;
// A memo piece converted, with its quotes doubled, fits in this.
constexpr uint32_t kPieceRoom = 8 * kMemoPiece + 16;

struct Output {
  platform::DosFile File;
  uint8_t* Data = nullptr;
  uint32_t Used = 0;
};

void Flush(Output& out) {
  if (out.Used > 0) platform::CheckedWrite(out.File, out.Data, out.Used);
  out.Used = 0;
}

// Room for n more bytes at the end of the buffer.
inline uint8_t* Room(Output& out, uint32_t n) {
  if (kOutputSize - out.Used < n) Flush(out);
  return out.Data + out.Used;
}

inline void Byte(Output& out, uint8_t b) {
  *Room(out, 1) = b;
  ++out.Used;
}

void Cell(Output& out, const uint8_t* text, std::size_t n) {
  uint8_t* p = Room(out, static_cast<uint32_t>(2 * n + 2));
  if (!NeedsQuotes(text, n)) {
    std::memcpy(p, text, n);
    out.Used += static_cast<uint32_t>(n);
    return;
  }
  uint8_t* q = p;
  *q++ = '"';
  for (std::size_t i = 0; i < n; ++i) {
    *q++ = text[i];
    if (text[i] == '"') *q++ = '"';
  }
  *q++ = '"';
  out.Used += static_cast<uint32_t>(q - p);
}

struct MemoState {
  uint8_t* Piece = nullptr;
  int32_t Bad = 0;
};

// One memo cell: text in the code page, or hexadecimal for binary memos.
// A memo that needs quotes is known only once all of it was seen, so a memo
// longer than one piece is read twice.
void MemoCell(Output& out, xbase::XTable& table, const xbase::XField& field, const uint8_t* record,
              const CodePage& page, MemoState& memo) {
  if (xbase::IsNull(table, field, record)) return;
  xbase::MemoCursor cursor;
  const xbase::MemoStatus status = xbase::StartMemo(table, field, record, cursor);
  if (status == xbase::MemoStatus::Damaged) ++memo.Bad;
  if (status != xbase::MemoStatus::Ok) return;
  const bool binary = field.Type != 'M' || (field.Flags & xbase::kFlagBinary) != 0;
  const xbase::MemoCursor start = cursor;
  bool quote = false;
  uint32_t n = xbase::MemoPiece(table, cursor, memo.Piece, kMemoPiece);
  const bool whole = cursor.Done;
  if (!binary) {
    quote = NeedsQuotes(memo.Piece, n);
    if (!whole) {
      for (uint32_t m = n; !quote && (m = xbase::MemoPiece(table, cursor, memo.Piece, kMemoPiece)) > 0;)
        quote = NeedsQuotes(memo.Piece, m);
      cursor = start;
      n = xbase::MemoPiece(table, cursor, memo.Piece, kMemoPiece);
    }
  }
  if (quote) Byte(out, '"');
  while (n > 0) {
    uint8_t* p = Room(out, kPieceRoom);
    uint8_t* end = binary ? ToHex(memo.Piece, n, p) : ToUtf8(page, memo.Piece, n, p, quote);
    out.Used += static_cast<uint32_t>(end - p);
    n = xbase::MemoPiece(table, cursor, memo.Piece, kMemoPiece);
  }
  if (quote) Byte(out, '"');
}

bool Listed(const xbase::XField& f) { return f.Type != '0' && (f.Flags & xbase::kFlagSystem) == 0; }

}  // namespace

ExportOutcome ExportCsv(std::string_view source, std::string_view target, const ExportOptions& options) {
  ExportOutcome outcome;
  static xbase::XTable table;
  uint16_t result = 0;
  xbase::OpenXbase(table, source, result);
  const std::string sourceFile = table::TableFileName(source);
  if (result != 0) {
    outcome.Status = ExportStatus::OpenError;
    outcome.Error = result;
    outcome.Failed = sourceFile;
    return outcome;
  }
  outcome.Flavour = xbase::FlavourName(table.Version);
  outcome.MemoFileMissing = table.Memo.Missing;
  static CodePage page;
  std::string error;
  if (!ChooseCodePage(sourceFile, table.LanguageDriver, options.Encoding, page, error)) {
    xbase::CloseXbase(table);
    outcome.Status = ExportStatus::Refused;
    outcome.Message = error;
    return outcome;
  }
  // Creating the target would empty the table before a byte of it was read.
  if (platform::DosSameFile(sourceFile, target)) {
    xbase::CloseXbase(table);
    outcome.Status = ExportStatus::Refused;
    outcome.Message = "the table and the CSV file are the same file: " + std::string(target);
    return outcome;
  }
  Output out;
  if (const auto e = platform::DosCreate(out.File, target); e != platform::kDosOk) {
    xbase::CloseXbase(table);
    outcome.Status = ExportStatus::OpenError;
    outcome.Error = e;
    outcome.Failed = std::string(target);
    return outcome;
  }
  out.Data = static_cast<uint8_t*>(platform::MemAlloc(kOutputSize));
  MemoState memo;
  if (table.HasMemoFields) memo.Piece = static_cast<uint8_t*>(platform::MemAlloc(kMemoPiece));

  uint8_t text[MaxFormatted];
  bool first = true;
  for (uint16_t i = 0; i < table.FieldCount; ++i) {
    const xbase::XField& f = table.Fields[i];
    if (!Listed(f)) continue;
    if (!first) Byte(out, ',');
    first = false;
    const auto* name = reinterpret_cast<const uint8_t*>(f.Name);
    Cell(out, text, ToUtf8(page, name, std::strlen(f.Name), text, false) - text);
  }
  Byte(out, '\n');

  int32_t reached = 0;
  while (const uint8_t* record = xbase::NextRecord(table)) {
    if (platform::InterruptPending()) {
      outcome.Status = ExportStatus::Interrupted;
      break;
    }
    if (reached < INT32_MAX) ++reached;
    if (record[0] == '*') {
      if (options.Progress != nullptr) options.Progress(reached, outcome.Written);
      continue;
    }
    first = true;
    for (uint16_t i = 0; i < table.FieldCount; ++i) {
      const xbase::XField& f = table.Fields[i];
      if (!Listed(f)) continue;
      if (!first) Byte(out, ',');
      first = false;
      if (xbase::IsMemoField(table, f)) {
        MemoCell(out, table, f, record, page, memo);
        continue;
      }
      // The field's text formed in place when the buffer has room for it.
      uint8_t* p = Room(out, 2 * MaxFormatted + 2);
      const std::size_t n = FormatField(table, f, record, page, p);
      if (NeedsQuotes(p, n)) {
        std::memcpy(text, p, n);
        Cell(out, text, n);
      } else {
        out.Used += static_cast<uint32_t>(n);
      }
    }
    Byte(out, '\n');
    ++outcome.Written;
    if (options.Progress != nullptr) options.Progress(reached, outcome.Written);
  }
  Flush(out);
  outcome.BadMemos = memo.Bad;
  if (memo.Piece != nullptr) platform::MemFree(memo.Piece, kMemoPiece);
  platform::MemFree(out.Data, kOutputSize);
  // A run that reports success has its CSV on the disk.
  if (out.File.regular) platform::CheckedSync(out.File);
  platform::CheckedClose(out.File);
  xbase::CloseXbase(table);
  return outcome;
}

}  // namespace csv
