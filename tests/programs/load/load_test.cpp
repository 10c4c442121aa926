// kivoload run as a program on fixture tables and SDF files.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "support/dbf_writer.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using programtest::ChangedBytes;
using programtest::Counter;
using support::DbfDef;
using support::DbfFieldDef;
using support::DbfRecordDef;

const std::vector<DbfFieldDef> Fields = {{"NAME", 'C', 12}, {"AMOUNT", 'N', 7, 2}, {"PAID", 'L', 1}};

support::CommandResult LoadRun(const support::TempDir& dir, const std::string& args, const std::string& keys = "",
                               const std::string& env = "") {
  return programtest::RunProgram(dir, "kivoload", args, keys, env);
}

std::string Counters(const std::string& screen) {
  return Counter(screen, "Records read:") + " " + Counter(screen, "Records in dBASE\u00a0file:");
}

// The record a line becomes: its characters over the data bytes, field by
// field, cut at the record's end, blanks after a short line.
DbfRecordDef RecordOf(const std::vector<DbfFieldDef>& fields, const std::string& line) {
  DbfRecordDef r;
  std::size_t at = 0;
  for (const auto& f : fields) {
    r.Values.push_back(at < line.size() ? line.substr(at, f.Length) : "");
    at += f.Length;
  }
  return r;
}

DbfDef Loaded(DbfDef def, const std::vector<std::string>& lines, bool zap) {
  if (zap) def.Records.clear();
  for (const auto& l : lines) def.Records.push_back(RecordOf(def.Fields, l));
  return def;
}

TEST(Load, LinesBecomeRecords) {
  const std::string cr = "\r", crlf = "\r\n", eof = "\x1a";
  struct Case {
    const char* Name;
    std::string Sdf;
    std::vector<std::string> Lines;
  };
  const std::string exact = "SMITH       0012.50T";
  const Case cases[] = {
      {"exact, short and empty lines", exact + crlf + "JONES" + crlf + crlf + "X" + crlf, {exact, "JONES", "", "X"}},
      {"a longer line is cut", exact + "TRAILING TEXT" + crlf + "NEXT" + crlf, {exact, "NEXT"}},
      {"lines one and two characters short",
       exact + crlf + exact.substr(0, 19) + crlf + exact.substr(0, 18) + crlf,
       {exact, exact.substr(0, 19), exact.substr(0, 18)}},
      {"no final line end", "ONE" + crlf + "TWO", {"ONE", "TWO"}},
      {"end-of-file byte after the last line", "ONE" + crlf + eof, {"ONE"}},
      {"end-of-file byte inside a line", "ONE" + crlf + "TW" + eof + "O" + crlf, {"ONE", "TW"}},
      {"CR alone ends a line, LF alone does not", "A" + cr + "B\nC" + crlf, {"A", "B\nC"}},
      // A file with no CR at all (written on Unix): LF ends its lines.
      {"LF-only lines", exact + "\nJONES\n\nX\n", {exact, "JONES", "", "X"}},
      {"LF-only, no final line end", "ONE\nTWO", {"ONE", "TWO"}},
      {"LF-only, end-of-file byte", "ONE\nTWO\n" + eof, {"ONE", "TWO"}},
      {"mixed: CR LF first, a lone LF later is data", "ONE" + crlf + "T\nWO" + crlf, {"ONE", "T\nWO"}},
      {"field types are not looked at", "abcdefghijklXYZ.?!?Q" + crlf, {"abcdefghijklXYZ.?!?Q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    support::TempDir dir;
    DbfDef table = support::NumberedTable(Fields, 3);
    support::WriteDbf(dir / "CUST.DBF", table);
    support::WriteFile(dir / "IN.TXT", c.Sdf);
    auto r = LoadRun(dir, "IN.TXT,CUST");
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(support::ReadFile(dir / "CUST.DBF"), ChangedBytes(Loaded(table, c.Lines, false)));
    EXPECT_EQ(Counters(r.Out), std::to_string(c.Lines.size()) + " " + std::to_string(3 + c.Lines.size()));
    EXPECT_EQ(support::ReadFile(dir / "IN.TXT"), c.Sdf) << "the SDF file is only read";
  }
}

// A line longer than a text line can hold keeps its first 4096 characters;
// the lines after it are read as usual. Record lengths of 1 and over 4096.
TEST(Load, RecordLengthsAtTheLimits) {
  std::vector<DbfFieldDef> wide;
  for (int i = 0; i < 18; ++i) wide.push_back({"F" + std::to_string(i), 'C', 255});  // 4590 data bytes
  std::string huge;
  for (int i = 0; i < 5000; ++i) huge += static_cast<char>('A' + i % 26);
  struct Case {
    const char* Name;
    std::vector<DbfFieldDef> Fields;
    std::vector<std::string> Lines;
    std::vector<std::string> Stored;
  };
  const Case cases[] = {
      {"flag byte only", {}, {"", "ANYTHING", ""}, {"", "", ""}},
      // Over 4096 characters a line is still taken up to the record's data,
      // and the rest of a longer one passed over.
      {"wider than a text line",
       wide,
       {huge, "AFTER", huge.substr(0, 4096)},
       {huge.substr(0, 4590), "AFTER", huge.substr(0, 4096)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    support::TempDir dir;
    DbfDef table;
    table.Fields = c.Fields;
    table.Records = {RecordOf(c.Fields, "OLD")};
    if (c.Fields.empty()) table.RecordLength = 1;
    support::WriteDbf(dir / "T.DBF", table);
    std::string sdf;
    for (const auto& l : c.Lines) sdf += l + "\r\n";
    support::WriteFile(dir / "IN.TXT", sdf);
    auto r = LoadRun(dir, "IN.TXT,T");
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), ChangedBytes(Loaded(table, c.Stored, false)));
  }
}

// Only a first character "Y" or "T" empties the table first; the form turns
// a typed y to upper case, a positional value keeps its case.
TEST(Load, ZapOption) {
  struct Case {
    const char* Args;
    const char* Env;
    bool Zap;
  };
  const Case cases[] = {
      {"IN.TXT,T,Y", "", true},    {"IN.TXT,T,YES", "", true},  {"IN.TXT,T,T", "", true},
      {"IN.TXT,T,TRUE", "", true}, {"IN.TXT,T", "ZAP=Y", true}, {"IN.TXT,T,N", "", false},
      {"IN.TXT,T,", "", false},    {"IN.TXT,T,y", "", false},   {"IN.TXT,T", "", false},
  };
  DbfDef table = support::NumberedTable(Fields, 40);
  const std::vector<std::string> lines = {"FIRST", "SECOND"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Args) + " " + c.Env);
    support::TempDir dir;
    support::WriteDbf(dir / "T.DBF", table);
    support::WriteFile(dir / "IN.TXT", "FIRST\r\nSECOND\r\n");
    auto r = LoadRun(dir, c.Args, "", c.Env);
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), ChangedBytes(Loaded(table, lines, c.Zap)));
    EXPECT_EQ(Counters(r.Out), c.Zap ? "2 2" : "2 42");
  }
}

