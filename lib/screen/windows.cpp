/*
 * Keeps a stack of text windows on the screen, each remembering what it covered. Windows.Current
 * is the live record, and Slots and Saved hold the records and covered cells by depth, with depth
 * 0 the bare screen. InitWindows sets up depth 0 from the values DetectVideo found, so both must
 * run, in that order, before a window is opened. OpenWindow parks the current record, saves the
 * cells, draws and activates; CloseWindow undoes this for the top window only, so windows close in
 * reverse order.
 */
#include "screen/windows.h"

#include <algorithm>

#include "platform/dos/memory.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"
#include "screen/video.h"

namespace screen {

WindowStack Windows;

namespace {

// One row per FrameStyle from Blank on, hence the index style - 1. The order within a row is top
// left, top, top right, left side, right side, bottom left, bottom, bottom right, as DrawBox reads
// it.
constexpr uint8_t Frames[14][8] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC}, {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE},
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD}, {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
    {0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB}, {0xDE, 0xDF, 0xDD, 0xDE, 0xDD, 0xDE, 0xDC, 0xDD},
    {0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF}, {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0},
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1}, {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
    {0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA}, {0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9},
};

constexpr std::string_view Errors[] = {"Not enough Heap space!", "Too many Windows!", "Fixed/Perm Mode!"};

char C(uint8_t b) { return static_cast<char>(b); }

void Activate() {
  const WindowRecord& w = Windows.Current;
  platform::ConsoleSetAttr(static_cast<uint8_t>(w.InteriorAttr));
  // The console only ever writes to page 0.
  if (platform::BiosPeek(platform::BiosActivePage) == 0) {
    // Console output is kept one cell inside a frame so that it cannot overwrite the lines;
    // without a frame it gets the whole rectangle.
    if (w.Frame != FrameStyle::None) {
      platform::ConsoleWindow(static_cast<uint8_t>(w.Left + 1), static_cast<uint8_t>(w.Top + 1),
                              static_cast<uint8_t>(w.Right - 1), static_cast<uint8_t>(w.Bottom - 1));
    } else {
      platform::ConsoleWindow(w.Left, w.Top, w.Right, w.Bottom);
    }
  }
  // The stored cursor is in screen coordinates, not relative to the console window.
  SetCursorPos(w.CursorRow, w.CursorCol);
}

// Starts at the centre and widens to the full rectangle. Rows 5 to 14 and columns 21 to 60 start
// at row 9, column 40, with step min(40 / 10 + 1, 4) = 4, so the first box drawn is rows 8 to 10,
// columns 36 to 44. The top and left edges have one cell less to go than the bottom and right
// ones, so the loop need only test the latter two.
void Grow(const WindowRecord& w) {
  int top = w.Top, left = w.Left, bottom = w.Bottom, right = w.Right;
  int r1 = top + w.Height / 2 - 1, r2 = bottom - w.Height / 2;
  int c1 = left + w.Width / 2 - 1, c2 = right - w.Width / 2;
  int step = std::min(w.Width / w.Height + 1, 4);
  do {
    if (r1 > top) --r1;
    if (r2 < bottom) ++r2;
    if (c1 > left) c1 = std::max(c1 - step, left);
    if (c2 < right) c2 = std::min(c2 + step, right);
    DrawBox(static_cast<uint8_t>(r1), static_cast<uint8_t>(c1), static_cast<uint8_t>(r2 - r1 + 1),
            static_cast<uint8_t>(c2 - c1 + 1), w.InteriorAttr, w.FrameAttr, w.Frame);
    // The snow-free stores are slow enough on their own.
    if (!CheckSnow) platform::Delay(Windows.GrowthDelay);
  } while (!(c2 == right && r2 == bottom));
}

}  // namespace

