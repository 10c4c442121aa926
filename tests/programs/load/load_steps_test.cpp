// The loading loop driven a line at a time in this process, to watch the
// counters change while it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/frame.h"
#include "load/description.h"
#include "load/load.h"
#include "platform/dos/runtime.h"
#include "platform/pc/screen_memory.h"
#include "support/dbf_writer.h"
#include "support/screen_harness.h"
#include "support/temp_dir.h"
#include "table/table.h"
#include "text/strings.h"

namespace {

// The run the tests stand in for, with its job.
load::LoadJob g_job;
frame::RunContext g_run = [] {
  frame::RunContext run;
  run.Job = &g_job;
  return run;
}();

std::string Shown(int row, int col) {
  return text::Trim(support::ScreenBytesOfRow(row).substr(static_cast<std::size_t>(col - 1), 10)).str();
}

std::string Display() {
  const frame::CounterDescription& c = load::Description.Counters;
  return Shown(c.Row, c.Col) + "/" + Shown(c.Row + 1, c.Col);
}

// The display changes as the target is accepted, at every tenth line and at
// the end.
// 25 lines for a table of 100 records, named in the form; the target
// checked as the form checks it.
void PrepareRun(const support::TempDir& dir) {
  support::WriteDbf(dir / "T.DBF", support::NumberedTable({{"NAME", 'C', 8}}, 100));
  std::string sdf;
  for (int i = 1; i <= 25; ++i) sdf += "L" + std::to_string(i) + "\r\n";
  support::WriteFile(dir / "IN.TXT", sdf);
  support::InitScreen(platform::Machine::VgaColor);
  g_job.Loaded = 0;
  g_run.Form[0].Value = (dir / "IN.TXT").c_str();
  g_run.Form[1].Value = (dir / "T").c_str();
  g_run.Form[2].Value = "";
  ASSERT_TRUE(load::TargetCheck(g_run, g_job, g_run.Form[1].Value.view()));
}

TEST(LoadSteps, CountersDuringTheRun) {
  support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(PrepareRun(dir));
  std::vector<std::string> seen = {Display()};
  load::StartLoad(g_run, g_job);
  while (load::LoadOne(g_run, g_job))
    if (Display() != seen.back()) seen.push_back(Display());
  load::FinishLoad(g_run, g_job);
  if (Display() != seen.back()) seen.push_back(Display());
  EXPECT_EQ(seen, (std::vector<std::string>{"0/100", "10/110", "20/120", "25/125"}));
  EXPECT_FALSE(g_job.TargetOpen);
  EXPECT_EQ(support::ReadDbfHeader(support::ReadFile(dir / "T.DBF")).Count, 125);
}

// The displays the whole run leaves on the screen, one for each change of
// screen memory (the second count is redrawn just after the first).
std::vector<std::string> g_displays;

void NoteDisplay() {
  platform::TakeVideoChanged();
  const std::string now = Display();
  if (g_displays.empty() || g_displays.back() != now) g_displays.push_back(now);
}

// The whole run as the program takes it, most lines laid in runs of their
// own: the counters still move at every tenth line, with the count the
// table has at that line.
TEST(LoadSteps, TheWholeRunShowsEveryTenthLine) {
  support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(PrepareRun(dir));
  g_displays = {Display()};
  platform::TakeVideoChanged();
  platform::SetVideoChangeNotify(NoteDisplay);
  load::LoadRun(g_run);
  platform::SetVideoChangeNotify(nullptr);
  EXPECT_EQ(g_displays,
            (std::vector<std::string>{"0/100", "10/100", "10/110", "20/110", "20/120", "25/120", "25/125"}));
  const std::string bytes = support::ReadFile(dir / "T.DBF");
  EXPECT_EQ(support::ReadDbfHeader(bytes).Count, 125);
  // Every line in its record, the last one too.
  EXPECT_NE(bytes.find(" L25     "), std::string::npos);
  EXPECT_NE(bytes.find(" L1      "), std::string::npos);
}

// Checking another target closes the one taken before; a refused name leaves
// no table open.
TEST(LoadSteps, EachCheckClosesThePreviousTarget) {
  support::TempDir dir;
  support::WriteDbf(dir / "A.DBF", support::NumberedTable({{"NAME", 'C', 8}}, 3));
  support::WriteDbf(dir / "B.DBF", support::NumberedTable({{"NAME", 'C', 8}}, 12));
  support::WriteFile(dir / "C.TXT", "text");
  support::InitScreen(platform::Machine::VgaColor);
  g_job.Loaded = 0;

  ASSERT_TRUE(load::TargetCheck(g_run, g_job, dir / "A"));
  EXPECT_EQ(Display(), "0/3");
  ASSERT_TRUE(load::TargetCheck(g_run, g_job, dir / "B.DBF"));
  EXPECT_EQ(g_job.Target.RecordCount, 12);
  EXPECT_EQ(Display(), "0/12");
  EXPECT_FALSE(load::TargetCheck(g_run, g_job, dir / "C.TXT"));
  EXPECT_FALSE(g_job.TargetOpen);
  EXPECT_EQ(support::ScreenLine(25).substr(0, 28), "*** Not a dBASE III file ***");
}

// From the command line the refused target leaves its field empty with the
// message on the message line, and there is no batch run.
TEST(LoadSteps, RefusedCommandLineTarget) {
  support::InitScreen(platform::Machine::VgaColor);
  // Not there at all: refused like a file that is not a table.
  std::string tail = "IN.TXT,NO-SUCH-TABLE,Y";
  static char program[] = "kivoload";
  char* argv[] = {program, tail.data()};
  platform::InitRuntime(2, argv);
  frame::FillForm(g_run, load::Description);
  frame::TakeParams(g_run, load::Description);
  EXPECT_EQ(g_run.Form[0].Value.str(), "IN.TXT");
  EXPECT_EQ(g_run.Form[1].Value.str(), "");
  EXPECT_FALSE(g_run.BatchMode);
  EXPECT_FALSE(g_job.TargetOpen);
  EXPECT_EQ(support::ScreenLine(25).substr(0, 28), "*** Not a dBASE III file ***");
}

}  // namespace