// A Unix text file over several blocks with ZAP: the table holds one record
// per line, not one record of everything. Its first block decides: a CR
// that turns up later is data, as a lone LF is in a CR LF file.
TEST(Load, UnixTextFileOverSeveralBlocksWithZap) {
  support::TempDir dir;
  DbfDef table = support::NumberedTable(Fields, 30);
  support::WriteDbf(dir / "T.DBF", table);
  std::string sdf;
  std::vector<std::string> lines;
  for (int i = 0; i < 4000; ++i) {  // 39 KB: the CR at the end is past the first block
    lines.push_back("LINE " + std::to_string(i));
    sdf += lines.back() + "\n";
  }
  sdf += "LAST\r\n";
  lines.push_back("LAST\r");
  support::WriteFile(dir / "IN.TXT", sdf);
  auto r = LoadRun(dir, "IN.TXT,T,Y");
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_EQ(Counters(r.Out), "4,001 4,001");
  EXPECT_TRUE(support::ReadFile(dir / "T.DBF") == ChangedBytes(Loaded(table, lines, true)));
}

// An empty SDF file appends nothing: the table is left as it was, unless it
// was zapped.
TEST(Load, EmptySdfFile) {
  DbfDef table = support::NumberedTable(Fields, 100);
  for (bool zap : {false, true}) {
    SCOPED_TRACE(zap ? "zapped" : "not zapped");
    support::TempDir dir;
    support::WriteDbf(dir / "T.DBF", table);
    support::WriteFile(dir / "IN.TXT", "");
    const std::string before = support::ReadFile(dir / "T.DBF");
    auto r = LoadRun(dir, zap ? "IN.TXT,T,Y" : "IN.TXT,T");
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    if (zap)
      EXPECT_EQ(support::ReadFile(dir / "T.DBF"), ChangedBytes(Loaded(table, {}, true)));
    else
      EXPECT_EQ(support::ReadFile(dir / "T.DBF"), before);
    EXPECT_EQ(Counters(r.Out), zap ? "0 0" : "0 100");
  }
}

