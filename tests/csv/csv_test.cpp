// The CSV engine on fixtures of our own: value conversions both ways, the
// row reader, the load's refusals (each leaving the target as it was),
// damaged memo files, and the flavours the peers do not write (dBASE IV
// memos of their own block size, Visual FoxPro varchar and varbinary).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "csv/codepage.h"
#include "csv/export.h"
#include "csv/load.h"
#include "csv/reader.h"
#include "csv/values.h"
#include "platform/dos/memory.h"
#include "support/dbf_writer.h"
#include "support/temp_dir.h"
#include "table/table.h"
#include "xbase/xbase.h"

namespace {

using support::DbfDef;
using support::ReadFile;
using support::TempDir;
using support::WriteFile;

class Csv : public testing::Test {
 protected:
  void SetUp() override { platform::SetMemoryBudget(platform::DefaultMemoryBudget); }
  TempDir Dir;
};

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void; an
// unknown name is recorded as a failure and the test goes on with the page as it stands.
csv::CodePage Page(const char* name) {
  csv::CodePage page;
  EXPECT_TRUE(csv::CodePageByName(name, page)) << name;
  return page;
}

// Offset is 2, yet the tests look for the stored bytes at the start of their buffer: StoreValue's
// destination is the field itself, not the record.
table::DbfField Field(char type, uint8_t length, uint8_t decimals = 0) {
  table::DbfField f;
  f.Name = "F";
  f.Type = type;
  f.Length = length;
  f.Decimals = decimals;
  f.Offset = 2;
  return f;
}

TEST_F(Csv, ValuesGoIntoTheirFields) {
  struct Case {
    char Type;
    uint8_t Length, Decimals;
    std::string Text;
    csv::Fit Fit;
    const char* Stored;
  };
  using F = csv::Fit;
  const Case cases[] = {
      {'N', 8, 2, "12.345", F::Ok, "   12.35"},
      {'N', 8, 2, "-0.005", F::Ok, "   -0.01"},
      {'N', 8, 2, "-0.004", F::Ok, "    0.00"},
      {'N', 6, 2, "9.995", F::Ok, " 10.00"},
      // Half away from zero in decimal: 2.675 is 2.67499... as a double.
      {'N', 6, 2, "2.675", F::Ok, "  2.68"},
      {'N', 5, 0, "+007", F::Ok, "    7"},
      {'N', 5, 0, ".5", F::Ok, "    1"},
      {'N', 10, 2, "12345678901", F::TooWide, nullptr},
      {'N', 8, 2, "1,5", F::NotNumber, nullptr},
      {'N', 8, 2, "-", F::NotNumber, nullptr},
      {'N', 8, 2, "1e", F::NotNumber, nullptr},
      {'N', 8, 2, "e5", F::NotNumber, nullptr},
      {'N', 8, 2, "1e+-5", F::NotNumber, nullptr},
      {'N', 8, 2, "inf", F::NotNumber, nullptr},
      // Exponents as R, pandas and printf write them, taken exactly.
      {'N', 12, 7, "1.111049E-01", F::Ok, "   0.1111049"},
      {'N', 10, 5, "1e-05", F::Ok, "   0.00001"},
      {'N', 10, 5, "1e-06", F::Ok, "   0.00000"},
      {'N', 10, 5, "5e-06", F::Ok, "   0.00001"},
      {'N', 9, 1, "-2.5E+03", F::Ok, "  -2500.0"},
      {'N', 9, 0, "  +12.5e1 ", F::Ok, "      125"},
      {'N', 6, 0, "0.000e99999999999", F::Ok, "     0"},
      {'N', 6, 0, "1e-99999999999", F::Ok, "     0"},
      {'N', 6, 0, "1e6", F::TooWide, nullptr},
      {'N', 6, 2, "-9.995e-1", F::Ok, " -1.00"},
      // Fewer decimals where the integer part needs the room and only zeros
      // are left out, as GDAL's N(24,15) holds large values.
      {'N', 24, 15, "123456789.5", F::Ok, "123456789.50000000000000"},
      {'N', 24, 15, "1.234567895E8", F::Ok, "123456789.50000000000000"},
      {'N', 24, 15, "123456789.5000000000000004", F::Ok, "123456789.50000000000000"},
      {'N', 24, 15, "123456789.500000000000001", F::TooWide, nullptr},
      {'N', 8, 2, "99999.995", F::Ok, "100000.0"},
      {'N', 8, 2, "123456.7", F::Ok, "123456.7"},
      {'N', 8, 2, "123456.78", F::TooWide, nullptr},
      {'N', 6, 2, "123456", F::Ok, "123456"},
      {'N', 6, 2, "-12345", F::Ok, "-12345"},
      {'N', 3, 2, "0.5", F::Ok, ".50"},
      {'N', 3, 2, "-0.5", F::Ok, "-.5"},
      {'N', 3, 2, "-0.55", F::TooWide, nullptr},
      // Values written as the field shows them, and near misses of that.
      {'N', 6, 2, "0.14", F::Ok, "  0.14"},
      {'N', 6, 2, "00.14", F::Ok, "  0.14"},
      {'N', 6, 2, "-0.00", F::Ok, "  0.00"},
      {'N', 6, 2, "-0", F::Ok, "  0.00"},
      {'N', 6, 2, "-1.25", F::Ok, " -1.25"},
      {'N', 5, 2, "-1.25", F::Ok, "-1.25"},
      {'N', 5, 2, "-01.2", F::Ok, "-1.20"},
      {'N', 4, 0, "-007", F::Ok, "  -7"},
      {'N', 4, 2, "-1.25", F::TooWide, nullptr},
      {'N', 2, 0, "--1", F::NotNumber, nullptr},
      {'N', 2, 0, "-", F::NotNumber, nullptr},
      {'N', 4, 2, "1.5", F::Ok, "1.50"},
      {'N', 5, 0, "0", F::Ok, "    0"},
      {'N', 4, 0, "12345", F::TooWide, nullptr},
      {'N', 5, 1, "1.2.3", F::NotNumber, nullptr},
      {'N', 6, 2, "12.3a", F::NotNumber, nullptr},
      {'N', 4, 0, "  ", F::Ok, "    "},
      {'D', 8, 0, "2024-02-29", F::Ok, "20240229"},
      {'D', 8, 0, "20240229", F::Ok, "20240229"},
      {'D', 8, 0, "2023-02-29", F::NotDate, nullptr},
      {'D', 8, 0, "2024-2-09", F::NotDate, nullptr},
      {'D', 8, 0, "2024-13-01", F::NotDate, nullptr},
      {'D', 8, 0, "2024:01:01", F::NotDate, nullptr},
      {'D', 8, 0, "20240:01", F::NotDate, nullptr},
      {'D', 8, 0, "0000-01-01", F::NotDate, nullptr},
      {'D', 8, 0, "", F::Ok, "        "},
      // GDAL writes its dates so.
      {'D', 8, 0, "1999/12/31", F::Ok, "19991231"},
      {'D', 8, 0, "1999/02/29", F::NotDate, nullptr},
      {'D', 8, 0, "1999-12/31", F::NotDate, nullptr},
      {'L', 1, 0, "Yes", F::Ok, "T"},
      {'L', 1, 0, "false", F::Ok, "F"},
      {'L', 1, 0, "n", F::Ok, "F"},
      {'L', 1, 0, "maybe", F::NotLogical, nullptr},
      {'L', 1, 0, "?", F::Ok, " "},
      {'L', 1, 0, "1", F::Ok, "T"},
      {'L', 1, 0, " 0 ", F::Ok, "F"},
      {'L', 1, 0, " true", F::Ok, "T"},
      {'L', 1, 0, "2", F::NotLogical, nullptr},
      {'C', 6, 0, std::string("g\0h", 3), F::ControlCharacter, nullptr},
      {'C', 6, 0, "a\x1b[0m", F::ControlCharacter, nullptr},
      {'C', 6, 0, "a\x7f", F::ControlCharacter, nullptr},
      {'C', 6, 0, "a\xc2\x85", F::ControlCharacter, nullptr},
      {'C', 20, 0, "abcdefghij\x7fklmnop", F::ControlCharacter, nullptr},
      {'C', 20, 0, "abcdefghijklmnop\x1f", F::ControlCharacter, nullptr},
      {'C', 20, 0, "abcdefghij\tklm\r\nop", F::Ok, "abcdefghij\tklm\r\nop  "},
      {'C', 6, 0, "a\xc2\xa0", F::Ok, "a\xff    "},  // no-break space, 0xFF in 437
      {'C', 6, 0, "a\tb\r\nc", F::Ok, "a\tb\r\nc"},
      {'C', 3, 0, "abcd", F::TooLong, nullptr},
      {'C', 4, 0, "a,\"b   ", F::Ok, "a,\"b"},
      {'C', 6, 0, "Ærä  ", F::Ok, "\x92r\x84   "},
      {'C', 3, 0, "Ærøx", F::NoCharacter, nullptr},  // no o with stroke in 437
      {'C', 3, 0, "Äräx", F::TooLong, nullptr},
      {'C', 6, 0, "\xe2\x82\xac", F::NoCharacter, nullptr},  // no euro sign in code page 437
      {'C', 6, 0, "\xc3", F::NotUtf8, nullptr},
  };
  const csv::CodePage page = Page("437");
  for (const Case& c : cases) {
    const table::DbfField f = Field(c.Type, c.Length, c.Decimals);
    uint8_t dest[32] = {};
    EXPECT_EQ(csv::StoreValue(f, c.Text, page, dest), c.Fit) << c.Type << " " << c.Text;
    if (c.Stored != nullptr) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(dest), c.Length), c.Stored) << c.Type << " " << c.Text;
    }
  }
  EXPECT_EQ(csv::FitMessage(F::TooWide, Field('N', 10, 2), "12345678901", page), "12345678901 does not fit N(10,2)");
  EXPECT_EQ(csv::FitMessage(F::ControlCharacter, Field('C', 6), "a\x1b", page),
            "a\x1b holds the control character 0x1B, which a character field does not take");
  EXPECT_EQ(csv::FitMessage(F::ControlCharacter, Field('C', 6), "a\xc2\x9f", page),
            "a\xc2\x9f holds the control character U+009F, which a character field does not take");
}

