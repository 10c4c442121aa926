// The CSV options of the Unix-style line through the programs: kivosdf --csv
// and kivoload --csv round trip a table, a refused load leaves the table as
// it was (exit code 65, one line naming the line, the field and the value),
// and the options that go with --csv are refused without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "programs/suite/run.h"
#include "support/dbf_writer.h"
#include "support/temp_dir.h"

namespace {

using suitetest::RunIn;

support::DbfDef Table() {
  support::DbfDef def;
  def.Fields = {{"NAME", 'C', 12}, {"AMOUNT", 'N', 10, 2}, {"DAY", 'D', 8}, {"PAID", 'L', 1}};
  def.Records = {{{"Zo\x89 Weber", "   1234.50", "20240229", "T"}, false},
                 {{"GONE", "      1.00", "20240101", "F"}, true},
                 {{"Ann, \"the\"", "     -7.25", "", "?"}, false}};
  return def;
}

TEST(CsvOptions, ExportAndLoadRoundTrip) {
  support::TempDir dir;
  support::WriteDbf(dir / "T.DBF", Table());
  auto out = RunIn(dir.Path(), "kivosdf", {"-q", "--csv", "T", "t.csv"});
  ASSERT_EQ(out.Status, 0) << out.Err;
  // Code page 437 turned to UTF-8; quoted only where a value needs it.
  EXPECT_EQ(support::ReadFile(dir / "t.csv"),
            "NAME,AMOUNT,DAY,PAID\nZo\u00eb Weber,1234.50,2024-02-29,T\n\"Ann, \"\"the\"\"\",-7.25,,\n");
  // Loaded back into the table after emptying it: the active records again.
  auto in = RunIn(dir.Path(), "kivoload", {"--csv", "t.csv", "T", "zap"});
  ASSERT_EQ(in.Status, 0) << in.Out << in.Err;
  auto again = RunIn(dir.Path(), "kivosdf", {"-q", "--csv", "--encoding=437", "T", "/dev/stdout"});
  EXPECT_EQ(again.Out, support::ReadFile(dir / "t.csv"));
  EXPECT_EQ(support::ReadDbfHeader(support::ReadFile(dir / "T.DBF")).Count, 2);
}

TEST(CsvOptions, RefusedLoadsLeaveTheTableAsItWas) {
  struct Case {
    std::string Csv;
    std::vector<std::string> Extra;  // after the two names
    std::string Err;
  };
  const Case cases[] = {
      {"NAME,AMOUNT\nA,1\nB,12345678901\n", {}, "kivoload: *** line 3, AMOUNT: 12345678901 does not fit N(10,2)\n"},
      {"NAME,AMOUNT\nA,1\nB,12345678901\n", {"zap"}, "kivoload: *** line 3, AMOUNT: 12345678901 does not fit N(10,2)\n"},
      {"NAME,COLOUR\nA,red\n", {}, ""},
      {"NAME,DAY\nA,2024-02-30\n", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Csv);
    support::TempDir dir;
    support::WriteDbf(dir / "T.DBF", Table());
    const std::string before = support::ReadFile(dir / "T.DBF");
    support::WriteFile(dir / "in.csv", c.Csv);
    std::vector<std::string> args{"-q", "--csv", "in.csv", "T"};
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    auto r = RunIn(dir.Path(), "kivoload", args);
    EXPECT_EQ(r.Status, 65) << r.Err;
    if (!c.Err.empty()) {
      EXPECT_EQ(r.Err, c.Err);
    }
    EXPECT_EQ(r.Err.rfind("kivoload: *** ", 0), 0u) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), before);
  }
}

TEST(CsvOptions, OptionsThatGoWithCsvAndTheCommaForm) {
  support::TempDir dir;
  support::WriteDbf(dir / "T.DBF", Table());
  support::WriteFile(dir / "in.csv", "NAME\nA\n");
  const std::string before = support::ReadFile(dir / "T.DBF");
  struct Case {
    std::string Program;
    std::vector<std::string> Args;
    int Status;
  };
  const Case cases[] = {
      {"kivosdf", {"--encoding", "1252", "T", "out.txt"}, 64},
      {"kivosdf", {"--strict", "T", "out.txt"}, 64},
      {"kivoload", {"--encoding=1252", "in.csv", "T"}, 64},
      {"kivosdf", {"--csv", "--encoding", "NO-SUCH-PAGE", "T", "out.csv"}, 1},
      // APPEND adds SDF lines; a CSV file is written whole.
      {"kivosdf", {"--csv", "T", "out.csv", "y"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Program + " " + c.Args[0]);
    auto r = RunIn(dir.Path(), c.Program, c.Args);
    EXPECT_EQ(r.Status, c.Status) << r.Out << r.Err;
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), before);
  }
}

}  // namespace