TEST(Load, TwentyFiveLinesIntoAHundredRecords) {
  support::TempDir dir;
  DbfDef table = support::NumberedTable(Fields, 100);
  support::WriteDbf(dir / "T.DBF", table);
  std::string sdf;
  std::vector<std::string> lines;
  for (int i = 1; i <= 25; ++i) {
    lines.push_back("LINE " + std::to_string(i));
    sdf += lines.back() + "\r\n";
  }
  support::WriteFile(dir / "IN.TXT", sdf);
  auto r = LoadRun(dir, "IN.TXT,T");
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_EQ(Counters(r.Out), "25 125");
  EXPECT_EQ(support::ReadFile(dir / "T.DBF"), ChangedBytes(Loaded(table, lines, false)));
}

// The SDF file is opened before the table is zapped: a missing one ends the
// run with the run-time error and the table keeps its records.
// The report names the file as the user spelt it (a name in UTF-8 too).
TEST(Load, MissingSdfFileLeavesTheTableAlone) {
  for (const char* args : {"NOPE.TXT,T,Y", "NOPE.TXT,T", "NOPÉ.TXT,T"}) {
    SCOPED_TRACE(args);
    support::TempDir dir;
    support::WriteDbf(dir / "T.DBF", support::NumberedTable(Fields, 7));
    const std::string before = support::ReadFile(dir / "T.DBF");
    auto r = LoadRun(dir, args);
    EXPECT_EQ(r.Status, 2) << r.Out << r.Err;
    const std::string name = std::string(args).substr(0, std::string(args).find(','));
    EXPECT_NE(r.Err.find("Runtime error 2 at open " + name + " (file not found).\n"), std::string::npos)
        << r.Out << r.Err;
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), before);
  }
}

// A target that cannot be opened as a table is refused as it is taken and
// the run goes to the form, where the piped keys run out; nothing is changed.
TEST(Load, TargetThatIsNotATableEndsAScriptRun) {
  // A script that names its files gets the refusal and exit code 1, as the
  // other programs refuse a table they cannot open; no form waits for keys.
  // Standard error adds what the number means.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"IN.TXT,NOTES.TXT,Y", "*** Unable to open NOTES.TXT due to DOS error 103", " (not a dBASE III table)"},
      {"IN.TXT,NOPE,Y", "*** Unable to open NOPE.DBF due to DOS error 2", " (file not found)"},
      {"IN.TXT,IN.TXT", "*** Unable to open IN.TXT due to DOS error 103", " (not a dBASE III table)"},
  };
  for (const auto& [args, line, words] : cases) {
    SCOPED_TRACE(args);
    support::TempDir dir;
    support::WriteFile(dir / "IN.TXT", "LINE\r\n");
    support::WriteFile(dir / "NOTES.TXT", "not a table");
    auto r = LoadRun(dir, args);
    EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
    EXPECT_EQ(r.Err, std::string("kivoload: ") + line + words + ".\n");
    EXPECT_NE(r.Out.find(std::string(line) + "."), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("Not a dBASE III file"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Input (SDF) file: IN.TXT"), std::string::npos) << r.Out;
    EXPECT_EQ(support::ReadFile(dir / "NOTES.TXT"), "not a table");
    EXPECT_EQ(support::ReadFile(dir / "IN.TXT"), "LINE\r\n");
  }
}

// The refused target's field is empty in the form (here asked for with
// BATCH=FALSE); the name typed there is checked again, opened, and loaded
// into.
TEST(Load, TargetTypedInTheFormAfterARefusal) {
  support::TempDir dir;
  DbfDef table = support::NumberedTable(Fields, 5);
  support::WriteDbf(dir / "T.DBF", table);
  support::WriteFile(dir / "NOTES.TXT", "not a table");
  support::WriteFile(dir / "IN.TXT", "NEW ONE\r\nNEW TWO\r\n");
  const std::string f10 = "\x1b[21~";
  // The form starts in field 1; Tab leads to the empty target field.
  auto r = LoadRun(dir, "IN.TXT,NOTES.TXT,Y,FALSE", "\tt" + f10);
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_EQ(support::ReadFile(dir / "T.DBF"), ChangedBytes(Loaded(table, {"NEW ONE", "NEW TWO"}, true)));
  EXPECT_EQ(Counters(r.Out), "2 2");
}

// A table named as its own SDF file would read back what it appends.
TEST(Load, TableAsItsOwnSdfFileIsRefused) {
  support::TempDir dir;
  support::WriteDbf(dir / "T.DBF", support::NumberedTable(Fields, 5));
  const std::string before = support::ReadFile(dir / "T.DBF");
  for (const char* args : {"T.DBF,T", "t.dbf,./T.DBF,Y"}) {
    SCOPED_TRACE(args);
    auto r = LoadRun(dir, args);
    EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("*** Input and output are the same file"), std::string::npos) << r.Out;
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), before);
  }
}

