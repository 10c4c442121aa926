// Any bytes as the records of a small table of character, number, date and
// logical fields (with a memo field or without, in code page 437 or UTF-8),
// exported as CSV: every row must be the one the rule gives, FormatField's
// text of each field, quoted where NeedsQuotes says, "" for a blank row of
// one column, the damaged numbers counted as FormatField finds them. The
// export writes most values on a faster path of its own; this holds it to
// the rule byte for byte, on both of its ways of laying out a row and both
// widths of its vector compares.
#include <cstdint>
#include <cstring>
#include <string>

#include "csv/codepage.h"
#include "csv/export.h"
#include "csv/values.h"
#include "harness.h"
#include "xbase/xbase.h"

namespace {

constexpr char Types[] = {'C', 'N', 'F', 'D', 'L'};

void Put16(std::string& s, std::size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

// The CSV rows the rule gives for the table's records, after the header,
// and the numbers it finds damaged.
std::string RuleRows(const std::string& path, const csv::CodePage& page, int32_t& damaged) {
  static xbase::XTable table;
  table = xbase::XTable{};
  uint16_t result = 0;
  xbase::OpenXbase(table, path, result);
  FUZZ_CHECK(result == 0);
  std::string rows;
  uint8_t out[csv::MaxFormatted];
  while (const uint8_t* record = xbase::NextRecord(table)) {
    if (record[0] == '*') continue;
    std::string row;
    for (uint16_t k = 0; k < table.FieldCount; ++k) {
      const xbase::XField& f = table.Fields[k];
      if (k > 0) row += ',';
      if (xbase::IsMemoField(table, f)) continue;
      bool bad = false;
      const std::size_t n = csv::FormatField(table, f, record, page, out, &bad);
      damaged += bad ? 1 : 0;
      const std::string text(reinterpret_cast<const char*>(out), n);
      if (!csv::NeedsQuotes(out, n)) {
        row += text;
        continue;
      }
      row += '"';
      for (char c : text) row += c == '"' ? std::string("\"\"") : std::string(1, c);
      row += '"';
    }
    if (table.FieldCount == 1 && row.empty()) row = "\"\"";
    rows += row + '\n';
  }
  xbase::CloseXbase(table);
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::ScratchDir();
  return 0;
}

// Layout: flags (field count less one in bits 0-1, a memo field in bit 2,
// UTF-8 in bit 3, the fifth byte of each record its deleted flag in bit
// 4, fields of up to 72 bytes rather than 24 in bit 5, the narrower vector
// compares in bit 6), two bytes a field (type, length and decimals), then
// the records' bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const int fields = (flags & 3) + 1;
  const bool memo = (flags & 4) != 0;
  if (size < 1u + 2u * fields) return 0;
  std::string descriptors;
  uint32_t recordLength = 1;
  for (int i = 0; i < fields; ++i) {
    const uint8_t a = data[1 + 2 * i], b = data[2 + 2 * i];
    std::string d(32, '\0');
    d[0] = 'F';
    d[1] = static_cast<char>('0' + i);
    d[11] = Types[a % sizeof Types];
    const uint8_t length = static_cast<uint8_t>((flags & 0x20) != 0 ? b % 72 + 1 : b % 24 + 1);
    d[16] = static_cast<char>(length);
    if (d[11] == 'N' || d[11] == 'F') d[17] = static_cast<char>((b >> 5) % length);
    recordLength += length;
    descriptors += d;
  }
  if (memo) {
    std::string d(32, '\0');
    d[0] = 'M';
    d[11] = 'M';
    d[16] = 10;
    recordLength += 10;
    descriptors += d;
  }
  const uint8_t* bytes = data + 1 + 2 * fields;
  const std::size_t left = size - 1 - 2 * fields;
  const std::size_t dataLength = recordLength - 1 - (memo ? 10 : 0);
  const std::size_t count = left == 0 ? 0 : (left + dataLength - 1) / dataLength;
  if (count > 64) return 0;

  std::string file(32, '\0');
  file[0] = memo ? '\x83' : '\x03';
  file[1] = 99, file[2] = 1, file[3] = 1;
  Put16(file, 4, static_cast<uint32_t>(count));
  Put16(file, 8, static_cast<uint32_t>(32 + descriptors.size() + 1));
  Put16(file, 10, recordLength);
  file += descriptors;
  file += '\r';
  for (std::size_t r = 0; r < count; ++r) {
    std::string record(recordLength, ' ');
    const std::size_t from = r * dataLength, n = left - from < dataLength ? left - from : dataLength;
    std::memcpy(record.data() + 1, bytes + from, n);
    if ((flags & 0x10) != 0 && dataLength >= 5 && n >= 5 && (bytes[from + 4] & 1) != 0) record[0] = '*';
    file += record;
  }
  file += '\x1a';
  const std::string table = fuzzing::ScratchPath("EXPORT.DBF");
  const std::string target = fuzzing::ScratchPath("export.csv");
  fuzzing::WriteWholeFile(table, file.data(), file.size());

  csv::ExportOptions options;
  options.Encoding = (flags & 8) != 0 ? "UTF-8" : "437";
  csv::UseWideCompares((flags & 0x40) == 0);
  const csv::ExportOutcome outcome = csv::ExportCsv(table, target, options);
  FUZZ_CHECK(outcome.Status == csv::ExportStatus::Written);
  csv::CodePage page;
  FUZZ_CHECK(csv::CodePageByName(options.Encoding, page));
  const std::string written = fuzzing::ReadWholeFile(target);
  const std::size_t header = written.find('\n');
  FUZZ_CHECK(header != std::string::npos);
  int32_t damaged = 0;
  FUZZ_CHECK(written.substr(header + 1) == RuleRows(table, page, damaged));
  FUZZ_CHECK(outcome.BadNumbers == damaged);
  return 0;
}
