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
  def.fields = {{"NAME", 'C', 12}, {"AMOUNT", 'N', 10, 2}, {"DAY", 'D', 8}, {"PAID", 'L', 1}};
  def.records = {{{"Zo\x89 Weber", "   1234.50", "20240229", "T"}, false},
                 {{"GONE", "      1.00", "20240101", "F"}, true},
                 {{"Ann, \"the\"", "     -7.25", "", "?"}, false}};
  return def;
}

TEST(CsvOptions, ExportAndLoadRoundTrip) {
  support::TempDir dir;
  support::WriteDbf(dir / "T.DBF", Table());
  auto out = RunIn(dir.path(), "kivosdf", {"-q", "--csv", "T", "t.csv"});
  ASSERT_EQ(out.status, 0) << out.err;
  // Code page 437 turned to UTF-8; quoted only where a value needs it.
  EXPECT_EQ(support::ReadFile(dir / "t.csv"),
            "NAME,AMOUNT,DAY,PAID\nZo\u00eb Weber,1234.50,2024-02-29,T\n\"Ann, \"\"the\"\"\",-7.25,,\n");
  // Loaded back into the table after emptying it: the active records again.
  auto in = RunIn(dir.path(), "kivoload", {"--csv", "t.csv", "T", "zap"});
  ASSERT_EQ(in.status, 0) << in.out << in.err;
  auto again = RunIn(dir.path(), "kivosdf", {"-q", "--csv", "--encoding=437", "T", "/dev/stdout"});
  EXPECT_EQ(again.out, support::ReadFile(dir / "t.csv"));
  EXPECT_EQ(support::ReadDbfHeader(support::ReadFile(dir / "T.DBF")).count, 2);
}

TEST(CsvOptions, RefusedLoadsLeaveTheTableAsItWas) {
  struct Case {
    std::string csv;
    std::vector<std::string> extra;  // after the two names
    std::string err;
  };
  const Case cases[] = {
      {"NAME,AMOUNT\nA,1\nB,12345678901\n", {}, "kivoload: *** line 3, AMOUNT: 12345678901 does not fit N(10,2)\n"},
      {"NAME,AMOUNT\nA,1\nB,12345678901\n", {"zap"}, "kivoload: *** line 3, AMOUNT: 12345678901 does not fit N(10,2)\n"},
      {"NAME,COLOUR\nA,red\n", {}, ""},
      {"NAME,DAY\nA,2024-02-30\n", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    support::TempDir dir;
    support::WriteDbf(dir / "T.DBF", Table());
    const std::string before = support::ReadFile(dir / "T.DBF");
    support::WriteFile(dir / "in.csv", c.csv);
    std::vector<std::string> args{"-q", "--csv", "in.csv", "T"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = RunIn(dir.path(), "kivoload", args);
    EXPECT_EQ(r.status, 65) << r.err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.err.rfind("kivoload: *** ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), before);
  }
}

TEST(CsvOptions, OptionsThatGoWithCsvAndTheCommaForm) {
  support::TempDir dir;
  support::WriteDbf(dir / "T.DBF", Table());
  support::WriteFile(dir / "in.csv", "NAME\nA\n");
  const std::string before = support::ReadFile(dir / "T.DBF");
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int status;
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
    SCOPED_TRACE(c.program + " " + c.args[0]);
    auto r = RunIn(dir.path(), c.program, c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), before);
  }
}

}  // namespace
