// The field procedures the entry forms share: the F2 hint on the key line
// and the two pickers with the masks they keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/message_line.h"
#include "frame/entry_help.h"
#include "screen/video.h"
#include "support/screen_harness.h"
#include "support/temp_dir.h"

namespace {

// The run the tests stand in for.
frame::RunContext g_run;

using support::Capture;
using support::Script;
using support::Shot;
using support::Shots;

// The hint changes the cells of one stretch of the key line and nothing else;
// how it looks is in the golden screens of the forms.
TEST(EntryHelp, FileNameHintCoversPartOfTheKeyLineUntilTheFieldIsLeft) {
  support::StartKeyScript();
  const Shot before = Capture();
  forms::FormField f;
  forms::ClearField(f);
  EXPECT_TRUE(frame::FileNameHint(f));
  const Shot hinted = Capture();
  int first = 0, last = 0;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      if (hinted.Char(row, col) != before.Char(row, col) || hinted.Attr(row, col) != before.Attr(row, col)) {
        EXPECT_EQ(row, 25) << "column " << col;
        if (first == 0) first = col;
        last = col;
      }
  EXPECT_EQ(first, 23);
  EXPECT_EQ(last, 37);

  // The key line changes while the field is edited; leaving it puts back
  // what was there when the field was entered.
  screen::WriteAt(25, 1, 0x70, "changed");
  frame::RestoreHintLine(f);
  EXPECT_TRUE(Capture().Cells == before.Cells);
}

// The hint and the message line share row 25. Whatever order they come and
// go in, the message is read whole while it is up: a hint that comes then
// waits, and shows once the message has gone (the form never shows a message
// with the hint up, but a hint already up stays under it). The key line
// alone is left once both have gone.
TEST(EntryHelp, HintAndMessageLeaveTheKeyLineAsItWasInEveryOrder) {
  const std::string keyLine = " F1: Program Help                                    F10: Continue   Esc: Abort ";
  const std::string hint = " F2: Directory ", message = "*** Required field omitted ***";
  constexpr uint8_t KeyAttr = 0x70, HintAttr = 0x30, MessageAttr = 203;
  // Each step: 'H' the hint comes, 'h' it goes, 'M' the message comes, 'm'
  // it goes.
  for (const char* order : {"HhMm", "MmHh", "HMmh", "HMhm", "MHhm", "MHmh"}) {
    SCOPED_TRACE(order);
    support::StartKeyScript();
    forms::FormSettings = {};
    forms::FormSettings.MessageAttr = MessageAttr;
    screen::WriteAt(25, 1, KeyAttr, keyLine);
    forms::FormField f;
    forms::ClearField(f);
    bool hintUp = false, messageUp = false;
    for (const char* step = order; *step != 0; ++step) {
      switch (*step) {
        case 'H': frame::FileNameHint(f); break;
        case 'h': frame::RestoreHintLine(f); break;
        case 'M': forms::ShowMessage(message); break;
        case 'm': forms::ClearMessage(); break;
      }
      hintUp = *step == 'H' || (hintUp && *step != 'h');
      messageUp = *step == 'M' || (messageUp && *step != 'm');
      // What row 25 must read: the key line, the hint where it shows, the
      // message over both.
      const std::string steps = order;
      const bool hintShown = hintUp && (!messageUp || steps.find('H') < steps.find('M'));
      std::string text = keyLine;
      std::vector<uint8_t> attrs(80, KeyAttr);
      if (hintShown) {
        text.replace(22, hint.size(), hint);
        std::fill(attrs.begin() + 22, attrs.begin() + 22 + static_cast<long>(hint.size()), HintAttr);
      }
      if (messageUp) {
        text.replace(0, message.size(), message);
        std::fill(attrs.begin(), attrs.begin() + static_cast<long>(message.size()), MessageAttr);
      }
      EXPECT_EQ(support::ScreenBytesOfRow(25), text) << "after " << *step;
      for (int col = 1; col <= 80; ++col)
        EXPECT_EQ(support::AttrAt(25, col), attrs[static_cast<std::size_t>(col - 1)])
            << "after " << *step << ", column " << col;
    }
  }
}

TEST(EntryHelp, PickersUseTheMaskOfTheirKindAndKeepTheLastOne) {
  support::TempDir tmp;
  support::ScopedCurrentDir cwd(tmp.Path());
  support::WriteFile(tmp / "cust.txt", "");
  support::WriteFile(tmp / "cust.dbf", "");
  support::WriteFile(tmp / "cust.sdf", "");

  support::StartKeyScript();
  forms::FormField f;
  forms::ClearField(f);
  f.Context = &g_run;
  Script({forms::KeyEnter, forms::KeyEnter});
  frame::PickText(f);
  EXPECT_EQ(Shots()[0].Text(6, 5, 5), "*.TXT");
  EXPECT_EQ(f.Value, "CUST.TXT");

  support::StartKeyScript();
  Script({forms::KeyEnter, forms::KeyEnter});
  frame::PickTable(f);
  EXPECT_EQ(Shots()[0].Text(6, 5, 5), "*.DBF");
  EXPECT_EQ(f.Value, "CUST.DBF");

  // A new search mask stays for the next F2 of the same kind.
  support::StartKeyScript();
  Script({forms::KeyEnd, forms::KeyBackspace, forms::KeyBackspace, forms::KeyBackspace, 'S', 'D', 'F', forms::KeyEnter,
          forms::KeyEnter});
  frame::PickText(f);
  EXPECT_EQ(f.Value, "CUST.SDF");
  EXPECT_EQ(g_run.TextMask, "*.SDF");
  EXPECT_EQ(g_run.TableMask, "*.DBF");
  g_run.TextMask = "*.TXT";
}

}  // namespace
