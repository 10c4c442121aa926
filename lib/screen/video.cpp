/*
 * Writes text, fills and attributes straight into PC screen memory, copies rectangles out and
 * back, and drives the cursor through the BIOS. DetectVideo probes the adapter and sets the shared
 * globals; of these, CheckSnow decides whether the routines here wait for a retrace around each
 * access. Rows and columns count from 1 and are not clipped, so callers keep them on the screen. A
 * negative attribute leaves the colours already there.
 */
#include "screen/video.h"

#include "platform/pc/bios.h"
#include "platform/pc/screen_memory.h"

namespace screen {

// These values hold until DetectVideo replaces them. The drawing code below reads only CheckSnow;
// its row width comes from Columns().
uint16_t VideoSegment = 0xB800;
uint8_t DisplayType = 8;
bool CheckSnow = false;
uint8_t ScreenRows = 25;
uint8_t ScreenCols = 80;
uint8_t MachineModel = 0xFC;

namespace {

using platform::Registers;

// On a CGA a whole write that starts in a vertical retrace of this many cells
// or fewer still finishes before the beam comes back.
constexpr uint16_t BurstCells = 144;
// The shorter limit for runs that store characters without attributes.
constexpr uint16_t BurstChars = 128;

// The column count is read at every call: a program part may have switched
// the mode since start-up.
uint32_t Columns() { return platform::BiosPeekWord(platform::BiosColumns); }

// Each cell takes two bytes: with 80 columns, row 1 column 1 is offset 0 and row 2 column 1 is
// offset 160.
uint32_t Offset(uint8_t row, uint8_t col) {
  return ((static_cast<uint32_t>(row) - 1) * Columns() + (static_cast<uint32_t>(col) - 1)) * 2;
}

// The cast to uint8_t keeps a character above 0x7F from being sign-extended into the attribute
// byte. 'A' with attribute 0x1F gives 0x1F41.
uint16_t Cell(char ch, int16_t attr) {
  return static_cast<uint16_t>(static_cast<uint8_t>(ch) | (static_cast<uint8_t>(attr) << 8));
}

void StoreCell(uint32_t offset, char ch, int16_t attr) {
  if (attr >= 0) {
    platform::VideoPokeWord(offset, Cell(ch, attr));
  } else {
    platform::VideoPoke(offset, static_cast<uint8_t>(ch));
  }
}

// Waits until a store cannot cause snow; interrupts stay disabled for the
// caller's store. True when the beam is in the vertical retrace (time for
// more than one cell).
bool AwaitRetrace() {
  platform::DisableInterrupts();
  if (platform::PortIn(platform::CgaStatusPort) & platform::StatusVerticalRetrace) return true;
  // A horizontal retrace already under way may end before the store: wait
  // for the start of the next one.
  while (platform::PortIn(platform::CgaStatusPort) & platform::StatusDisplayOff) {
  }
  while (!(platform::PortIn(platform::CgaStatusPort) & platform::StatusDisplayOff)) {
  }
  return false;
}

// With CheckSnow set, cells go out one per retrace until a vertical retrace comes while the rest
// fits the burst, and then the rest goes at once. For 200 cells with an attribute, at least the
// first 56 go singly, as 200 - 56 = 144.
void WriteRun(uint32_t offset, int16_t attr, uint16_t count, const char* text) {
  if (!CheckSnow) {
    if (attr >= 0) {
      platform::VideoPokeCells(offset, text, static_cast<uint8_t>(attr), count);
    } else {
      for (uint16_t i = 0; i < count; ++i, offset += 2) platform::VideoPoke(offset, static_cast<uint8_t>(text[i]));
    }
    return;
  }
  uint16_t burst = attr >= 0 ? BurstCells : BurstChars;
  for (uint16_t i = 0; i < count; ++i, offset += 2) {
    // AwaitRetrace has to stand first: it does the waiting and disables interrupts for the store
    // below, even when the remaining run is too long for a burst.
    if (AwaitRetrace() && count - i <= burst) {
      for (; i < count; ++i, offset += 2) StoreCell(offset, text[i], attr);
      platform::EnableInterrupts();
      return;
    }
    StoreCell(offset, text[i], attr);
    platform::EnableInterrupts();
  }
}

// Columns 1 to 80 and length 10 give (1 + 80 + 1 - 10) / 2 = 36, so 35 columns stay free on each
// side. When the free space is odd, the extra column falls on the right.
uint8_t CenteredColumn(uint8_t left, uint8_t right, int length) {
  return static_cast<uint8_t>((left + right + 1 - length) / 2);
}

}  // namespace

// Starts from a guess based on the video mode, then lets each BIOS probe refine the display type
// and rule out snow. The model comes first because both the snow rule and the choice of probe
// depend on it; when the BIOS call fails with carry, it is read from the ROM instead.
void DetectVideo() {
  Registers r;
  r.Ax = 0xC000;
  platform::BiosSystem(r);
  MachineModel = r.Carry ? platform::FarPeek(0xF000, 0xFFFE) : platform::FarPeek(r.Es, static_cast<uint16_t>(r.Bx + 2));

  uint8_t mode = platform::BiosPeek(platform::BiosVideoMode);
  bool snow;
  if (mode == 7) {
    VideoSegment = 0xB000;
    DisplayType = 1;
    snow = false;
  } else {
    VideoSegment = 0xB800;
    DisplayType = 2;
    // The 40-column modes are slow enough, and the PCjr's video gate array
    // never snows.
    snow = mode >= 2 && MachineModel != 0xFD;
  }

  if (MachineModel == 0xF9) {
    r = Registers{};
    r.SetAh(0x15);
    platform::BiosVideo(r);
    // The two bytes at ES:DI form one word, low byte first.
    uint16_t panel = static_cast<uint16_t>(platform::FarPeek(r.Es, r.Di) |
                                           (platform::FarPeek(r.Es, static_cast<uint16_t>(r.Di + 1)) << 8));
    if (panel == 0x5140) snow = false;
  } else {
    r = Registers{};
    r.SetAh(0x30);
    platform::BiosVideo(r);
    if ((r.Cx != 0 || r.Dx != 0) && platform::FarPeek(r.Cx, static_cast<uint16_t>(r.Dx + 2)) != 0xFF) {
      snow = false;
    } else {
      r = Registers{};
      r.Ax = 0x1A00;
      platform::BiosVideo(r);
      // A BIOS that knows this function returns its number in AL; otherwise the display type
      // guessed from the mode stands for now.
      bool vgaBios = r.Al() == 0x1A;
      bool decided = false;
      if (vgaBios) {
        DisplayType = r.Bl();
        if (DisplayType >= 7) {
          r = Registers{};
          r.Ax = 0x1200;
          r.Bx = 0x0034;
          platform::BiosVideo(r);
          snow = false;
          decided = true;
        }
      }
      if (!decided) {
        r = Registers{};
        r.SetAh(0x12);
        r.Bx = 0x0010;
        platform::BiosVideo(r);
        // BL went in as 0x10, and an EGA BIOS would have replaced it.
        if (r.Bl() == 0x10) {
          // no EGA answered
        } else if (vgaBios) {
          snow = false;
        } else if (platform::BiosPeek(platform::BiosEgaInfo) & 0x08) {
          // the EGA is there but another adapter drives the display
        } else {
          DisplayType = static_cast<uint8_t>(4 + r.Bh());
          snow = false;
        }
      }
    }
  }

  // Published only now, so the global never holds a half-finished answer while the probes run.
  CheckSnow = snow;
  ScreenCols = platform::BiosPeek(platform::BiosColumns);
  // The BIOS keeps the row count less one, so 24 means 25 rows. For types below 4 the byte is not
  // consulted and 25 is assumed.
  ScreenRows = DisplayType < 4 ? 25 : static_cast<uint8_t>(platform::BiosPeek(platform::BiosRows) + 1);
}

void WriteAt(uint8_t row, uint8_t col, int16_t attr, std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  WriteRun(Offset(row, col), attr, static_cast<uint16_t>(text.size()), text.data());
}

// The text is cut before centring, so the column is worked out from the length that is really
// written.
void WriteCentered(uint8_t row, uint8_t left, uint8_t right, int16_t attr, std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  int length = static_cast<int>(text.size());
  WriteRun(Offset(row, CenteredColumn(left, right, length)), attr, static_cast<uint16_t>(length), text.data());
}

// Unlike WriteAt, this takes a 16-bit count and does not cut at 255 characters.
void WriteChars(uint8_t row, uint8_t col, int16_t attr, uint16_t count, const char* buffer) {
  if (count == 0) return;
  WriteRun(Offset(row, col), attr, count, buffer);
}

void FillBox(uint8_t row, uint8_t col, uint8_t height, uint8_t width, int16_t attr, char ch) {
  if (height == 0 || width == 0) return;
  uint32_t offset = Offset(row, col);
  // Steps from the end of one box row to the start of the next: 80 columns and width 10 give 140
  // bytes.
  uint32_t skip = (Columns() - width) * 2;
  uint16_t cell = Cell(ch, attr);
  for (uint8_t y = 0; y < height; ++y, offset += skip) {
    if (!CheckSnow) {
      if (attr >= 0) {
        for (uint8_t x = 0; x < width; ++x, offset += 2) platform::VideoPokeWord(offset, cell);
      } else {
        for (uint8_t x = 0; x < width; ++x, offset += 2) platform::VideoPoke(offset, static_cast<uint8_t>(ch));
      }
      continue;
    }
    for (uint8_t x = 0; x < width; ++x, offset += 2) {
      // A vertical retrace has time for the rest of this row. The inner loop advances x and offset
      // itself, so after the break the outer loop adds skip from the right place.
      if (AwaitRetrace() && attr >= 0) {
        for (; x < width; ++x, offset += 2) platform::VideoPokeWord(offset, cell);
        platform::EnableInterrupts();
        break;
      }
      StoreCell(offset, ch, attr);
      platform::EnableInterrupts();
    }
  }
}

void FillBoxCentered(uint8_t row, uint8_t left, uint8_t right, uint8_t height, uint8_t width, int16_t attr, char ch) {
  FillBox(row, CenteredColumn(left, right, width), height, width, attr, ch);
}

void SetAttrBox(uint8_t row, uint8_t col, uint8_t height, uint8_t width, int16_t attr) {
  if (attr < 0 || height == 0 || width == 0) return;
  // The attribute is the second byte of each cell, so the walk starts at an odd offset and the
  // characters stay untouched.
  uint32_t offset = Offset(row, col) + 1;
  uint32_t skip = (Columns() - width) * 2;
  auto value = static_cast<uint8_t>(attr);
  for (uint8_t y = 0; y < height; ++y, offset += skip) {
    for (uint8_t x = 0; x < width; ++x, offset += 2) {
      if (CheckSnow) AwaitRetrace();
      platform::VideoPoke(offset, value);
      if (CheckSnow) platform::EnableInterrupts();
    }
  }
}

void SetAttrBoxCentered(uint8_t row, uint8_t left, uint8_t right, uint8_t height, uint8_t width, int16_t attr) {
  SetAttrBox(row, CenteredColumn(left, right, width), height, width, attr);
}

// The buffer must hold height * width * 2 bytes, 400 for 10 rows of 20. Reads wait for the retrace
// too, as they also reach into screen memory.
void SaveRect(uint8_t row, uint8_t col, uint8_t height, uint8_t width, uint8_t* buffer) {
  if (height == 0 || width == 0) return;
  uint32_t offset = Offset(row, col);
  uint32_t skip = (Columns() - width) * 2;
  for (uint8_t y = 0; y < height; ++y, offset += skip) {
    for (uint8_t x = 0; x < width; ++x, offset += 2, buffer += 2) {
      if (CheckSnow) AwaitRetrace();
      uint16_t cell = platform::VideoPeekWord(offset);
      if (CheckSnow) platform::EnableInterrupts();
      buffer[0] = static_cast<uint8_t>(cell & 0xFF);
      buffer[1] = static_cast<uint8_t>(cell >> 8);
    }
  }
}

// Takes the layout SaveRect writes, character then attribute, row after row; the same height and
// width must be given, or the rows shift.
void RestoreRect(uint8_t row, uint8_t col, uint8_t height, uint8_t width, const uint8_t* buffer) {
  if (height == 0 || width == 0) return;
  uint32_t offset = Offset(row, col);
  uint32_t skip = (Columns() - width) * 2;
  for (uint8_t y = 0; y < height; ++y, offset += skip) {
    for (uint8_t x = 0; x < width; ++x, offset += 2, buffer += 2) {
      uint16_t cell = static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
      if (CheckSnow) AwaitRetrace();
      platform::VideoPokeWord(offset, cell);
      if (CheckSnow) platform::EnableInterrupts();
    }
  }
}

namespace {
uint8_t ActivePage() { return platform::BiosPeek(platform::BiosActivePage); }
uint16_t CurrentShape() { return platform::BiosPeekWord(platform::BiosCursorShape); }
void SetShape(uint16_t shape) {
  Registers r;
  r.SetAh(0x01);
  r.Cx = shape;
  platform::BiosVideo(r);
}
}  // namespace

// The BIOS counts from 0, with the row in the high byte: row 5, column 10 becomes 0x0409.
void SetCursorPos(uint8_t row, uint8_t col) {
  Registers r;
  r.SetAh(0x02);
  r.SetBh(ActivePage());
  r.Dx = static_cast<uint16_t>(((row - 1) & 0xFF) << 8 | ((col - 1) & 0xFF));
  platform::BiosVideo(r);
}

// The shape comes by value, so one variable can serve as both arguments to swap shapes.
void SetCursorShape(uint16_t shape, uint16_t& old) {
  old = CurrentShape();
  SetShape(shape);
}

// Only flag bits change and the start and end lines survive, so ShowCursor can bring the shape
// back: 0x0607 becomes 0x2607 and then 0x0607 again.
void HideCursor() { SetShape(static_cast<uint16_t>((CurrentShape() & ~0x4000) | 0x2000)); }

void ShowCursor() { SetShape(static_cast<uint16_t>(CurrentShape() & ~0x2000)); }

// The BIOS keeps two bytes per page, column first and then row, both from 0; the row for page 1 is
// at offset 3.
uint8_t CursorRow() {
  return static_cast<uint8_t>(
      platform::BiosPeek(static_cast<uint16_t>(platform::BiosCursorPos + 1 + 2 * ActivePage())) + 1);
}

uint8_t CursorCol() {
  return static_cast<uint8_t>(platform::BiosPeek(static_cast<uint16_t>(platform::BiosCursorPos + 2 * ActivePage())) +
                              1);
}

}  // namespace screen
