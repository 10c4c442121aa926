/*
 * Checks the screen functions against simulated PCs: a test sets up a machine with InitScreen,
 * draws, and reads cells back as character and attribute, with rows and columns counted from 1.
 * The detection tests compare the screen variables with what is expected of each machine. The
 * other tests share a fixture that starts from a blank colour VGA screen in attribute 0x07. Screen
 * width, active page and cursor are kept in the BIOS data area, so tests that change the width or
 * the page there put it back before reading on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/bios.h"
#include "screen/video.h"
#include "support/screen_harness.h"

namespace {

using platform::Machine;
using support::AttrAt;
using support::CharAt;

// What the screen variables must hold once InitScreen has set up the machine Pc; Name only labels
// a failure.
struct Detection {
  const char* Name;
  Machine Pc;
  uint8_t DisplayType;
  bool Snow;
  uint8_t Rows;
  uint8_t Cols;
  uint16_t Segment;
  uint8_t Model;
};

// Snow checking is expected on Cga80 and EgaInactive only: Cga40 has the same display type but
// goes without. The segment is 0xB000 for VgaMono, Mda and EgaMono, and 0xB800 for the rest.
const Detection Detections[] = {
    {"VgaColor", Machine::VgaColor, 8, false, 25, 80, 0xB800, 0xFC},
    {"VgaMono", Machine::VgaMono, 7, false, 25, 80, 0xB000, 0xFC},
    {"Vga43", Machine::Vga43, 8, false, 43, 80, 0xB800, 0xFC},
    {"Vga50", Machine::Vga50, 8, false, 50, 80, 0xB800, 0xFC},
    {"Mda", Machine::Mda, 1, false, 25, 80, 0xB000, 0xFE},
    {"Cga80", Machine::Cga80, 2, true, 25, 80, 0xB800, 0xFF},
    {"Cga40", Machine::Cga40, 2, false, 25, 40, 0xB800, 0xFF},
    {"EgaColor", Machine::EgaColor, 4, false, 25, 80, 0xB800, 0xFC},
    {"EgaMono", Machine::EgaMono, 5, false, 25, 80, 0xB000, 0xFC},
    // The EGA sits beside a CGA that drives the display: the CGA rules hold.
    {"EgaInactive", Machine::EgaInactive, 2, true, 25, 80, 0xB800, 0xFC},
    {"PcJr", Machine::PcJr, 2, false, 25, 80, 0xB800, 0xFD},
    {"Convertible", Machine::Convertible, 2, false, 25, 80, 0xB800, 0xF9},
    {"Pc3270", Machine::Pc3270, 2, false, 25, 80, 0xB800, 0xFE},
    {"CgaOnVgaBios", Machine::CgaOnVgaBios, 2, false, 25, 80, 0xB800, 0xFC},
};

TEST(DetectVideo, EachMachineProfile) {
  for (const Detection& d : Detections) {
    SCOPED_TRACE(d.Name);
    support::InitScreen(d.Pc);
    EXPECT_EQ(screen::DisplayType, d.DisplayType);
    EXPECT_EQ(screen::CheckSnow, d.Snow);
    EXPECT_EQ(screen::ScreenRows, d.Rows);
    EXPECT_EQ(screen::ScreenCols, d.Cols);
    EXPECT_EQ(screen::VideoSegment, d.Segment);
    EXPECT_EQ(screen::MachineModel, d.Model);
  }
}

TEST(DetectVideo, VgaBiosGetsCursorEmulationSwitchedOn) {
  support::InitScreen(Machine::VgaColor);
  // 0x61 has bit 0 set, so a cleared bit afterwards can only come from the detection that follows.
  platform::BiosPoke(platform::BiosEgaInfo, 0x61);
  screen::DetectVideo();
  EXPECT_EQ(platform::BiosPeek(platform::BiosEgaInfo) & 1, 0);
}

class Video : public testing::Test {
 protected:
  void SetUp() override { support::InitScreen(Machine::VgaColor); }
};

TEST_F(Video, CentringPutsTheOddSpareColumnRight) {
  struct Case {
    uint8_t Left, Right;
    std::string Text;
    int Column;
  };
  // The start column is (Left + Right + 1 - length) / 2, rounded down. Eleven characters in 1 to
  // 80 give 71 / 2 = 35, leaving 34 blanks on the left and 35 on the right; "abc" in 11 to 20
  // gives 29 / 2 = 14.
  const Case cases[] = {
      {1, 80, "0123456789", 36},
      {1, 80, "0123456789A", 35},
      {1, 10, "ab", 5},
      {11, 20, "abc", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    support::InitScreen(Machine::VgaColor);
    screen::WriteCentered(3, c.Left, c.Right, 0x1E, c.Text);
    EXPECT_EQ(CharAt(3, c.Column), c.Text[0]);
    EXPECT_EQ(AttrAt(3, c.Column), 0x1E);
    EXPECT_EQ(CharAt(3, c.Column - 1), ' ');
    EXPECT_EQ(CharAt(3, c.Column + static_cast<int>(c.Text.size())), ' ');
  }
  support::InitScreen(Machine::VgaColor);
  // Boxes follow the same rule with their width as the length: 11 columns start at 35, and 10
  // columns cover 36 to 45, so columns 35 and 46 must keep 0x07.
  screen::FillBoxCentered(2, 1, 80, 2, 11, 0x4F, '#');
  screen::SetAttrBoxCentered(5, 1, 80, 1, 10, 0x70);
  EXPECT_EQ(support::ScreenLine(2), std::string(34, ' ') + std::string(11, '#'));
  EXPECT_EQ(support::ScreenLine(3), std::string(34, ' ') + std::string(11, '#'));
  EXPECT_EQ(AttrAt(2, 35), 0x4F);
  EXPECT_EQ(AttrAt(5, 35), 0x07);
  EXPECT_EQ(AttrAt(5, 36), 0x70);
  EXPECT_EQ(AttrAt(5, 45), 0x70);
  EXPECT_EQ(AttrAt(5, 46), 0x07);
}

TEST_F(Video, NegativeAttributeKeepsTheColours) {
  // Rows 2 and 3 get a colour of their own first, since on a screen still in 0x07 a write that
  // reset the attribute would go unnoticed.
  screen::SetAttrBox(2, 1, 2, 80, 0x1F);
  screen::WriteAt(2, 5, -1, "text");
  screen::FillBox(3, 10, 1, 3, -1, 'x');
  screen::SetAttrBox(2, 1, 2, 80, -1);
  EXPECT_EQ(support::ScreenLine(2), "    text");
  EXPECT_EQ(support::ScreenLine(3), "         xxx");
  EXPECT_EQ(support::AttrGrid(2, 4, 2, 7), "1F 1F 1F 1F 1F 1F 1F\n1F 1F 1F 1F 1F 1F 1F\n");
  EXPECT_EQ(AttrAt(4, 1), 0x07);
}

TEST_F(Video, WritesFollowTheColumnWordAndRunOnPastTheEdge) {
  // Only two characters fit on row 1. The next cell in video memory is row 2, column 1, so the
  // text carries on there instead of being cut.
  screen::WriteAt(1, 79, 0x07, "abcd");
  EXPECT_EQ(support::ScreenLine(1).substr(78), "ab");
  EXPECT_EQ(support::ScreenLine(2), "cd");
  // Another program part switched to 40 columns after start-up.
  platform::BiosPokeWord(platform::BiosColumns, 40);
  // With 40 columns, row 2, column 1 is cell (2 - 1) * 40 = 40, counted from 0. Read back at 80
  // columns, that cell is row 1, column 41.
  screen::WriteChars(2, 1, 0x07, 2, "xy");
  platform::BiosPokeWord(platform::BiosColumns, 80);
  EXPECT_EQ(CharAt(1, 41), 'x');
  EXPECT_EQ(CharAt(1, 42), 'y');
}

TEST_F(Video, EmptyWritesAndRectanglesTouchNothing) {
  std::vector<uint8_t> before = support::Snapshot();
  // The buffer differs from the blank screen, so one cell restored by mistake changes the
  // snapshot, and one cell saved by mistake overwrites the first 'Q'.
  uint8_t buffer[4] = {'Q', 0x4E, 'Q', 0x4E};
  screen::WriteAt(1, 1, 0x70, "");
  // The count decides, not the text: "abc" with a count of 0 writes nothing.
  screen::WriteChars(1, 1, 0x70, 0, "abc");
  screen::FillBox(1, 1, 0, 5, 0x70, '#');
  screen::FillBox(1, 1, 5, 0, 0x70, '#');
  screen::SetAttrBox(1, 1, 0, 5, 0x70);
  screen::RestoreRect(1, 1, 0, 2, buffer);
  screen::RestoreRect(1, 1, 2, 0, buffer);
  screen::SaveRect(1, 1, 0, 2, buffer);
  EXPECT_EQ(support::Snapshot(), before);
  EXPECT_EQ(buffer[0], 'Q');
}

TEST_F(Video, SaveAndRestoreRoundTrip) {
  for (int row = 1; row <= 25; ++row)
    screen::FillBox(static_cast<uint8_t>(row), 1, 1, 80, static_cast<int16_t>(row), static_cast<char>('A' + row));
  std::vector<uint8_t> before = support::Snapshot();
  uint8_t buffer[2 * 3 * 5];
  // Rows are packed without gaps, two bytes a cell with the character first, so byte 2 * 3 + 1 = 7
  // is the attribute of row 5, column 78.
  screen::SaveRect(4, 78, 3, 3, buffer);  // a corner rectangle
  EXPECT_EQ(buffer[0], 'A' + 4);
  EXPECT_EQ(buffer[1], 4);
  EXPECT_EQ(buffer[2 * 3 + 1], 5);  // second row starts after three cells
  // This blanks rows 3 to 8, more than the saved rows 4 to 6, so row 3 shows whether the restore
  // keeps to its rectangle.
  screen::FillBox(3, 70, 6, 11, 0x70, ' ');
  screen::RestoreRect(4, 78, 3, 3, buffer);
  EXPECT_EQ(CharAt(4, 78), 'A' + 4);
  EXPECT_EQ(CharAt(3, 78), ' ');

  uint8_t image[screen::ScreenImageBytes];
  support::InitScreen(Machine::VgaColor);
  // A full-screen rectangle has the same byte order as a snapshot, so the old picture can be put
  // back on a fresh screen and compared byte for byte.
  for (int i = 0; i < screen::ScreenImageBytes; ++i) image[i] = before[static_cast<size_t>(i)];
  screen::RestoreRect(1, 1, 25, 80, image);
  EXPECT_EQ(support::Snapshot(), before);
  uint8_t copy[screen::ScreenImageBytes];
  screen::SaveRect(1, 1, 25, 80, copy);
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + sizeof copy), before);
}

// The same drawing with and without the retrace waits.
void DrawEverything() {
  // 300 characters fill three rows and 60 columns of the fourth. The alphabet does not divide
  // evenly into 80 columns, so a row written in the wrong place shows.
  std::string longText(300, '.');
  for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  screen::WriteAt(1, 1, 0x1E, longText);
  screen::WriteAt(6, 1, -1, longText);
  screen::WriteCentered(12, 1, 80, 0x4F, "centred");
  screen::WriteChars(13, 3, 0x20, 5, "chars");
  screen::FillBox(14, 2, 5, 60, 0x30, '\xB1');
  screen::FillBox(15, 5, 3, 20, -1, '*');
  screen::SetAttrBox(16, 1, 4, 79, 0x5A);
  uint8_t buffer[2 * 4 * 30];
  screen::SaveRect(1, 10, 4, 30, buffer);
  screen::RestoreRect(20, 40, 4, 30, buffer);
}

TEST_F(Video, SnowFreeWritesGiveTheSamePicture) {
  support::InitScreen(Machine::VgaColor);
  DrawEverything();
  std::vector<uint8_t> direct = support::Snapshot();

  support::InitScreen(Machine::Cga80);
  // Without snow checking both pictures would come from the direct path and the comparison would
  // prove nothing. The count of status port reads then shows that the waits really took place.
  ASSERT_TRUE(screen::CheckSnow);
  DrawEverything();
  EXPECT_GT(platform::StatusPortReads(), 1000u);
  EXPECT_EQ(support::Snapshot(), direct);
}

TEST_F(Video, CursorThroughTheBios) {
  screen::SetCursorPos(10, 20);
  // The BIOS counts from 0 and keeps the column in the low byte and the row in the high byte: row
  // 10, column 20 is stored as 19, then 9.
  EXPECT_EQ(platform::BiosPeek(platform::BiosCursorPos), 19);
  EXPECT_EQ(platform::BiosPeek(platform::BiosCursorPos + 1), 9);
  EXPECT_EQ(screen::CursorRow(), 10);
  EXPECT_EQ(screen::CursorCol(), 20);

  // The cursor belongs to the active display page.
  platform::BiosPoke(platform::BiosActivePage, 2);
  screen::SetCursorPos(3, 4);
  // Each page has its own two-byte position, so page 2 is at offset 4, and row 3, column 4 reads
  // 0x0203. Page 0 still holds row 10 when it becomes active again.
  EXPECT_EQ(platform::BiosPeekWord(platform::BiosCursorPos + 4), 0x0203);
  EXPECT_EQ(screen::CursorRow(), 3);
  platform::BiosPoke(platform::BiosActivePage, 0);
  EXPECT_EQ(screen::CursorRow(), 10);

  uint16_t old = 0;
  screen::SetCursorShape(0x4007, old);
  EXPECT_EQ(old, 0x0607);
  screen::HideCursor();
  EXPECT_EQ(platform::BiosPeekWord(platform::BiosCursorShape), 0x2007);
  screen::ShowCursor();
  EXPECT_EQ(platform::BiosPeekWord(platform::BiosCursorShape), 0x0007);
}

}  // namespace
