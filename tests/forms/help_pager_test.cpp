#include <gtest/gtest.h>

#include <string>

#include "forms/help.h"
#include "forms/keys.h"
#include "screen/windows.h"
#include "support/screen_harness.h"

namespace {

using support::Capture;
using support::Script;
using support::Shot;
using support::Shots;

forms::HelpPage MakePage(uint8_t row, uint8_t col, uint8_t width, uint8_t attr, uint8_t frameAttr,
                         std::initializer_list<const char*> lines) {
  forms::HelpPage page;
  page.Row = row;
  page.Col = col;
  page.Width = width;
  page.Attr = attr;
  page.FrameAttr = frameAttr;
  for (const char* line : lines) page.Lines[page.LineCount++] = line;
  return page;
}

// The frame's top left corner of each frame style a page can get.
uint8_t Corner(int style) {
  switch (style) {
    case 3: return 0xC9;
    case 4: return 0xD5;
    case 5: return 0xD6;
  }
  return 0;
}

// Where a page's window lies and what it must show.
void ExpectPage(const Shot& shot, const forms::HelpPage& page, int style, bool last) {
  const int top = page.Row, left = page.Col;
  const int bottom = top + page.LineCount + 3, right = left + page.Width + 3;
  EXPECT_EQ(shot.Char(top, left), Corner(style));
  EXPECT_EQ(shot.Attr(top, left), page.FrameAttr);
  EXPECT_EQ(shot.Attr(bottom, right), page.FrameAttr);
  const std::string lead = last ? " No more help " : " F1: More Help ";
  const std::string tail = last ? " F1 or End: Continue " : " End: Quit Help ";
  EXPECT_EQ(shot.Text(bottom, left + 2, static_cast<int>(lead.size())), lead);
  EXPECT_TRUE(shot.AttrBox(bottom, left + 2, 1, static_cast<int>(lead.size()), page.FrameAttr));
  const int tailStart = right - 2 - static_cast<int>(tail.size()) + 1;
  EXPECT_EQ(shot.Text(bottom, tailStart, static_cast<int>(tail.size())), tail);
  // One blank row above the text, then the lines from two columns in.
  EXPECT_EQ(shot.Text(top + 1, left + 1, page.Width + 2), std::string(page.Width + 2, ' '));
  for (int i = 1; i <= page.LineCount; ++i) {
    const std::string line(page.Lines[i - 1].view());
    EXPECT_EQ(shot.Text(top + 1 + i, left + 2, page.Width), line + std::string(page.Width - line.size(), ' '))
        << "line " << i;
    EXPECT_TRUE(shot.AttrBox(top + 1 + i, left + 1, 1, page.Width + 2, page.Attr)) << "line " << i;
  }
  // The shadow strip right of the window.
  EXPECT_EQ(shot.Attr(top + 1, right + 1), 0);
  EXPECT_EQ(shot.Attr(bottom + 1, right + 2), 0);
}

class HelpPager : public testing::Test {
 protected:
  void SetUp() override { support::StartKeyScript(); }
};

TEST_F(HelpPager, SinglePageClosesOnF1EndAndEscAlike) {
  for (uint16_t key : {forms::KeyF1, forms::KeyEnd, forms::KeyEsc}) {
    support::StartKeyScript();
    forms::HelpPages pages;
    pages.PageCount = 1;
    pages.Pages[0] = MakePage(5, 10, 40, 0x5F, 0x13, {"First line", "", "Third line"});
    const Shot before = Capture();
    Script({key});
    forms::ShowHelp(pages);
    ASSERT_EQ(support::KeysWaitedFor(), 1) << key;
    ExpectPage(Shots()[0], pages.Pages[0], 3, true);
    EXPECT_TRUE(Capture().Cells == before.Cells) << key;
    EXPECT_TRUE(support::CursorVisible());
    EXPECT_EQ(screen::Windows.Count, 0);
  }
}

TEST_F(HelpPager, PagesPileUpAndEscClosesOnlyTheTopOne) {
  forms::HelpPages pages;
  pages.PageCount = 3;
  pages.Pages[0] = MakePage(3, 3, 40, 0x5F, 0x13, {"page one"});
  pages.Pages[1] = MakePage(6, 8, 44, 0x71, 0x21, {"page two", "more"});
  pages.Pages[2] = MakePage(10, 12, 40, 0x1E, 0x4F, {"page three"});
  const Shot before = Capture();
  Script({forms::KeyF1, forms::KeyF1, forms::KeyEsc, forms::KeyEnd});
  forms::ShowHelp(pages);

  ASSERT_EQ(support::KeysWaitedFor(), 4);
  EXPECT_EQ(support::Overruns(), 0);
  ExpectPage(Shots()[0], pages.Pages[0], 3, false);
  ExpectPage(Shots()[1], pages.Pages[1], 4, false);
  ExpectPage(Shots()[2], pages.Pages[2], 5, true);
  // Page 1 still shows its first line beside page 2.
  EXPECT_EQ(Shots()[2].Text(5, 5, 8), "page one");
  // Esc on page 3 goes back to exactly the screen of page 2.
  EXPECT_TRUE(Shots()[3].Cells == Shots()[1].Cells);
  EXPECT_TRUE(Capture().Cells == before.Cells);
  EXPECT_TRUE(support::CursorVisible());
  // Windows opened later keep the pager's style.
  EXPECT_EQ(screen::Windows.OpeningStyle, 24);
}

TEST_F(HelpPager, OtherKeysAreIgnored) {
  forms::HelpPages pages;
  pages.PageCount = 2;
  pages.Pages[0] = MakePage(5, 5, 20, 0x5F, 0x13, {"text"});
  pages.Pages[1] = MakePage(8, 8, 20, 0x5F, 0x13, {"second"});
  Script({'x', forms::KeyEnter, forms::KeyDown, forms::KeyF2, forms::KeyPgDn, forms::KeyEsc});
  forms::ShowHelp(pages);
  ASSERT_EQ(support::KeysWaitedFor(), 6);
  for (int i = 1; i < 6; ++i) EXPECT_TRUE(Shots()[i].Cells == Shots()[0].Cells) << "after key " << i;
}

TEST_F(HelpPager, EmptyPageAndZeroPageCount) {
  // No lines: a window of four rows; no page count: page 1 is the last page.
  forms::HelpPages pages;
  pages.PageCount = 0;
  pages.Pages[0] = MakePage(5, 5, 40, 0x5F, 0x13, {});
  const Shot before = Capture();
  Script({forms::KeyF1});
  forms::ShowHelp(pages);
  ASSERT_EQ(support::KeysWaitedFor(), 1);
  const Shot& shot = Shots()[0];
  ExpectPage(shot, pages.Pages[0], 3, true);
  EXPECT_EQ(shot.Char(8, 5), 0xC8);  // bottom left corner on the fourth row
  EXPECT_EQ(shot.Attr(9, 7), 0);     // shadow right below it
  EXPECT_TRUE(Capture().Cells == before.Cells);
}

}  // namespace