// The quick way of the common values gives the general way's bytes, on a
// field of other bytes and on one of blanks; where it does not take a
// value, the general way decides. Quick marks the values it must take.
TEST_F(Csv, QuickValuesAreTheGeneralWays) {
  struct Case {
    char Type;
    uint8_t Length, Decimals;
    std::string Text;
    bool Quick;
  };
  const std::string nine = "123456789";
  const std::vector<Case> cases = {
      {'C', 10, 0, "", true},
      {'C', 10, 0, "a", true},
      {'C', 10, 0, "abc", true},
      {'C', 10, 0, "abcd", true},
      {'C', 10, 0, "abcdefg", true},
      {'C', 10, 0, "abcdefgh", true},
      {'C', 10, 0, "abcdefghij", true},
      {'C', 10, 0, "abcdefghijk", false},
      {'C', 10, 0, "abc  ", true},
      {'C', 4, 0, "abcd  ", false},
      {'C', 40, 0, "~ !\"#,;{|}", true},
      {'C', 40, 0, nine + nine + nine + "x", true},
      {'C', 40, 0, nine + "\x7f", false},
      {'C', 40, 0, nine + "\t", false},
      {'C', 40, 0, "\x1f" + nine, false},
      {'C', 40, 0, std::string("ab\0", 3), false},
      {'C', 40, 0, "ab\x80", false},
      {'C', 40, 0, "\xc3\xa4" + nine, false},
      {'C', 0, 0, "", true},
      {'C', 0, 0, "a", false},
      {'N', 10, 2, "", true},
      {'N', 10, 2, "0.14", true},
      {'N', 10, 2, "-0.14", true},
      {'N', 10, 2, "1234567.89", true},
      {'N', 10, 2, "-234567.89", true},
      {'N', 10, 2, "-1234567.89", false},
      {'N', 10, 2, "-0.00", false},
      {'N', 10, 2, "0.00", true},
      {'N', 10, 2, "00.14", false},
      {'N', 10, 2, ".14", false},
      {'N', 10, 2, "1.4", false},
      {'N', 10, 2, "1.456", false},
      {'N', 10, 2, "1", false},
      {'N', 10, 2, "+1.00", false},
      {'N', 10, 2, " 1.00", false},
      {'N', 10, 2, "1.00 ", false},
      {'N', 10, 2, "1e2", false},
      {'N', 10, 2, "1x00", false},
      {'N', 10, 2, "1.0x", false},
      {'N', 10, 2, "1:00", false},
      {'N', 10, 2, "1/00", false},
      {'N', 10, 2, "-", false},
      {'N', 10, 2, "   ", false},
      {'N', 5, 0, "12345", true},
      {'N', 5, 0, "-1234", true},
      {'N', 5, 0, "0", true},
      {'N', 5, 0, "-0", false},
      {'N', 5, 0, "01", false},
      {'N', 5, 0, "123456", false},
      {'N', 5, 0, "1.", false},
      {'N', 3, 5, "0.00000", false},
      {'F', 20, 10, "-12.0000000001", true},
      // Four, eight, sixteen and seventeen bytes, the words' edges.
      {'N', 5, 1, "-1.5", true},
      {'N', 5, 1, "-0.0", false},
      {'N', 5, 0, "-123", true},
      {'N', 5, 1, "12.5", true},
      {'N', 5, 1, "1.5.", false},
      {'N', 10, 2, "-1234.56", true},
      {'N', 10, 2, "-1234,56", false},
      {'N', 10, 5, "-0.00000", false},
      {'N', 10, 5, "-0.00001", true},
      {'N', 8, 0, "-1234567", true},
      {'N', 8, 0, "12345678", true},
      {'N', 8, 0, "1234567-", false},
      {'N', 20, 3, "-12345678901.234", true},
      {'N', 20, 3, "12345678901.2x4", false},
      {'N', 20, 3, "-123456789012.345", true},
      {'N', 20, 3, "-000000000000.000", false},
      {'D', 8, 0, "", true},
      {'D', 8, 0, "20240229", true},
      {'D', 8, 0, "20230229", false},
      {'D', 8, 0, "2024-02-29", true},
      {'D', 8, 0, "2023-02-29", false},
      {'D', 8, 0, "2024/12/31", true},
      {'D', 8, 0, "2024/12-31", false},
      {'D', 8, 0, "2024-04-31", false},
      {'D', 8, 0, "2024-04-30", true},
      {'D', 8, 0, "2024-01-28", true},
      {'D', 8, 0, "0001-01-01", true},
      {'D', 8, 0, "0000-01-01", false},
      {'D', 8, 0, "2024-00-10", false},
      {'D', 8, 0, "2024-13-10", false},
      {'D', 8, 0, "2024-01-00", false},
      {'D', 8, 0, "2024-01-32", false},
      {'D', 8, 0, "2024-1-010", false},
      {'D', 8, 0, "2024:01:01", false},
      {'D', 8, 0, "2024010a", false},
      {'D', 8, 0, "2024 101", false},
      {'D', 8, 0, "202401011", false},
      {'D', 8, 0, " ", false},
      {'D', 10, 0, "20240101", false},
      {'L', 1, 0, "", true},
      {'L', 1, 0, "T", true},
      {'L', 1, 0, "y", true},
      {'L', 1, 0, "0", true},
      {'L', 1, 0, "n", true},
      {'L', 1, 0, "?", true},
      {'L', 1, 0, " ", true},
      {'L', 1, 0, "x", false},
      {'L', 1, 0, "no", false},
      {'L', 1, 0, " T", false},
      {'L', 2, 0, "T", false},
  };
  for (const char* name : {"437", "UTF-8"}) {
    const csv::CodePage page = Page(name);
    for (const Case& c : cases) {
      const table::DbfField f = Field(c.Type, c.Length, c.Decimals);
      const std::string what = std::string(1, c.Type) + " " + c.Text + " " + name;
      uint8_t general[256], quick[256], onBlanks[256];
      std::memset(general, 0xA5, sizeof general);
      const csv::Fit fit = csv::StoreAnyValue(f, c.Text, page, general);
      std::memset(quick, 0xA5, sizeof quick);
      const bool took = csv::StoreQuick(csv::QuickOf(f), f, c.Text, quick);
      std::memset(onBlanks, ' ', c.Length);
      std::memset(onBlanks + c.Length, 0xA5, sizeof onBlanks - c.Length);
      EXPECT_EQ(csv::StoreQuick<true>(csv::QuickOf(f), f, c.Text, onBlanks), took) << what;
      EXPECT_EQ(took, c.Quick) << what;
      if (took) {
        EXPECT_EQ(fit, csv::Fit::Ok) << what;
        EXPECT_EQ(std::memcmp(quick, general, sizeof quick), 0) << what;
        EXPECT_EQ(std::memcmp(onBlanks, general, sizeof onBlanks), 0) << what;
      }
      // StoreValue is the two ways in turn.
      uint8_t both[256];
      std::memset(both, 0xA5, sizeof both);
      EXPECT_EQ(csv::StoreValue(f, c.Text, page, both), fit) << what;
      if (fit == csv::Fit::Ok) {
        EXPECT_EQ(std::memcmp(both, general, sizeof both), 0) << what;
      }
    }
  }
}

