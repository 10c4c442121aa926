// kivoapnd started without arguments in an 80 x 25 tmux pane and used as a
// person would: F2 picks the source from the list, the target name is
// typed, F10 runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dbf_writer.h"
#include "support/temp_dir.h"
#include "support/terminal_driver.h"

namespace {

using support::HaveTmux;

std::vector<std::string> Lines(const std::string& text) { return support::SplitLines(text); }

support::DbfDef Table(const std::string& prefix, int n, std::vector<int> deleted = {}) {
  support::DbfDef def;
  def.Fields = {{"NAME", 'C', 12}, {"CITY", 'C', 9}};
  for (int i = 1; i <= n; ++i) def.Records.push_back({{prefix + std::to_string(i), "CITY"}, false});
  for (int i : deleted) def.Records[static_cast<std::size_t>(i - 1)].Deleted = true;
  return def;
}

TEST(AppendInTmux, PickTheSourceTypeTheTargetAndRun) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  support::TempDir dir;
  const support::DbfDef source = Table("SRC", 12, {3});
  const support::DbfDef target = Table("OLD", 4);
  support::WriteDbf(dir / "AAA.DBF", Table("AAA", 2));
  support::WriteDbf(dir / "SRC.DBF", source);
  support::WriteDbf(dir / "OUT.DBF", target);
  const std::string aaa = support::ReadFile(dir / "AAA.DBF");
  const std::string before = support::ReadFile(dir / "SRC.DBF");

  support::ProgramPane pane(dir, "tmux-256color", "'" + support::Program("kivoapnd") + "'");
  ASSERT_TRUE(pane.Shows("Input (dBASE) file:")) << pane.Capture();
  // The source field is being edited: its help lines and the F2 hint.
  ASSERT_TRUE(pane.Shows("file's contents will be copied to the output")) << pane.Capture();
  EXPECT_TRUE(pane.RowIs(25, " F1: Program Help      F2: Directory                 F10: Continue   Esc: Abort"))
      << pane.Capture();

  pane.Keys("F2");
  ASSERT_TRUE(pane.Shows("Please enter filespec for search.")) << pane.Capture();
  EXPECT_TRUE(pane.Shows("*.DBF")) << pane.Capture();
  pane.Keys("Enter");
  ASSERT_TRUE(pane.Shows("Enter or F10: Select; Esc: Forget It")) << pane.Capture();
  // Sorted by name, five columns from column 9 of row 9.
  EXPECT_TRUE(pane.RowHas(9, "│ AAA.DBF      OUT.DBF      SRC.DBF                      ")) << pane.Capture();
  pane.Keys("Right Right Enter");
  ASSERT_TRUE(pane.Shows("Input (dBASE) file: SRC.DBF")) << pane.Capture();

  pane.Keys("Tab");
  ASSERT_TRUE(pane.Shows("file will receive the records from the input")) << pane.Capture();
  pane.Keys("o u t");
  ASSERT_TRUE(pane.Shows("Output (dBASE) file: OUT ")) << pane.Capture();
  pane.Keys("F10");

  ASSERT_EQ(pane.ExitCode(), "0") << pane.Capture();
  const std::vector<std::string> screen = Lines(pane.Capture());
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[10], "     │               Records read:         12                          │");
  EXPECT_EQ(screen[11], "     │            Records written:         11                          │");
  EXPECT_EQ(screen[12], "     │     Records in output file:         15                          │");
  EXPECT_EQ(screen[14].rfind("     └──", 0), 0u) << screen[14];
  // The help lines were cleared as the field was left; the run's last line
  // feed leaves the cursor, visible, at column 1 of row 16, where the
  // shell's prompt comes.
  EXPECT_EQ(screen[15], "PROMPT");
  EXPECT_EQ(screen[24], " F1: Program Help                                    F10: Continue   Esc: Abort");
  EXPECT_EQ(pane.Cursor(), "1 6,15\n");

  support::DbfDef want = target;
  for (const auto& r : source.Records)
    if (!r.Deleted) want.Records.push_back(r);
  const std::string got = support::ReadFile(dir / "OUT.DBF");
  const support::DbfHeader header = support::ReadDbfHeader(got);
  EXPECT_EQ(header.Count, 15);
  // Everything after the date is as an append of the 11 active records leaves it.
  const std::string expected = support::DbfBytes(want);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_EQ(got.substr(4), expected.substr(4));
  EXPECT_EQ(support::ReadFile(dir / "SRC.DBF"), before);
  EXPECT_EQ(support::ReadFile(dir / "AAA.DBF"), aaa);
}

}  // namespace
