// The value conversions on any bytes: a CSV cell into a dBASE III field
// (type, length and decimals from the input) and a field's bytes of any
// xBase type out as CSV text. A value taken into a field reads back as
// itself: the same text for a character field, the same bytes when its
// CSV text is stored again, a number the same value but for the rounding
// at the field's decimals; and nothing is written outside a field. The
// quick way of the common values gives the general way's bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "csv/codepage.h"
#include "csv/values.h"
#include "harness.h"
#include "xbase/xbase.h"

namespace {

csv::CodePage g_pages[2];
constexpr char LoadTypes[] = {'C', 'N', 'F', 'D', 'L'};
constexpr char Types[] = {'C', 'N', 'F', 'D', 'L', 'I', 'B', 'Y', 'T', 'V', 'Q', 'X'};

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  csv::CodePageByName("437", g_pages[0]);
  csv::CodePageByName("UTF-8", g_pages[1]);
  return 0;
}

// Layout: page, type, length, decimals, then the cell (or the field's bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const csv::CodePage& page = g_pages[data[0] & 1];
  const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);

  // Into a field, with guard bytes on both sides.
  table::DbfField f;
  f.Name = "F";
  f.Type = LoadTypes[data[1] % sizeof LoadTypes];
  f.Length = static_cast<uint8_t>(data[2] % 40 + 1);
  f.Decimals = static_cast<uint8_t>(data[3] % 16);
  f.Offset = 2;
  uint8_t area[64 + 255 + 64];
  std::memset(area, 0xA5, sizeof area);
  uint8_t* dest = area + 64;
  const csv::Fit fit = csv::StoreValue(f, text, page, dest);
  for (int i = 0; i < 64; ++i) FUZZ_CHECK(area[i] == 0xA5 && dest[f.Length + i] == 0xA5);
  // The quick way, on a field of other bytes and on one of blanks, takes a
  // value only as the general way lays it, and writes nothing outside it.
  {
    uint8_t general[64 + 255 + 64], quick[sizeof general], onBlanks[sizeof general];
    std::memset(general, 0xA5, sizeof general);
    std::memset(quick, 0x5A, sizeof quick);
    std::memset(onBlanks, 0xA5, sizeof onBlanks);
    std::memset(onBlanks + 64, ' ', f.Length);
    const csv::Fit any = csv::StoreAnyValue(f, text, page, general + 64);
    FUZZ_CHECK(any == fit);
    const csv::Quick how = csv::QuickOf(f);
    const bool took = csv::StoreQuick(how, f, text, quick + 64);
    FUZZ_CHECK(csv::StoreQuick<true>(how, f, text, onBlanks + 64) == took);
    for (int i = 0; i < 64; ++i) FUZZ_CHECK(quick[i] == 0x5A && quick[64 + f.Length + i] == 0x5A);
    if (took) {
      FUZZ_CHECK(any == csv::Fit::Ok);
      FUZZ_CHECK(std::memcmp(quick + 64, general + 64, f.Length) == 0);
      FUZZ_CHECK(std::memcmp(onBlanks, general, sizeof general) == 0);
    }
  }
  if (fit == csv::Fit::Ok) {
    // Out as CSV text and in again: the same bytes.
    static xbase::XTable table;
    table.Version = 0x03;
    xbase::XField x;
    x.Type = f.Type;
    x.Length = f.Length;
    x.Decimals = f.Decimals;
    x.Offset = 1;
    uint8_t record[256];
    record[0] = ' ';
    std::memcpy(record + 1, dest, f.Length);
    uint8_t out[csv::MaxFormatted];
    const std::size_t n = csv::FormatField(table, x, record, page, out);
    const std::string shown(reinterpret_cast<const char*>(out), n);
    if (f.Type == 'C') FUZZ_CHECK(shown == Trimmed(text));
    // A number keeps its value but for the rounding at the field's
    // decimals (long double far finer than any field shows).
    if ((f.Type == 'N' || f.Type == 'F') && text.find_first_not_of(' ') != std::string::npos) {
      const long double v = std::strtold(text.c_str(), nullptr);
      const long double w = std::strtold(std::string(reinterpret_cast<const char*>(dest), f.Length).c_str(), nullptr);
      const long double step = std::pow(10.0L, -static_cast<int>(f.Decimals));
      FUZZ_CHECK(std::fabs(v - w) <= step / 2 * (1 + 1e-12L) + std::fabs(v) * 1e-15L);
    }
    uint8_t again[255];
    FUZZ_CHECK(csv::StoreValue(f, shown, page, again) == csv::Fit::Ok);
    FUZZ_CHECK(std::memcmp(again, dest, f.Length) == 0);
  } else {
    FUZZ_CHECK(!csv::FitMessage(fit, f, text, page).empty());
  }

  // Any bytes as a field of any type.
  static xbase::XTable table;
  table = xbase::XTable{};
  table.Version = (data[0] & 2) ? 0x32 : 0x03;
  table.FieldCount = 2;
  xbase::XField& x = table.Fields[0];
  x.Type = Types[data[1] % sizeof Types];
  x.Length = static_cast<uint8_t>(text.size() < 254 ? text.size() + 1 : 255);
  x.Offset = 1;
  x.Flags = (data[0] & 4) ? xbase::FlagNullable : 0;
  xbase::XField& flags = table.Fields[1];
  flags.Type = '0';
  flags.Length = 1;
  flags.Offset = static_cast<uint16_t>(1 + x.Length);
  if (table.Version == 0x32) {
    table.NullFlagsField = 1;
    int16_t bit = 0;
    if (x.Type == 'V' || x.Type == 'Q') x.LengthBit = bit++;
    if (x.Flags) x.NullBit = bit++;
  }
  uint8_t record[1 + 255 + 1];
  std::memset(record, ' ', sizeof record);
  std::memcpy(record + 1, text.data(), x.Length - 1u < text.size() ? x.Length - 1u : text.size());
  record[flags.Offset] = data[3];
  uint8_t out[csv::MaxFormatted + 64];
  std::memset(out, 0xA5, sizeof out);
  const std::size_t n = csv::FormatField(table, x, record, page, out);
  FUZZ_CHECK(n <= csv::MaxFormatted);
  for (std::size_t i = csv::MaxFormatted; i < sizeof out; ++i) FUZZ_CHECK(out[i] == 0xA5);
  return 0;
}
