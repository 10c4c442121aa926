// The record counters' refresh rule, format and attribute, and the
// parameters taken from the command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "append/description.h"
#include "frame/frame.h"
#include "load/description.h"
#include "pack/description.h"
#include "platform/dos/runtime.h"
#include "support/screen_harness.h"
#include "text/picture.h"

namespace {

// The run the tests stand in for.
frame::RunContext g_run;

// The refresh steps of the programs: every tenth record (0 included), and
// kivoPACK's every hundredth (0 not).
const frame::CounterDescription& Tenth = append::Description.Counters;
const frame::CounterDescription& Hundredth = pack::Description.Counters;

class Counters : public testing::Test {
 protected:
  void SetUp() override {
    support::InitScreen(platform::Machine::VgaColor);
    g_run.CounterAttr = 1;
  }
  static std::string At(int row, int col) { return support::ScreenBytesOfRow(row).substr(col - 1, 10); }
};

TEST_F(Counters, RefreshOnlyAtTheFirstCountsRoundNumbers) {
  struct Case {
    const frame::CounterDescription& Counters;
    int32_t First;
    bool Final;
    bool Shown;
  };
  const Case cases[] = {
      {Tenth, 0, false, true},        {Tenth, 20, false, true},      {Tenth, 25, false, false},
      {Tenth, 25, true, true},        {Tenth, 101, false, false},    {Tenth, 1230, false, true},
      {Hundredth, 0, false, false},   {Hundredth, 0, true, true},    {Hundredth, 10, false, false},
      {Hundredth, 250, false, false}, {Hundredth, 200, false, true}, {Hundredth, 99, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.Counters.RefreshStep << " " << c.First << " " << c.Final);
    support::InitScreen(platform::Machine::VgaColor);
    frame::ShowCounters(g_run, c.Counters, c.First, 7, 8, c.Final);
    EXPECT_EQ(At(c.Counters.Row, c.Counters.Col) != std::string(10, ' '), c.Shown);
  }
}

TEST_F(Counters, PictureFormatOnConsecutiveRowsInBrightWhiteOnBlue) {
  frame::ShowCountersNow(g_run, 5, 20, 1234560, 0, 95);
  EXPECT_EQ(At(5, 20), " 1,234,560");
  EXPECT_EQ(At(6, 20), "         0");
  EXPECT_EQ(At(7, 20), "        95");
  EXPECT_EQ(support::AttrGrid(5, 20, 3, 1), "1F\n1F\n1F\n");
  EXPECT_EQ(g_run.CounterAttr, forms::Palette::Counter.Attr());

  support::InitScreen(platform::Machine::VgaColor);
  frame::ShowCountersNow(g_run, 5, 20, 40, 38);
  EXPECT_EQ(At(5, 20), "        40");
  EXPECT_EQ(At(6, 20), "        38");
  EXPECT_EQ(At(7, 20), std::string(10, ' '));
}

// The counters' own layout must give exactly what the picture formatter
// gives under the same mask, at every digit count and around each comma, as
// far as the mask's eight digits reach.
TEST(CounterText, SameAsThePictureFormatterUpToEightDigits) {
  std::vector<int32_t> counts = {-1, -1234, 99'999'999, -2'147'483'647 - 1};
  for (int32_t n = 0; n < 2000; ++n) counts.push_back(n);
  for (int32_t p = 10; p <= 10'000'000; p *= 10)
    for (int32_t d : {-1, 0, 1}) counts.push_back(p + d);
  for (int32_t n = 7; n < 99'999'999; n = n * 3 + 1) counts.push_back(n);
  // Counts drawn in turns, as the counters of one screen are: thousands
  // that are laid out again, and ones that take the same kept slot.
  for (int32_t n = 4'000'000; n < 4'030'000; n += 1'001)
    for (int32_t d : {0, 4'000, 1, 8'000'000, 999}) counts.push_back(n + d);
  for (int32_t n : counts) {
    int16_t status = 0;
    EXPECT_EQ(frame::CounterText(n).view(), text::FormatPicture(n, "ZZ,ZZZ,ZZ9", status).view()) << n;
  }
}

// Beyond them the formatter keeps only the last eight digits; the counters
// show the count in full, in thirteen characters.
TEST(CounterText, LargerCountsInFull) {
  const struct {
    int32_t count;
    const char* text;
  } cases[] = {
      {100'000'000, "  100,000,000"},   {200'000'000, "  200,000,000"},   {999'999'999, "  999,999,999"},
      {1'000'000'000, "1,000,000,000"}, {1'234'567'890, "1,234,567,890"}, {2'147'483'647, "2,147,483,647"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame::CounterText(c.count).view(), c.text) << c.count;
    char ten[frame::CounterWidth];
    EXPECT_FALSE(frame::CounterChars(c.count, ten)) << c.count;
  }
  // The wide layout of a small count is the mask's, three blanks before it.
  for (int32_t n : {0, 7, 1234, 99'999'999}) {
    char wide[frame::WideCounterWidth];
    ASSERT_TRUE(frame::WideCounterChars(n, wide));
    EXPECT_EQ(std::string(wide, sizeof wide), "   " + frame::CounterText(n).str()) << n;
  }
  char wide[frame::WideCounterWidth];
  EXPECT_FALSE(frame::WideCounterChars(-1, wide));
}

// One large count widens its whole block, which keeps its right edge; a
// block of small counts is written as before, ten characters.
TEST_F(Counters, ALargeCountWidensItsBlock) {
  frame::ShowCountersNow(g_run, 5, 20, 2'147'483'647, 0, 100'000'000);
  const auto at = [](int row) { return support::ScreenBytesOfRow(row).substr(19, 14); };
  EXPECT_EQ(at(5), "2,147,483,647 ");
  EXPECT_EQ(at(6), "            0 ");
  EXPECT_EQ(at(7), "  100,000,000 ");
  EXPECT_EQ(support::AttrGrid(5, 32, 3, 1), "1F\n1F\n1F\n");

  support::InitScreen(platform::Machine::VgaColor);
  frame::ShowCountersNow(g_run, 5, 20, 99'999'999, 5);
  EXPECT_EQ(support::ScreenBytesOfRow(5).substr(19, 11), "99,999,999 ");
  EXPECT_EQ(support::AttrAt(5, 30), 0x07);
}

TEST_F(Counters, UnderlinedOnMonochrome) {
  support::InitScreen(platform::Machine::VgaMono);
  frame::ShowCountersNow(g_run, 5, 20, 25, 0, 25);
  EXPECT_EQ(At(5, 20), "        25");
  EXPECT_EQ(support::AttrGrid(5, 20, 1, 2), "01 01\n");
}

}  // namespace

namespace {

bool g_accept = false;
std::string g_checked;
bool TargetCheckProbe(forms::FormField& f) {
  g_checked = f.Value.str();
  return g_accept;
}

void SetCommandLine(std::string tail) {
  static char program[] = "kivoload";
  std::vector<char*> argv{program};
  if (!tail.empty()) argv.push_back(tail.data());
  platform::InitRuntime(static_cast<int>(argv.size()), argv.data());
}

// kivoLOAD's target is checked as it is taken from the command line; a
// refused target leaves its field empty, which sends the run to the form.
TEST(TakeParams, TargetCheckDecidesWhetherTheTargetIsTaken) {
  struct Case {
    const char* Tail;
    bool Accept;
    const char* Checked;
    const char* Field2;
    bool Batch;
  };
  const Case cases[] = {
      {"A.TXT,CUST,Y", true, "CUST", "CUST", true},
      {"A.TXT,CUST,Y", false, "CUST", "", false},
      {"A.TXT,,Y", true, "", "", false},  // an empty target is not checked
      {"A.TXT,CUST,,FALSE", true, "CUST", "CUST", false},
  };
  // kivoLOAD's form with the probe as the target's check.
  frame::Description program = load::Description;
  program.Fields[1].OnCheck = TargetCheckProbe;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Tail << " accept " << c.Accept);
    support::InitScreen(platform::Machine::VgaColor);
    SetCommandLine(c.Tail);
    g_accept = c.Accept;
    g_checked.clear();
    frame::FillForm(g_run, program);
    frame::TakeParams(g_run, program);
    EXPECT_EQ(g_checked, c.Checked);
    EXPECT_EQ(g_run.Form[0].Value, "A.TXT");
    EXPECT_EQ(g_run.Form[1].Value, c.Field2);
    EXPECT_EQ(g_run.BatchMode, c.Batch);
  }
  SetCommandLine("");
}

}  // namespace
