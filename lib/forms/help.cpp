// The help pager: each page is a window of its own, piled on the one before.
#include "forms/help.h"

#include <algorithm>

#include "forms/keys.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace forms {

namespace {

constexpr uint8_t MaxPages = 5;
constexpr uint8_t MaxLines = 21;

// End (or F1 on the last page) closes every open page, not just the top one.
bool HelpDone = false;

void ShowPage(HelpPages& pages, uint8_t n) {
  const HelpPage& page = pages.Pages[n - 1];
  // A count beyond the record's room would show pages that are not there.
  const uint8_t pageCount = std::min(pages.PageCount, MaxPages);
  const uint8_t lineCount = std::min(page.LineCount, MaxLines);

  // Page 1 in double lines, page 2 double across.
  screen::OpenWindow(page.Row, page.Col, static_cast<uint8_t>(lineCount + 4), static_cast<uint8_t>(page.Width + 4),
                     page.Attr, page.FrameAttr, static_cast<screen::FrameStyle>(n + 2));
  if (n < pageCount) {
    screen::WindowTitle(screen::TitleEdge::Bottom, screen::TitleAlign::Left, " F1: More Help ");
    screen::WindowTitle(screen::TitleEdge::Bottom, screen::TitleAlign::Right, " End: Quit Help ");
  } else {
    screen::WindowTitle(screen::TitleEdge::Bottom, screen::TitleAlign::Left, " No more help ");
    screen::WindowTitle(screen::TitleEdge::Bottom, screen::TitleAlign::Right, " F1 or End: Continue ");
  }
  for (uint8_t i = 1; i <= lineCount; ++i)
    screen::WriteAt(static_cast<uint8_t>(page.Row + 1 + i), static_cast<uint8_t>(page.Col + 2), -1, page.Lines[i - 1]);

  KeyCode key = 0;
  do {
    key = GetKey();
    if (key == KeyF1) {
      if (n < pageCount)
        ShowPage(pages, static_cast<uint8_t>(n + 1));
      else
        HelpDone = true;
    } else if (key == KeyEnd) {
      HelpDone = true;
    }
  } while (!HelpDone && key != KeyEsc);
  screen::CloseWindow();
}

}  // namespace

void ShowHelp(HelpPages& pages) {
  screen::HideCursor();
  HelpDone = false;
  // Growing windows with a right shadow; later windows keep this style.
  screen::SetWindowStyle(screen::StyleGrow | screen::StyleShadowRight);
  ShowPage(pages, 1);
  screen::ShowCursor();
}

}  // namespace forms