// A Visual FoxPro table of our own bytes: the 263-byte backlink after the
// terminator, and the field flags the writer leaves out.
std::string VfpBytes(DbfDef def, const std::vector<uint8_t>& flags) {
  // The header's 32 bytes, 32 for each descriptor and the terminator: 257 for seven fields, which
  // makes the declared header length 520.
  const std::size_t natural = 32 + 32 * def.Fields.size() + 1;
  def.Version = 0x32;
  def.HeaderLength = static_cast<uint16_t>(natural + 263);
  std::string bytes = support::DbfBytes(def);
  // The backlink goes in front of the records, which must start at the header length declared
  // above; without it a reader would look for them 263 bytes too late.
  bytes.insert(natural, std::string(263, '\0'));
  // The descriptors lie before the inserted bytes, so their positions still hold: the flags of
  // field 2 are at 32 + 64 + 18 = 114. There may be fewer flags than fields, but not more.
  for (std::size_t i = 0; i < flags.size(); ++i) bytes[32 + 32 * i + 18] = static_cast<char>(flags[i]);
  return bytes;
}

// Lowest byte first, anything above n bytes dropped: Le(1508, 4) gives E4 05 00 00.
std::string Le(uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

TEST_F(Csv, VisualFoxProTypesAndNulls) {
  // _NullFlags bits in field order: V's length bit and null bit, Q's length
  // bit, I's null bit.
  DbfDef def;
  def.Fields = {{"V", 'V', 6}, {"Q", 'Q', 4}, {"I", 'I', 4},         {"Y", 'Y', 8},
                {"T", 'T', 8}, {"B", 'B', 8}, {"_NullFlags", '0', 1}};
  double third = 1.0 / 3;
  uint64_t bits;
  std::memcpy(&bits, &third, 8);
  // V is "ab" of 6 (length bit set, length in the last byte); Q is full.
  def.Records.push_back({{std::string("ab\0\0\0\x02", 6), std::string("\x01\xff\x00\x10", 4), Le(uint32_t(-5), 4),
                          Le(uint64_t(-123456), 8), Le(2460370, 4) + Le(45296789, 4), Le(bits, 8), "\x01"}});
  // V and I NULL, Q full.
  def.Records.push_back({{"x,y\"zz", "abcd", Le(9, 4), Le(0, 8), Le(0, 8), Le(0, 8), "\x0a"}});
  // Date-times that are none: a day past the year 9999, a time past
  // midnight; a blank one is empty and no damage.
  def.Records.push_back({{"", "abcd", Le(0, 4), Le(0, 8), Le(0x7fffffff, 4) + Le(0, 4), Le(0, 8), "\x02"}});
  def.Records.push_back({{"", "abcd", Le(0, 4), Le(0, 8), Le(2460370, 4) + Le(86400000, 4), Le(0, 8), "\x02"}});
  def.Records.push_back({{"", "abcd", Le(0, 4), Le(0, 8), std::string(8, ' '), Le(0, 8), "\x02"}});
  WriteFile(Dir / "v.dbf", VfpBytes(def, {xbase::FlagNullable, 0, xbase::FlagNullable, 0, 0, 0, 0x05}));
  const auto out = csv::ExportCsv(Dir / "v.dbf", Dir / "v.csv", {});
  ASSERT_EQ(out.Status, csv::ExportStatus::Written);
  EXPECT_EQ(out.Flavour, "Visual FoxPro table with varchar or varbinary (version 0x32)");
  EXPECT_EQ(ReadFile(Dir / "v.csv"),
            "V,Q,I,Y,T,B\n"
            "ab,01ff0010,-5,-12.3456,2024-02-29T12:34:56,0.3333333333333333\n"
            ",61626364,,0.0000,,0\n"
            ",61626364,0,0.0000,,0\n"
            ",61626364,0,0.0000,,0\n"
            ",61626364,0,0.0000,,0\n");
  EXPECT_EQ(out.BadDateTimes, 2);
  EXPECT_EQ(out.BadNumbers, 0);
}

TEST_F(Csv, FlavoursAndProductionIndexByName) {
  EXPECT_EQ(xbase::FlavourName(0x30), "Visual FoxPro table (version 0x30)");
  EXPECT_EQ(xbase::FlavourName(0xF5), "FoxPro 2 table with memo (version 0xF5)");
  EXPECT_EQ(xbase::FlavourName(0x8B), "dBASE IV table with memo (version 0x8B)");
  EXPECT_EQ(xbase::FlavourName(0x07), "unknown table kind (version 0x07)");
  // The flag is bit 0: 0x07 and 0x01 have it, 0x02 has not, so the last answer is empty although
  // 0xF5 belongs to the FoxPro family.
  EXPECT_EQ(xbase::ProductionIndex(0x30, 0x07), ".CDX");
  EXPECT_EQ(xbase::ProductionIndex(0x8B, 0x01), ".MDX");
  EXPECT_EQ(xbase::ProductionIndex(0x03, 0x01), ".MDX or .CDX");
  EXPECT_EQ(xbase::ProductionIndex(0xF5, 0x02), "");
}

TEST_F(Csv, StoredValuesAsText) {
  DbfDef def;
  def.Fields = {{"NAME", 'C', 8}, {"N", 'N', 6, 2}, {"D", 'D', 8}, {"L", 'L', 1}};
  def.Records = {{{"a b  ", "  1.50", "19991231", "t"}},
                 {{"", "", "        ", "?"}},
                 {{"gone", "1", "20000101", "T"}, true},
                 {{"\x81", "  -0.5", "20231399", "N"}},
                 {{"", "", "00000000", " "}},
                 // Bytes below the digits in a date, a comma in a number.
                 {{"x,y", "   1,5", "198 0202", "F"}}};
  WriteDbf(Dir / "s.dbf", def);
  ASSERT_EQ(csv::ExportCsv(Dir / "s.dbf", Dir / "s.csv", {}).Status, csv::ExportStatus::Written);
  // Code page 437 by default: 0x81 is u with diaeresis.
  EXPECT_EQ(ReadFile(Dir / "s.csv"),
            "NAME,N,D,L\na b,1.50,1999-12-31,T\n,,,\n\xc3\xbc,-0.5,20231399,F\n,,,\n"
            "\"x,y\",1.5,198 0202,F\n");
}

// The export's quick cells, at the edges of what they take, give the rule's
// bytes (FormatField, quoted where needed) and its count of damaged
// numbers, with either width of vector compares: fields at the start,
// middle and end of records shorter and longer than one compare step, and
// a field too long for the quick way.
TEST_F(Csv, QuickCellsAreTheRulesBytes) {
  const std::string wide(57, 'w');
  // Numbers right-aligned, as writers store them, and some not.
  const std::vector<std::vector<std::string>> values = {
      {"a", "    0.14", "20240229", "T", "x", "             -1.5", wide},
      {"", "", "", "", "", "", ""},
      {"  lead", "     -.5", "20230229", "?", "trail  ", "5.", "a\tb"},
      {"a,b", "   1.2.3", "00000000", "n", "q\"", "--1", "x,y"},
      {std::string("a\0b", 3),
       std::string("   \0"
                   "12",
                   6),
       "2024 229", "y", "\x81", "1e5", wide + "\x81"},
      {"\x7f", "       -", "20241301", "F", "a\rb", "+12", "ok"},
      {"z", "     1 2", "99991231", "f", "0", "***", "  "},
      {"       end", "   -0.00", "00010101", "x", std::string(10, ' '), std::string("   1.5\0", 7), wide},
      {"0123456789", "12345.78", "19000228", "N", "9876543210", "12345678901234567.89", wide + "z"},
      {"x", "    12-4", "20240101", "T", "y", "             1x4", "z"},
  };
  // Records of 11, 28 and 118 bytes.
  for (const std::size_t width : {std::size_t{1}, std::size_t{4}, std::size_t{7}}) {
    DbfDef def;
    def.Fields = {{"A", 'C', 10}, {"N", 'N', 8, 2}, {"D", 'D', 8},    {"L", 'L', 1},
                  {"W", 'C', 60}, {"B", 'C', 10},   {"M", 'N', 20, 3}};
    def.Fields.resize(width);
    for (const auto& row : values) {
      support::DbfRecordDef record;
      for (std::size_t k = 0; k < width; ++k) record.Values.push_back(row[k < 4 ? k : (k == 4 ? 6 : k - 1)]);
      def.Records.push_back(record);
    }
    WriteDbf(Dir / "q.dbf", def);
    // The rule's rows.
    std::string rule;
    int32_t damaged = 0;
    {
      xbase::XTable table;
      uint16_t result = 0;
      xbase::OpenXbase(table, Dir / "q.dbf", result);
      ASSERT_EQ(result, 0);
      const csv::CodePage page = Page("437");
      uint8_t out[csv::MaxFormatted];
      while (const uint8_t* record = xbase::NextRecord(table)) {
        std::string row;
        for (uint16_t k = 0; k < table.FieldCount; ++k) {
          if (k > 0) row += ',';
          bool bad = false;
          const std::size_t n = csv::FormatField(table, table.Fields[k], record, page, out, &bad);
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
        // An empty row of one column is written so, an empty line being none.
        rule += (row.empty() ? "\"\"" : row) + '\n';
      }
      xbase::CloseXbase(table);
    }
    for (const bool wider : {true, false}) {
      csv::UseWideCompares(wider);
      const csv::ExportOutcome outcome = csv::ExportCsv(Dir / "q.dbf", Dir / "q.csv", {});
      ASSERT_EQ(outcome.Status, csv::ExportStatus::Written);
      const std::string written = ReadFile(Dir / "q.csv");
      EXPECT_EQ(written.substr(written.find('\n') + 1), rule) << width << " " << wider;
      // The numbers that make none are counted as the rule finds them.
      EXPECT_EQ(outcome.BadNumbers, damaged) << width << " " << wider;
    }
    csv::UseWideCompares(true);
  }
}

// Values as other writers stored them: a comma as the decimal mark, a lone
// point or sign, a number that makes none (counted, written as stored), a
// NUL that ends a character value, a day no calendar has.
TEST_F(Csv, NumbersAndTextAsOtherWritersStoredThem) {
  DbfDef def;
  def.Fields = {{"C", 'C', 6}, {"N", 'N', 10, 8}, {"D", 'D', 8}};
  def.Records = {{{std::string("g\0h", 3), "1,50000000", "20240230"}},
                 {{std::string("\0ab", 3), "         .", "20240229"}},
                 {{"a\"b", "         -", std::string("2024\0\0\0\0", 8)}},
                 {{"x\ry", "  0.00****", ""}},
                 {{"x\ny", std::string("  12\0\0\0\0\0", 10), ""}},
                 {{"", "  1.5e-3  ", ""}},
                 {{"", "1.2.3", ""}}};
  WriteDbf(Dir / "o.dbf", def);
  const auto out = csv::ExportCsv(Dir / "o.dbf", Dir / "o.csv", {});
  ASSERT_EQ(out.Status, csv::ExportStatus::Written);
  EXPECT_EQ(out.BadNumbers, 2);
  EXPECT_EQ(ReadFile(Dir / "o.csv"),
            "C,N,D\n"
            "g,1.50000000,20240230\n"
            ",,2024-02-29\n"
            "\"a\"\"b\",,2024\n"
            "\"x\ry\",0.00****,\n"
            "\"x\ny\",12,\n"
            ",1.5e-3,\n"
            ",1.2.3,\n");
}

// A table of one column: a blank value is written "", or the row would be
// an empty line, which no reader takes for a row; loaded back, every record
// is there.
TEST_F(Csv, BlankOneColumnRowsSurvive) {
  support::ScopedCurrentDir in(Dir.Path());
  DbfDef def;
  def.Fields = {{"NAME", 'C', 4}};
  def.Records = {{{"a"}}, {{""}}, {{"b"}}, {{""}}};
  WriteDbf(Dir / "ONE.DBF", def);
  ASSERT_EQ(csv::ExportCsv("ONE.DBF", "one.csv", {}).Status, csv::ExportStatus::Written);
  EXPECT_EQ(ReadFile(Dir / "one.csv"), "NAME\na\n\"\"\nb\n\"\"\n");
  def.Records.clear();
  WriteDbf(Dir / "BACK.DBF", def);
  const auto out = csv::LoadCsv("one.csv", "BACK", {});
  ASSERT_EQ(out.Status, csv::LoadStatus::Loaded) << out.Message;
  EXPECT_EQ(out.Loaded, 4);
}

TEST_F(Csv, CodePageOrderOfChoice) {
  DbfDef def;
  def.Fields = {{"NAME", 'C', 4}};
  def.Records = {{{"\x80"}}};
  auto write = [&](uint8_t driver, const char* cpg) {
    std::string bytes = support::DbfBytes(def);
    bytes[29] = static_cast<char>(driver);
    WriteFile(Dir / "c.dbf", bytes);
    std::remove((Dir / "c.cpg").c_str());
    if (cpg != nullptr) WriteFile(Dir / "c.cpg", cpg);
  };
  // --encoding, then the .cpg file, then the driver byte, then 437.
  struct Case {
    uint8_t Driver;
    const char* Cpg;
    const char* Encoding;
    const char* Value;
  };
  const Case cases[] = {
      {0, nullptr, "", "\xc3\x87"},               // 437: C cedilla
      {0xEE, nullptr, "", "\xc3\x87"},            // a byte that names nothing: 437
      {0, "ANSI 1252\r\n", "", "\xe2\x82\xac"},   // 1252: euro sign
      {0, "\xef\xbb\xbf utf-8 \n", "", "\x80"},   // passed through
      {0x26, nullptr, "", "\xd0\x90"},            // 866 by the byte
      {0x26, "", "", "\xd0\x90"},                 // an empty .cpg names nothing
      {0x26, "ANSI 1252", "", "\xe2\x82\xac"},    // the .cpg over the byte
      {0x57, "UTF-8", "", "\x80"},                // "ANSI" by the byte, UTF-8 by the .cpg
      {0, "LDID/38", "", "\xd0\x90"},             // a .cpg that names a driver byte
      {0x26, "ANSI 1252", "cp1251", "\xd0\x82"},  // the option over both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Cpg == nullptr ? "(no .cpg)" : c.Cpg);
    write(c.Driver, c.Cpg);
    csv::ExportOptions options;
    options.Encoding = c.Encoding;
    const auto out = csv::ExportCsv(Dir / "c.dbf", Dir / "c.csv", options);
    ASSERT_EQ(out.Status, csv::ExportStatus::Written) << out.Message;
    EXPECT_EQ(ReadFile(Dir / "c.csv"), std::string("NAME\n") + c.Value + "\n");
  }
}

// A code page named at any step that cannot be converted (more than one byte
// a character, or none the host knows) is refused by name, both ways, and
// nothing is written: no CSV file, no change to the table.
TEST_F(Csv, CodePagesThatCannotBeConvertedAreRefusedByName) {
  DbfDef def;
  def.Fields = {{"NAME", 'C', 4}};
  def.Records = {{{"\x80"}}};
  struct Case {
    uint8_t Driver;
    const char* Cpg;
    const char* Encoding;
    std::string Message;  // after the table's directory
  };
  const std::string dir = Dir.Path().string() + "/";
  const std::string cpgLine = ", which cannot be converted (--encoding overrides it)";
  const Case cases[] = {
      {0, "GBK", "", dir + "c.cpg names code page GBK" + cpgLine},
      {0x57, "ANSI 936\r\n", "", dir + "c.cpg names code page ANSI 936" + cpgLine},
      {0, "BIG5", "", dir + "c.cpg names code page BIG5" + cpgLine},
      {0, "LDID/152", "", dir + "c.cpg names code page LDID/152" + cpgLine},
      {0x98, nullptr, "", "the language driver byte of " + dir + "c.dbf (0x98) names code page 10006" + cpgLine},
      {0x4D, "", "", "the language driver byte of " + dir + "c.dbf (0x4D) names code page 936" + cpgLine},
      {0x03, "GBK", "klingon", "--encoding klingon names no code page that can be converted"},
      {0x03, nullptr, "936", "--encoding 936 names no code page that can be converted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    std::string bytes = support::DbfBytes(def);
    bytes[29] = static_cast<char>(c.Driver);
    WriteFile(Dir / "c.dbf", bytes);
    std::remove((Dir / "c.cpg").c_str());
    if (c.Cpg != nullptr) WriteFile(Dir / "c.cpg", c.Cpg);
    csv::ExportOptions exportOptions;
    exportOptions.Encoding = c.Encoding;
    const auto out = csv::ExportCsv(Dir / "c.dbf", Dir / "c.csv", exportOptions);
    EXPECT_EQ(out.Status, csv::ExportStatus::RefusedCodePage);
    EXPECT_EQ(out.Message, c.Message);
    EXPECT_FALSE(std::filesystem::exists(Dir / "c.csv"));
    WriteFile(Dir / "in.csv", "NAME\nab\n");
    csv::LoadOptions loadOptions;
    loadOptions.Encoding = c.Encoding;
    const auto in = csv::LoadCsv(Dir / "in.csv", Dir / "c.dbf", loadOptions);
    EXPECT_EQ(in.Status, csv::LoadStatus::Refused);
    EXPECT_EQ(in.Message, c.Message);
    EXPECT_EQ(ReadFile(Dir / "c.dbf"), bytes);
  }
}

// Any number of fields a header can hold, none included: a table without
// fields has an empty header line and an empty line for each record, as
// ogr2ogr writes it.
TEST_F(Csv, EveryFieldCountTheHeaderHolds) {
  DbfDef none;
  none.Records = {{{}, false}, {{}, true}, {{}, false}};
  WriteFile(Dir / "n.dbf", support::DbfBytes(none));
  auto out = csv::ExportCsv(Dir / "n.dbf", Dir / "n.csv", {});
  ASSERT_EQ(out.Status, csv::ExportStatus::Written) << out.Message;
  EXPECT_EQ(out.Written, 2);
  EXPECT_EQ(ReadFile(Dir / "n.csv"), "\n\n\n");

  // As many one-byte fields as a header of 65,535 bytes has room for.
  DbfDef most;
  std::string header, row;
  most.Records.resize(1);
  for (int i = 0; i < xbase::MaxFields; ++i) {
    most.Fields.push_back({"F" + std::to_string(i), 'C', 1});
    most.Records[0].Values.push_back(std::string(1, static_cast<char>('a' + i % 26)));
    header += (i > 0 ? "," : "") + most.Fields.back().Name;
    row += (i > 0 ? "," : "") + most.Records[0].Values.back();
  }
  const std::string bytes = support::DbfBytes(most);
  ASSERT_EQ(support::ReadDbfHeader(bytes).HeaderLength, 32u * (xbase::MaxFields + 1) + 1);
  ASSERT_GT(32u * (xbase::MaxFields + 2) + 1, 65535u);
  WriteFile(Dir / "m.dbf", bytes);
  out = csv::ExportCsv(Dir / "m.dbf", Dir / "m.csv", {});
  ASSERT_EQ(out.Status, csv::ExportStatus::Written) << out.Message;
  EXPECT_EQ(ReadFile(Dir / "m.csv"), header + "\n" + row + "\n");
}

// A header that does not fit its file is refused as a damaged table of its
// kind, whatever the kind, with what is wrong; no CSV file is made. Neither
// is for a table of a kind the export does not read.
TEST_F(Csv, DamagedTablesOfEveryFlavourAreRefusedAsDamaged) {
  DbfDef def;
  def.Fields = {{"NAME", 'C', 4}};
  def.Records = {{{"abcd"}, false}};
  const std::size_t size = support::DbfBytes(def).size();
  struct Case {
    void (*Damage)(DbfDef&);
    std::string Why;
  };
  const Case cases[] = {
      {[](DbfDef& d) { d.Count = 30; }, "it counts 30 records, the file holds 1"},
      {[](DbfDef& d) { d.HeaderLength = 31; }, "its header length (31) is less than its fixed 32 bytes"},
      {[](DbfDef& d) { d.HeaderLength = 60000; },
       "its header length (60000) reaches past the end of the file (" + std::to_string(size) + " bytes)"},
      {[](DbfDef& d) { d.RecordLength = 0; }, "its record length is 0"},
      {[](DbfDef& d) { d.RecordLength = 4; }, "its fields do not fit its record length (4)"},
      {[](DbfDef& d) { d.Fields[0].Length = 0; }, "its fields do not fit its record length (1)"},
      {[](DbfDef& d) {
         d.Count = 1;
         d.Records.clear();
       },
       "it counts 1 record, the file holds 0"},
      {[](DbfDef& d) {
         d.Fields.clear();
         d.Terminator = false;
         d.HeaderLength = 33;
         d.RecordLength = 1;
         d.Trailer = "x";
       },
       "its header holds no field list"},
  };
  const uint8_t versions[] = {0x03, 0x83, 0x04, 0xF5, 0x30};
  for (const uint8_t version : versions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(version) + ": " + c.Why);
      DbfDef damaged = def;
      damaged.Version = version;
      c.Damage(damaged);
      WriteFile(Dir / "c.dbf", support::DbfBytes(damaged));
      const auto out = csv::ExportCsv(Dir / "c.dbf", Dir / "c.csv", {});
      EXPECT_EQ(out.Status, csv::ExportStatus::Refused);
      EXPECT_EQ(out.Message, Dir / "c.dbf" + " is a damaged " + xbase::FlavourName(version) + ": " + c.Why);
      EXPECT_FALSE(std::filesystem::exists(Dir / "c.csv"));
    }
  }
  // Cut inside its first 32 bytes.
  WriteFile(Dir / "c.dbf", support::DbfBytes(def).substr(0, 20));
  EXPECT_EQ(csv::ExportCsv(Dir / "c.dbf", Dir / "c.csv", {}).Message,
            Dir / "c.dbf" + " is a damaged dBASE III table (version 0x03): the file ends inside its header");
  // Another product's table the export does not read is named for its kind.
  DbfDef other = def;
  other.Version = 0x05;
  WriteFile(Dir / "c.dbf", support::DbfBytes(other));
  EXPECT_EQ(csv::ExportCsv(Dir / "c.dbf", Dir / "c.csv", {}).Message,
            Dir / "c.dbf" + " is a dBASE V table (version 0x05), which the CSV export does not read");
  // No table at all is no damaged one.
  WriteFile(Dir / "c.dbf", "plain text, long enough to fill a header of 32 bytes\n");
  EXPECT_EQ(csv::ExportCsv(Dir / "c.dbf", Dir / "c.csv", {}).Status, csv::ExportStatus::OpenError);
}

// Pads with zero bytes to a whole block. resize would also cut, so content must not be longer than
// size.
std::string Block(std::string content, std::size_t size) {
  content.resize(size, '\0');
  return content;
}

TEST_F(Csv, DamagedMemoFilesGiveEmptyValuesAndACount) {
  DbfDef def;
  def.Version = 0x83;
  def.Fields = {{"K", 'C', 2}, {"NOTES", 'M', 10}};
  // Blocks 1 and 2 hold memos; 9 is past the end, "x" is no number.
  def.Records = {
      {{"a", "         1"}}, {{"b", "         9"}}, {{"c", "        x "}}, {{"d", "         2"}}, {{"e", ""}}};
  WriteDbf(Dir / "m.dbf", def);
  WriteFile(Dir / "m.dbt", Block("\x03", 512) + Block("one, two\x1a\x1a", 512) + "last without end mark");
  auto out = csv::ExportCsv(Dir / "m.dbf", Dir / "m.csv", {});
  ASSERT_EQ(out.Status, csv::ExportStatus::Written);
  EXPECT_EQ(out.BadMemos, 2);
  EXPECT_EQ(ReadFile(Dir / "m.csv"), "K,NOTES\na,\"one, two\"\nb,\nc,\nd,last without end mark\ne,\n");

  // FoxPro: a length past the end of the file, block size 64 from the header.
  def.Version = 0xF5;
  def.Records = {{{"a", "         8"}}, {{"b", "         9"}}};
  WriteDbf(Dir / "f.dbf", def);
  std::string fpt = Block(std::string("\0\0\0\x0b\0\0\0\x40", 8), 512);
  fpt += Block(std::string("\0\0\0\x01\0\0\0\x03", 8) + "abc", 64) + std::string("\0\0\0\x01\x7f\0\0\0", 8) + "xy";
  WriteFile(Dir / "f.fpt", fpt);
  out = csv::ExportCsv(Dir / "f.dbf", Dir / "f.csv", {});
  EXPECT_EQ(out.BadMemos, 1);
  EXPECT_EQ(ReadFile(Dir / "f.csv"), "K,NOTES\na,abc\nb,\n");

  // No memo file at all: each memo that is there counts.
  std::remove((Dir / "f.fpt").c_str());
  out = csv::ExportCsv(Dir / "f.dbf", Dir / "f.csv", {});
  EXPECT_TRUE(out.MemoFileMissing);
  EXPECT_EQ(out.BadMemos, 2);
}

TEST_F(Csv, DbaseFourMemosOfTheirOwnBlockSize) {
  DbfDef def;
  def.Version = 0x8B;
  def.Fields = {{"NOTES", 'M', 10}, {"BIN", 'B', 10}};
  std::string header(1024, '\0');
  header[20] = 0x00, header[21] = 0x04;  // 1024-byte blocks
  std::string long_text(1500, 'z');
  long_text[700] = '\n';
  // The memo's block 1 spans two blocks: BIN's block 2 is the next one.
  const std::string mark("\xff\xff\x08\x00", 4);
  WriteFile(Dir / "d4.dbt",
            header + Block(mark + Le(8 + 1500, 4) + long_text, 2048) + mark + Le(8 + 2, 4) + "\x01\x02");
  def.Records = {{{"         1", "         3"}}};
  WriteDbf(Dir / "d4.dbf", def);
  const auto out = csv::ExportCsv(Dir / "d4.dbf", Dir / "d4.csv", {});
  EXPECT_EQ(out.BadMemos, 0);
  EXPECT_EQ(ReadFile(Dir / "d4.csv"), "NOTES,BIN\n\"" + long_text + "\",0102\n");
}

TEST_F(Csv, RowsAsTheReaderTakesThem) {
  struct Case {
    const char* Text;
    std::vector<std::vector<std::string>> Rows;
    csv::RowStatus Last;
  };
  using S = csv::RowStatus;
  const Case cases[] = {
      {"\xef\xbb\xbf"
       "a,b\r\n1,2",
       {{"a", "b"}, {"1", "2"}},
       S::End},
      {"a,\"x\"\"y\r\nz\",\n\n\n\"\"\n", {{"a", "x\"y\r\nz", ""}, {""}}, S::End},
      {"a,\"b\rc\"\r\n", {{"a", "b\rc"}}, S::End},
      // CR alone ends no row: taken as text, a file of such line ends would
      // be one row.
      {"a\rb,c\n", {}, S::LoneCr},
      {"a,b\r1,2\r", {}, S::LoneCr},
      {"\"a\"\rb", {}, S::LoneCr},
      {"a,\"b", {}, S::Unclosed},
      {"a,b\"c\n", {}, S::StrayQuote},
      {"\"a\"b\n", {}, S::StrayQuote},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = Dir / ("r" + std::to_string(n++) + ".csv");
    WriteFile(path, c.Text);
    static csv::CsvReader reader;
    ASSERT_EQ(csv::OpenReader(reader, path), 0);
    std::vector<std::vector<std::string>> rows;
    S s;
    while ((s = csv::ReadRow(reader)) == S::Row) rows.emplace_back(reader.Cells, reader.Cells + reader.Columns);
    csv::CloseReader(reader);
    EXPECT_EQ(rows, c.Rows) << c.Text;
    EXPECT_EQ(s, c.Last) << c.Text;
  }
}

// Rows across the buffer's refills: each of these rows with the byte at
// `last` the last of a buffer, between rows of every length and quoting.
TEST_F(Csv, RowsAcrossTheBuffersRefills) {
  struct Piece {
    const char* Text;
    std::size_t Last;
    std::vector<std::string> Cells;
  };
  std::string many, manyCells;
  std::vector<std::string> manyWant;
  for (int k = 0; k < 60; ++k) {
    many += (k > 0 ? "," : "") + std::to_string(k);
    manyWant.push_back(std::to_string(k));
  }
  many += "\n";
  const Piece pieces[] = {
      {"a,\"b\rc\",d\n", 4, {"a", "b\rc", "d"}},  // a lone CR inside quotes
      {"\"x\"\"y\",z\n", 2, {"x\"y", "z"}},       // a doubled quote's first half
      {"p,q\r\n", 3, {"p", "q"}},                 // CR, then LF
      {"\"m\",n\n", 2, {"m", "n"}},               // a closing quote
      {"hello,world\n", 7, {"hello", "world"}},   // inside a cell
      {"\"u\r\nv\",w\n", 2, {"u\r\nv", "w"}},     // a line end inside quotes
      {"k,l\n", 1, {"k", "l"}},                   // a comma
      {many.c_str(), 70, manyWant},               // a cell of a long row
      {"e,\"f,g\"\"\"\n", 6, {"e", "f,g\""}},     // a quote inside quotes
  };
  std::string text;
  std::vector<std::vector<std::string>> want;
  auto add = [&](const std::string& line, const std::vector<std::string>& cells) {
    text += line;
    want.push_back(cells);
  };
  int i = 0;
  std::size_t bufferEnd = 0;
  for (const Piece& piece : pieces) {
    bufferEnd += csv::ReaderBufferSize;
    const std::size_t start = bufferEnd - 1 - piece.Last;
    // Rows of all kinds, then one of the length that brings the piece there.
    for (; text.size() + 300 < start; ++i) {
      const std::string plain(static_cast<std::size_t>(i * 7 % 97), static_cast<char>('a' + i % 26));
      const std::string inner = std::to_string(i) + (i % 3 == 0 ? "\r\n" : ",");
      add(std::to_string(i) + "," + plain + ",\"q\"\"" + inner + "\"\"\"," + (i % 2 == 0 ? "\r\n" : "\n"),
          {std::to_string(i), plain, "q\"" + inner + "\"", ""});
    }
    const std::string filler(start - text.size() - 3, 'x');
    add("f," + filler + "\n", {"f", filler});
    add(piece.Text, piece.Cells);
  }
  const std::string path = Dir / "refills.csv";
  WriteFile(path, text);
  static csv::CsvReader reader;
  ASSERT_EQ(csv::OpenReader(reader, path), 0);
  std::size_t n = 0;
  csv::RowStatus s;
  while ((s = csv::ReadRow(reader)) == csv::RowStatus::Row) {
    ASSERT_LT(n, want.size());
    const std::vector<std::string> got(reader.Cells, reader.Cells + reader.Columns);
    ASSERT_EQ(got, want[n]) << "row " << n;
    ++n;
  }
  csv::CloseReader(reader);
  EXPECT_EQ(s, csv::RowStatus::End);
  EXPECT_EQ(n, want.size());
}

TEST_F(Csv, RefusedLoadsLeaveTheTargetAsItWas) {
  DbfDef def;
  def.Fields = {{"NAME", 'C', 5}, {"AMOUNT", 'N', 10, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1}};
  def.Records = {{{"old", "      1.00", "20000101", "T"}}};
  struct Case {
    const char* Csv;
    const char* Message;
  };
  const Case cases[] = {
      {"name,amount\nab,1\nabcdef,2\n", "line 3, NAME: abcdef does not fit C(5)"},
      {"name,amount\nx,12345678901\n", "line 2, AMOUNT: 12345678901 does not fit N(10,2)"},
      {"day\n2023-02-30\n", "line 2, DAY: 2023-02-30 is not a date (YYYY-MM-DD or YYYYMMDD)"},
      {"ok\nperhaps\n", "line 2, OK: perhaps is not a logical value (T/F, Y/N, true/false, yes/no, 1/0)"},
      {"name\n\xe2\x82\xac\n", "line 2, NAME: \xe2\x82\xac holds \xe2\x82\xac, which code page 437 lacks"},
      {"name,ok\n\"a\nb\",T\nc\n", "line 4: 1 column where the header has 2"},
      {"name\n\"open\n", "line 2: a quote never closed"},
      {"amount\r1.5\r", "line 1, column 1: a CR without LF; lines ended by CR alone are not taken (LF or CR LF are)"},
      {"name,\n", "column 2 (no name) has no field in T.DBF"},
      {"name\na\x01\n", "line 2, NAME: a\x01 holds the control character 0x01, which a character field does not take"},
      {"name,colour\n", "column colour has no field in T.DBF"},
      {"NAME,name\n", "column name is named twice"},
      {"", "the CSV file has no header row"},
  };
  for (bool zap : {false, true}) {
    for (const Case& c : cases) {
      support::ScopedCurrentDir in(Dir.Path());
      WriteDbf(Dir / "T.DBF", def);
      const std::string before = ReadFile(Dir / "T.DBF");
      WriteFile(Dir / "in.csv", c.Csv);
      csv::LoadOptions options;
      options.Zap = zap;
      const auto out = csv::LoadCsv("in.csv", "T", options);
      EXPECT_EQ(out.Status, csv::LoadStatus::Refused) << c.Csv;
      EXPECT_EQ(out.Message, c.Message) << c.Csv;
      EXPECT_EQ(ReadFile(Dir / "T.DBF"), before) << c.Csv << (zap ? " with ZAP" : "");
    }
  }
}

TEST_F(Csv, LoadFillsMatchedFieldsAndZapEmptiesFirst) {
  support::ScopedCurrentDir in(Dir.Path());
  DbfDef def;
  def.Fields = {{"NAME", 'C', 5}, {"AMOUNT", 'N', 6, 1}};
  def.Records = {{{"old", "   1.0"}}};
  WriteDbf(Dir / "T.DBF", def);
  // The header matches AMOUNT in another case, the empty line is no row, and NAME, having no
  // column, is stored blank.
  WriteFile(Dir / "in.csv", "Amount\r\n2.25\r\n\r\n-7\r\n");
  auto out = csv::LoadCsv("in.csv", "T", {});
  ASSERT_EQ(out.Status, csv::LoadStatus::Loaded) << out.Message;
  EXPECT_EQ(out.Loaded, 2);
  std::string bytes = ReadFile(Dir / "T.DBF");
  // A record has 12 bytes: the deletion flag, 5 and 6. Three of them and the end mark make 37.
  // 2.25 is rounded away from zero to 2.3.
  EXPECT_EQ(bytes.substr(bytes.size() - 37), " old     1.0         2.3        -7.0\x1a");
  csv::LoadOptions zap;
  zap.Zap = true;
  out = csv::LoadCsv("in.csv", "T", zap);
  ASSERT_EQ(out.Status, csv::LoadStatus::Loaded) << out.Message;
  bytes = ReadFile(Dir / "T.DBF");
  // Two, not five: the old record and both rows of the first load are gone.
  EXPECT_EQ(support::ReadDbfHeader(bytes).Count, 2);
  EXPECT_EQ(bytes.substr(bytes.size() - 25), "         2.3        -7.0\x1a");
  // Memo fields refuse the load before anything is read.
  def.Version = 0x83;
  def.Fields.push_back({"NOTES", 'M', 10});
  WriteDbf(Dir / "M.DBF", def);
  // in.csv has already loaded twice, so the refusal can come from the table alone.
  out = csv::LoadCsv("in.csv", "M", {});
  EXPECT_EQ(out.Status, csv::LoadStatus::Refused);
  EXPECT_EQ(out.Message, "M.DBF has memo fields: a CSV file is loaded only into a table without them");
}

// Rows laid in runs across many blocks: every record in its place, the
// progress told at every step with the table's count at that row, and a
// refusal deep in a run leaves the table as it was.
TEST_F(Csv, LoadsInRunsCountAtEveryStep) {
  support::ScopedCurrentDir in(Dir.Path());
  const DbfDef def = support::NumberedTable({{"NAME", 'C', 100}, {"N", 'N', 5}}, 5);
  WriteDbf(Dir / "T.DBF", def);
  const std::string before = ReadFile(Dir / "T.DBF");
  std::string rows = "NAME,N\n";
  for (int i = 1; i <= 3000; ++i) rows += "R" + std::to_string(i) + "," + std::to_string(i) + "\n";
  std::vector<std::pair<int32_t, int32_t>> told;
  csv::LoadOptions options;
  options.ProgressStep = 10;
  options.ProgressContext = &told;
  options.Progress = [](int32_t loaded, int32_t count, void* context) {
    static_cast<std::vector<std::pair<int32_t, int32_t>>*>(context)->emplace_back(loaded, count);
  };
  // A value that does not fit, deep in a block.
  WriteFile(Dir / "bad.csv", rows.substr(0, rows.find("\nR2500,")) + "\nR2500,x\n");
  auto out = csv::LoadCsv("bad.csv", "T", options);
  EXPECT_EQ(out.Status, csv::LoadStatus::Refused);
  EXPECT_EQ(out.Message, "line 2501, N: x is not a number");
  EXPECT_EQ(ReadFile(Dir / "T.DBF"), before);
  told.clear();
  WriteFile(Dir / "in.csv", rows);
  out = csv::LoadCsv("in.csv", "T", options);
  ASSERT_EQ(out.Status, csv::LoadStatus::Loaded) << out.Message;
  EXPECT_EQ(out.Loaded, 3000);
  ASSERT_EQ(told.size(), 300u);
  for (std::size_t k = 0; k < told.size(); ++k) {
    const auto n = static_cast<int32_t>(10 * (k + 1));
    EXPECT_EQ(told[k], std::make_pair(n, 5 + n));
  }
  const std::string bytes = ReadFile(Dir / "T.DBF");
  const support::DbfHeader header = support::ReadDbfHeader(bytes);
  ASSERT_EQ(header.Count, 3005);
  for (int i = 1; i <= 3000; ++i) {
    std::string record = " R" + std::to_string(i);
    record.resize(101, ' ');
    const std::string n = std::to_string(i);
    record += std::string(5 - n.size(), ' ') + n;
    ASSERT_EQ(bytes.substr(header.HeaderLength + (4u + i) * 106u, 106), record) << i;
  }
}

}  // namespace