// A table made by another DBF library takes the lines, and that library
// reads them back field by field.
TEST(Load, PeerLibraryReadsTheLoadedRecords) {
  support::TempDir dir;
  DBFHandle h = DBFCreate((dir / "PEER.DBF").c_str());
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(DBFAddField(h, "NAME", FTString, 10, 0), 0);
  ASSERT_EQ(DBFAddField(h, "QTY", FTInteger, 5, 0), 1);
  DBFWriteStringAttribute(h, 0, 0, "EXISTING");
  DBFWriteIntegerAttribute(h, 0, 1, 7);
  DBFClose(h);
  support::WriteFile(dir / "IN.TXT", "ALPHA        42\r\nBETA      12345\r\n");
  auto r = LoadRun(dir, "IN.TXT,PEER");
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;

  h = DBFOpen((dir / "PEER.DBF").c_str(), "rb");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(DBFGetRecordCount(h), 3);
  EXPECT_STREQ(DBFReadStringAttribute(h, 0, 0), "EXISTING");
  EXPECT_STREQ(DBFReadStringAttribute(h, 1, 0), "ALPHA");
  EXPECT_EQ(DBFReadIntegerAttribute(h, 1, 1), 42);
  EXPECT_STREQ(DBFReadStringAttribute(h, 2, 0), "BETA");
  EXPECT_EQ(DBFReadIntegerAttribute(h, 2, 1), 12345);
  EXPECT_FALSE(DBFIsRecordDeleted(h, 2));
  DBFClose(h);
}

// A table of 20 fields C(254) as another DBF library makes it (5081-byte
// records), every field of every record different, goes out through
// kivosdf and back through kivoload into an emptied copy of itself: the
// records come back byte for byte, the last fields included.
TEST(Load, LongRecordsMakeTheRoundTripWhole) {
  if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-dbf (the Debian package) is not installed for /usr/bin/python3";
  support::TempDir dir;
  const char* script =
      "import dbf\n"
      "t = dbf.Table(\"WIDE.dbf\", \"; \".join(\"F%d C(254)\" % i for i in range(1, 21)), dbf_type=\"db3\")\n"
      "t.open(dbf.READ_WRITE)\n"
      "for r in range(4):\n"
      "    t.append(tuple((\"<R%dF%d \" % (r, f) + chr(65 + (7 * r + f) % 26) * 260)[:250] + \"F%d>\" % f\n"
      "                   for f in range(1, 21)))\n"
      "t.close()\n";
  support::WriteFile(dir / "make.py", script);
  auto made = support::RunCommand("cd '" + dir.Path().string() + "' && /usr/bin/python3 -W ignore make.py");
  ASSERT_EQ(made.Status, 0) << made.Out << made.Err;
  const std::string wide = support::ReadFile(dir / "WIDE.dbf");
  const support::DbfHeader h = support::ReadDbfHeader(wide);
  ASSERT_EQ(h.RecordLength, 5081);
  ASSERT_EQ(h.Count, 4);
  support::WriteFile(dir / "COPY.DBF", wide);

  auto r = programtest::RunProgram(dir, "kivosdf", "WIDE,OUT.TXT");
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  r = LoadRun(dir, "OUT.TXT,COPY,Y");
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  const std::string copy = support::ReadFile(dir / "COPY.DBF");
  EXPECT_EQ(support::ReadDbfHeader(copy).Count, 4);
  const std::size_t records = std::size_t{h.HeaderLength}, length = std::size_t{4} * h.RecordLength;
  ASSERT_GE(copy.size(), records + length);
  EXPECT_TRUE(copy.compare(records, length, wide, records, length) == 0) << "the records differ";
}

}  // namespace