void DrawBox(uint8_t top, uint8_t left, uint8_t height, uint8_t width, int16_t interiorAttr, int16_t frameAttr,
             FrameStyle frameStyle) {
  // Below two cells the inner sizes would wrap as bytes: height 1 would give 255 inner rows. This
  // holds for unframed boxes too.
  if (height < 2 || width < 2) return;
  const auto style = static_cast<uint8_t>(frameStyle);
  if (frameStyle == FrameStyle::None || style > static_cast<uint8_t>(FrameStyle::Bullets)) {
    FillBox(top, left, height, width, interiorAttr, ' ');
    return;
  }
  const uint8_t* f = Frames[style - 1];
  auto bottom = static_cast<uint8_t>(top + height - 1);
  auto right = static_cast<uint8_t>(left + width - 1);
  auto innerW = static_cast<uint8_t>(width - 2);
  auto innerH = static_cast<uint8_t>(height - 2);
  FillBox(top, left, 1, 1, frameAttr, C(f[0]));
  FillBox(top, static_cast<uint8_t>(left + 1), 1, innerW, frameAttr, C(f[1]));
  FillBox(top, right, 1, 1, frameAttr, C(f[2]));
  FillBox(static_cast<uint8_t>(top + 1), left, innerH, 1, frameAttr, C(f[3]));
  FillBox(static_cast<uint8_t>(top + 1), right, innerH, 1, frameAttr, C(f[4]));
  FillBox(bottom, left, 1, 1, frameAttr, C(f[5]));
  FillBox(bottom, static_cast<uint8_t>(left + 1), 1, innerW, frameAttr, C(f[6]));
  FillBox(bottom, right, 1, 1, frameAttr, C(f[7]));
  FillBox(static_cast<uint8_t>(top + 1), static_cast<uint8_t>(left + 1), innerH, innerW, interiorAttr, ' ');
}

void InitWindows(int16_t attr, bool clear) {
  WindowRecord base;
  base.Top = 1;
  base.Left = 1;
  base.Height = ScreenRows;
  base.Width = ScreenCols;
  base.Bottom = ScreenRows;
  base.Right = ScreenCols;
  base.InteriorAttr = attr;
  base.FrameAttr = attr;
  base.Frame = FrameStyle::None;
  // Being fixed, the base makes CloseWindow stop with error 3 at depth 0, before Count could drop
  // below zero.
  base.Style = StyleFixed;
  base.CursorRow = 1;
  base.CursorCol = 1;
  Windows.Current = base;
  Windows.Slots[0] = base;
  Windows.Count = 0;
  Windows.OpeningStyle = 0;
  // The faster machines (AT class FCh, PS/2 Model 80 F8h) pause longer per
  // step, so a growing window looks the same everywhere.
  Windows.GrowthDelay = (MachineModel == 0xFC || MachineModel == 0xF8) ? 18 : 12;
  platform::ConsoleSetCheckSnow(CheckSnow);
  if (clear) FillBox(1, 1, ScreenRows, ScreenCols, attr, ' ');
  Activate();
}

void OpenWindow(uint8_t top, uint8_t left, uint8_t height, uint8_t width, int16_t interiorAttr, int16_t frameAttr,
                FrameStyle frameStyle) {
  // Depths run from 0 to 30, so at most 30 windows lie over the base.
  if (Windows.Count == WindowLimit - 1) {
    WindowError(2);
    return;
  }
  uint8_t style = Windows.OpeningStyle;
  uint8_t shadow = style & (StyleShadowLeft | StyleShadowRight);
  // A shadow adds two columns at its side and one row below, and these must be saved too. With
  // left 10, width 20, height 5 and a left shadow, the saved area starts at column 8 and is 22 x 6
  // cells, 264 bytes.
  uint8_t saveLeft = left, saveWidth = width, saveHeight = height;
  if (shadow == StyleShadowLeft) saveLeft = static_cast<uint8_t>(left - 2);
  if (shadow != 0) {
    saveWidth = static_cast<uint8_t>(width + 2);
    saveHeight = static_cast<uint8_t>(height + 1);
  }
  auto saveSize = static_cast<uint16_t>(saveWidth * saveHeight * 2);
  // Tested before anything changes, so a refused open leaves Count as it was; a caller that closes
  // regardless would close the window beneath.
  if (!(style & StyleFixed) && saveSize > platform::MaxAvail()) {
    WindowError(1);
    return;
  }

  // Output has moved the cursor since the window was activated, so its position is read back here
  // for CloseWindow to restore.
  Windows.Current.CursorRow = CursorRow();
  Windows.Current.CursorCol = CursorCol();
  Windows.Slots[Windows.Count] = Windows.Current;
  ++Windows.Count;

  WindowRecord w;
  w.Top = top;
  w.Left = left;
  w.Height = height;
  w.Width = width;
  w.Bottom = static_cast<uint8_t>(top + height - 1);
  w.Right = static_cast<uint8_t>(left + width - 1);
  w.InteriorAttr = interiorAttr;
  w.FrameAttr = frameAttr;
  w.Frame = frameStyle;
  w.Style = style;
  w.SaveLeft = saveLeft;
  w.SaveWidth = saveWidth;
  w.SaveHeight = saveHeight;
  w.SaveSize = saveSize;
  // The same corner that Activate gives the console area.
  w.CursorRow = frameStyle == FrameStyle::None ? top : static_cast<uint8_t>(top + 1);
  w.CursorCol = frameStyle == FrameStyle::None ? left : static_cast<uint8_t>(left + 1);
  if (!(style & StyleFixed)) {
    // Count is already the new depth, and the cells must be copied before the drawing below
    // overwrites them.
    Windows.Saved[Windows.Count] = platform::MemBlock(saveSize);
    SaveRect(top, saveLeft, saveHeight, saveWidth, Windows.Saved[Windows.Count].Data());
  }
  Windows.Current = w;

  if (style & StyleGrow) {
    // The last pass draws the full box, so no DrawBox is needed after it.
    Grow(w);
  } else {
    DrawBox(top, left, height, width, interiorAttr, frameAttr, frameStyle);
  }

  // The shadow is offset one row down and two columns sideways: for rows 5 to 9 the side strip
  // covers rows 6 to 9 and the lower strip row 10.
  auto sideTop = static_cast<uint8_t>(top + 1);
  auto sideHeight = static_cast<uint8_t>(height - 1);
  auto below = static_cast<uint8_t>(w.Bottom + 1);
  if (shadow == StyleShadowLeft) {
    FillBox(sideTop, static_cast<uint8_t>(left - 2), sideHeight, 2, 0, ' ');
    FillBox(below, static_cast<uint8_t>(left - 2), 1, width, 0, ' ');
  } else if (shadow == StyleShadowRight) {
    FillBox(sideTop, static_cast<uint8_t>(w.Right + 1), sideHeight, 2, 0, ' ');
    FillBox(below, static_cast<uint8_t>(left + 2), 1, width, 0, ' ');
  }

  Windows.Slots[Windows.Count] = Windows.Current;
  Activate();
}

void CloseWindow() {
  WindowRecord& w = Windows.Current;
  if (w.Style & StyleFixed) {
    WindowError(3);
    return;
  }
  // Restore, free and copy all use the closing depth, so they come before Count is lowered.
  RestoreRect(w.Top, w.SaveLeft, w.SaveHeight, w.SaveWidth, Windows.Saved[Windows.Count].Data());
  Windows.Saved[Windows.Count].Free();
  Windows.Slots[Windows.Count] = w;
  --Windows.Count;
  Windows.Current = Windows.Slots[Windows.Count];
  Activate();
}

void SetWindowStyle(uint8_t style) {
  // The style replaces the previous one and stays in force for later windows until set again.
  style &= static_cast<uint8_t>(~32);
  // Both shadows at once cannot be drawn: the right one wins.
  if ((style & (StyleShadowLeft | StyleShadowRight)) == (StyleShadowLeft | StyleShadowRight)) style -= 4;
  Windows.OpeningStyle = style;
}

void WindowTitle(TitleEdge edge, TitleAlign align, std::string_view text) {
  const WindowRecord& w = Windows.Current;
  uint8_t row = edge == TitleEdge::Bottom ? w.Bottom : w.Top;
  if (align == TitleAlign::Left) {
    WriteAt(row, static_cast<uint8_t>(w.Left + 2), -1, text);
  } else if (align == TitleAlign::Right) {
    // With Right 60 and five characters the title starts at column 54 and ends at 58. Attribute -1
    // keeps the frame's colours.
    WriteAt(row, static_cast<uint8_t>(w.Right - text.size() - 1), -1, text);
  } else {
    WriteCentered(row, w.Left, w.Right, -1, text);
  }
}

void WindowError(uint8_t code) {
  if (code < 1 || code > 3) return;
  std::string_view message = Errors[code - 1];
  // The error must show even when the heap is exhausted, so its save area
  // is not taken from the heap.
  constexpr int MaxWidth = 22 + 16;
  // 22 is the length of the longest entry in Errors; a longer message needs a larger figure here.
  uint8_t saved[3 * MaxWidth * 2];
  // The 16 are the 12 characters of the key prompt and two blanks on either side.
  auto width = static_cast<uint8_t>(message.size() + 16);
  auto left = static_cast<uint8_t>((ScreenCols - width) / 2 + 1);
  SaveRect(12, left, 3, width, saved);
  FillBox(12, left, 3, width, 0xF0, ' ');
  char text[64];
  size_t length = message.copy(text, message.size());
  length += std::string_view(" Press a key").copy(text + length, 12);
  WriteCentered(13, 1, ScreenCols, -1, std::string_view(text, length));
  platform::Sound(100);
  platform::Delay(30);
  platform::NoSound();
  // A zero from ReadKey does not end the wait; the first other value does.
  while (platform::ReadKey() == 0) {
  }
  RestoreRect(12, left, 3, width, saved);
}

}  // namespace screen
