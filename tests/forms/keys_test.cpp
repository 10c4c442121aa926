/*
 * Tests the layer under the forms: colour attributes and their monochrome translation, the message
 * line, the key reader, the cursor shapes and the ways the program ends. GetKey ties several of
 * these together: it runs the idle hook while no key waits, shows the key to KeyNotifyHook, clears
 * a shown message and then returns the key. The tests that end the program run in a child process
 * and are judged by its exit code and by what it prints to stderr.
 */
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "forms_fixture.h"
#include "platform/dos/runtime.h"
#include "platform/pc/console.h"
#include "screen/idle.h"

namespace formstest {
namespace {

using forms::ColorAttr;

void SetMode(uint8_t mode) { platform::BiosPoke(platform::BiosVideoMode, mode); }

TEST_F(FormsTest, ColorAttrFollowsTheVideoModeAtEveryCall) {
  // In colour mode the attribute is the background times 16 plus the foreground: 15 on 2 gives
  // 0x2F. In mode 7 that byte goes through the monochrome table, where 0x2F becomes 0x78 and 0x74
  // becomes 0x07. Background 9 loses its high bit and counts as 1.
  struct Case {
    uint8_t Mode, Fore, Back, Attr;
  } cases[] = {
      {3, 15, 2, 0x2F}, {7, 15, 2, 0x78}, {3, 4, 7, 0x74},
      {7, 4, 7, 0x07},  {3, 15, 9, 0x1F},  // background high bit dropped with the blink bit
      {7, 0, 0, 0x00},  {3, 7, 0, 0x07},
  };
  for (const Case& c : cases) {
    SetMode(c.Mode);
    EXPECT_EQ(ColorAttr(c.Fore, c.Back), c.Attr)
        << "mode " << int(c.Mode) << " colours " << int(c.Fore) << "," << int(c.Back);
  }
}

// The colour roles keep the bytes the screens were designed with; the rest
// of the tests compare with the names.
TEST(Palette, EveryRoleHasItsDesignedAttribute) {
  using forms::Palette;
  const struct {
    forms::ColorPair colours;
    uint8_t attr;
    const char* role;
  } roles[] = {
      {Palette::Screen, 0x07, "Screen"},
      {Palette::HeadFrame, 0x43, "HeadFrame"},
      {Palette::Plate, 0x40, "Plate"},
      {Palette::PlateName, 0x4B, "PlateName"},
      {Palette::BoxLine, 0x13, "BoxLine"},
      {Palette::BoxInside, 0x10, "BoxInside"},
      {Palette::Label, 0x1A, "Label"},
      {Palette::Field, 0x2F, "Field"},
      {Palette::CounterLabel, 0x1C, "CounterLabel"},
      {Palette::Counter, 0x1F, "Counter"},
      {Palette::MonoCounter, 0x01, "MonoCounter"},
      {Palette::KeyLine, 0x30, "KeyLine"},
      {Palette::KeyGap, 0x0F, "KeyGap"},
      {Palette::RunText, 0x0F, "RunText"},
      {Palette::Aborted, 0x04, "Aborted"},
      {Palette::Message, 0x9C, "Message"},
      {Palette::UtilityMessage, 0xCB, "UtilityMessage"},
      {Palette::AboutPage, 0x5F, "AboutPage"},
      {Palette::AboutPageFrame, 0x13, "AboutPageFrame"},
      {Palette::SyntaxPage, 0xF1, "SyntaxPage"},
      {Palette::SyntaxPageFrame, 0x21, "SyntaxPageFrame"},
      {Palette::PickList, 0x02, "PickList"},
      {Palette::PickFrame, 0x12, "PickFrame"},
      {Palette::PickPrompt, 0x0E, "PickPrompt"},
      {Palette::PickField, 0x0F, "PickField"},
      {Palette::NoFiles, 0x40, "NoFiles"},
      {Palette::NoFilesKey, 0x4E, "NoFilesKey"},
  };
  for (const auto& r : roles) EXPECT_EQ(r.colours.Attr(), r.attr) << r.role;
}

// The monochrome table, rebuilt from its rule and its exceptions.
TEST(MonoMap, MatchesTheRuleWithItsExceptions) {
  for (int v = 0; v < 256; ++v) {
    // The high digit holds the blink bit and the background, the low digit the foreground. For
    // 0x9E the 9 picks the fourth group, and 14 is bright, so the result is 0x8F.
    int high = v >> 4, low = v & 15;
    bool bright = low >= 8;
    int expected = 0;
    switch (high) {
      case 0:
      case 1:
      case 4:
      case 6: expected = bright ? 0x0F : 0x07; break;
      case 2:
      case 3:
      case 5: expected = bright ? 0x78 : 0x70; break;
      case 7: expected = 0x70; break;
      case 8:
      case 9:
      case 0xB:
      case 0xD: expected = bright ? 0x8F : 0x87; break;
      case 0xA:
      case 0xC:
      case 0xE: expected = bright ? 0xF8 : 0xF0; break;
      default: expected = 0xF0; break;
    }
    // These replace the rule's result, so they have to come second. Entries with two equal digits
    // get 0x00 or 0xFF, except 0x77, which keeps the rule's 0x70. Without its own case 0x80 would
    // come out as 0x87.
    switch (v) {
      case 0x00:
      case 0x08:
      case 0x11:
      case 0x44:
      case 0x66:
      case 0x99:
      case 0xBB:
      case 0xDD: expected = 0x00; break;
      case 0x22:
      case 0x33:
      case 0x55:
      case 0x88:
      case 0xAA:
      case 0xCC:
      case 0xEE:
      case 0xFF: expected = 0xFF; break;
      case 0x74: expected = 0x07; break;
      case 0x7C: expected = 0x0F; break;
      case 0x80: expected = 0x80; break;
      default: break;
    }
    EXPECT_EQ(forms::MonoMap[v], expected) << "attribute " << std::hex << v;
  }
}

TEST_F(FormsTest, MonoTranslateMapsOnlyTheRectangleAndOnlyInMode7) {
  static screen::ScreenImage image;
  for (int i = 0; i < screen::ScreenImageBytes; i += 2) {
    image[i] = 'x';
    image[i + 1] = 0x9E;  // blinking yellow on blue: 8F on monochrome
  }
  SetMode(3);
  forms::MonoTranslate(image, 1, 1, 25, 80);
  EXPECT_EQ(image[1], 0x9E);

  SetMode(7);
  forms::MonoTranslate(image, 2, 3, 2, 4);  // rows 2-3, columns 3-6
  // Two opposite corners of the rectangle must change and the cell just beyond each side must not,
  // which catches a size counted one too far.
  auto attr = [&](int row, int col) { return image[support::CellOffset(row, col) + 1]; };
  EXPECT_EQ(attr(2, 3), 0x8F);
  EXPECT_EQ(attr(3, 6), 0x8F);
  EXPECT_EQ(attr(2, 2), 0x9E);
  EXPECT_EQ(attr(2, 7), 0x9E);
  EXPECT_EQ(attr(4, 3), 0x9E);
  EXPECT_EQ(attr(1, 3), 0x9E);
  EXPECT_EQ(image[support::CellOffset(2, 3)], 'x');
}

TEST_F(FormsTest, FirstMessageWritesItsDefaultsBackAndTheNextKeyRestoresTheLine) {
  screen::WriteAt(25, 1, 0x1E, "status line underneath");
  forms::ShowMessage("*** File not found ***");
  // SetUp cleared the settings, so ShowMessage has to fill in the row, the column and the
  // attribute itself; 156 is 0x9C, the value of Palette::Message.
  EXPECT_EQ(forms::FormSettings.MessageRow, 25);
  EXPECT_EQ(forms::FormSettings.MessageCol, 1);
  EXPECT_EQ(forms::FormSettings.MessageAttr, 156);
  EXPECT_EQ(support::TextAt(25, 1, 22), "*** File not found ***");
  EXPECT_EQ(support::AttrAt(25, 1), 156);
  EXPECT_EQ(support::Tones(), "F");
  EXPECT_TRUE(forms::MessageShown());

  // The key that clears the message is still handed to the caller.
  platform::QueueKeyCode('q');
  EXPECT_EQ(forms::GetKey(), 'q');
  EXPECT_FALSE(forms::MessageShown());
  EXPECT_EQ(support::TextAt(25, 1, 22), "status line underneath");
  EXPECT_EQ(support::AttrAt(25, 1), 0x1E);
  EXPECT_EQ(support::AttrAt(25, 22), 0x1E);
}

TEST_F(FormsTest, MessageUsesTheProgramsSettingsUnmapped) {
  forms::FormSettings.MessageRow = 20;
  forms::FormSettings.MessageCol = 5;
  // 203 is 0xCB, which the monochrome table would turn into 0xF8. It must reach the screen as it
  // is, even in mode 7.
  forms::FormSettings.MessageAttr = 203;
  SetMode(7);
  forms::ShowMessage("*** Invalid filename ***");
  EXPECT_EQ(support::TextAt(20, 5, 24), "*** Invalid filename ***");
  EXPECT_EQ(support::AttrAt(20, 5), 203);
  forms::ClearMessage();
  EXPECT_EQ(support::TextAt(20, 5, 24), std::string(24, ' '));
}

TEST_F(FormsTest, EmptyMessageStillSoundsAndIsClearedByTheNextKey) {
  forms::ShowMessage("");
  EXPECT_EQ(support::Tones(), "F");
  // An empty message still counts as shown until a key is read, so the state cannot be judged by
  // the length of the text.
  EXPECT_TRUE(forms::MessageShown());
  EXPECT_EQ(support::TextAt(25, 1, 2), "  ");
  platform::QueueKeyCode(forms::KeyF1);
  EXPECT_EQ(forms::GetKey(), forms::KeyF1);
  EXPECT_FALSE(forms::MessageShown());
}

int g_idleCalls = 0;
void IdleThenKey() {
  if (++g_idleCalls == 3) platform::QueueKeyCode(forms::KeyF10);
}

TEST_F(FormsTest, GetKeyGivesTheIdleHookItsTurnsAndDecodesExtendedKeys) {
  g_idleCalls = 0;
  screen::IdleHook = IdleThenKey;
  EXPECT_EQ(forms::GetKey(), forms::KeyF10);
  EXPECT_EQ(g_idleCalls, 3);

  support::QueueKeys({forms::KeyF1, forms::KeyEsc, 1, forms::KeyShiftTab, 200});
  // Extended keys come back as 1000 plus the key's scan code, F1 as 1059 and Shift-Tab as 1015, so
  // they cannot be mixed up with the characters 27, 1 and 200.
  for (uint16_t expected : {1059, 27, 1, 1015, 200}) EXPECT_EQ(forms::GetKey(), expected);
  EXPECT_EQ(g_idleCalls, 3);  // never called while a key waits
}

// With nothing to do while idle the reader waits in the keyboard itself, for
// a key that comes later on an input that stays open.
TEST_F(FormsTest, GetKeyWithoutAnIdleProcedureWaitsForTheKey) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int savedStdin = dup(STDIN_FILENO);
  // Stdin has to be the pipe before StartKeyInput is called. The write end stays open in this
  // process, so the reader meets a pause and not the end of the input.
  dup2(fds[0], STDIN_FILENO);
  platform::StartKeyInput(false);
  screen::IdleHook = nullptr;
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // ESC O Q is what a terminal sends for F2, with a plain z behind it. The two GetKey calls show
    // that the three bytes become one key and that the z is not lost.
    EXPECT_EQ(write(fds[1], "\x1bOQz", 4), 4);
  });
  EXPECT_EQ(forms::GetKey(), forms::KeyF2);
  EXPECT_EQ(forms::GetKey(), 'z');
  // The thread uses fds by reference, so it has to finish before the pipe is closed.
  typist.join();
  dup2(savedStdin, STDIN_FILENO);
  for (int fd : {savedStdin, fds[0], fds[1]}) close(fd);
  support::OpenQuietInput();
}

std::vector<uint16_t> g_notified;
bool g_messageAtNotify = false;
void Notified(uint16_t key) {
  g_notified.push_back(key);
  // Overwritten at each key, so the test has to look right after the first GetKey; by the second
  // key the message is gone.
  g_messageAtNotify = forms::MessageShown();
}

// A key watcher sees each key as the form will act on it, while the message
// the key is about to clear still shows.
TEST_F(FormsTest, GetKeyShowsTheKeyHookEveryKeyBeforeActingOnIt) {
  g_notified.clear();
  screen::KeyNotifyHook = Notified;
  forms::ShowMessage("*** Invalid date ***");
  support::QueueKeys({forms::KeyF2, 'a'});
  EXPECT_EQ(forms::GetKey(), forms::KeyF2);
  EXPECT_TRUE(g_messageAtNotify);
  EXPECT_EQ(forms::GetKey(), 'a');
  // The fixture does not reset this hook; left set, it would go on recording in later tests.
  screen::KeyNotifyHook = nullptr;
  EXPECT_EQ(g_notified, (std::vector<uint16_t>{forms::KeyF2, 'a'}));
}

TEST(KeyInList, OnlyTheCountedSlotsCount) {
  forms::KeyList list;
  list.Count = 2;
  list.Keys[0] = forms::KeyEnter;
  list.Keys[1] = forms::KeyF10;
  // Esc lies in a slot past Count and must not be found. The empty list is asked for 0, a value
  // that an unused slot may well hold.
  list.Keys[2] = forms::KeyEsc;
  EXPECT_TRUE(forms::KeyInList(forms::KeyF10, list));
  EXPECT_FALSE(forms::KeyInList(forms::KeyEsc, list));
  EXPECT_FALSE(forms::KeyInList(0, forms::KeyList{}));
}

TEST_F(FormsTest, CursorShapesFollowTheDisplay) {
  struct Case {
    uint8_t Display;
    // The high byte of a shape is the cursor's first scan line and the low byte its last: 0x0607
    // is a thin line at the bottom, 0x0207 a taller block for insert mode.
    uint16_t Overwrite, Insert;
  } cases[] = {
      {1, 0x0B0C, 0x060C},  {2, 0x0607, 0x0207},  {4, 0x0607, 0x0207}, {5, 0x0607, 0x0207},
      {11, 0x0607, 0x0207}, {12, 0x0607, 0x0207}, {7, 0x0D0E, 0x000D}, {8, 0x0D0E, 0x000D},
  };
  for (const Case& c : cases) {
    screen::DisplayType = c.Display;
    forms::FormsInit();
    forms::PlaceCursor(3, 7, true, false, 14, 1);
    EXPECT_EQ(support::CursorShape(), c.Overwrite) << "display " << int(c.Display);
    forms::PlaceCursor(3, 7, true, true, 14, 1);
    EXPECT_EQ(support::CursorShape(), c.Insert) << "display " << int(c.Display);
  }
  EXPECT_EQ(support::CursorRow(), 3);
  EXPECT_EQ(support::CursorCol(), 7);
  EXPECT_EQ(platform::ConsoleAttr(), 0x1E);
  // Hiding the cursor still moves it, so the row must follow.
  forms::PlaceCursor(4, 1, false, true, 7, 0);
  EXPECT_TRUE(support::CursorHidden());
  EXPECT_EQ(support::CursorRow(), 4);
}

// Runs after the forms' exit handler: reports what the user is left with.
void ReportScreen() {
  std::fprintf(stderr, "[%s] cursor %s attr %02X\n", support::TextAt(1, 1, 24).c_str(),
               support::CursorHidden() ? "hidden" : "visible", support::AttrAt(1, 1));
}

void StartFormsOnScreen() {
  platform::InitMachine(platform::Machine::VgaColor);
  screen::DetectVideo();
  platform::ConsoleUseScreen(true);
  // Set before FormsInit, whose own exit handler runs first and then passes on to this one; the
  // report therefore shows the cursor as that handler left it.
  platform::SetExitProc(ReportScreen);
  forms::FormsInit();
}

TEST(FormsDeathTest, AbortByUserClearsTheScreenAndEndsWithCode0) {
  // The line is filled and the cursor hidden beforehand, so the report proves that both were
  // changed on the way out. Attribute 04 is that of Palette::Aborted.
  EXPECT_EXIT(
      {
        StartFormsOnScreen();
        screen::WriteAt(1, 1, forms::Palette::Field.Attr(), "some form text");
        screen::HideCursor();
        forms::AbortByUser();
      },
      testing::ExitedWithCode(0), R"(\[Program aborted by user\.\] cursor visible attr 04)");
}

TEST(FormsDeathTest, ExitHandlerShowsTheCursorAndKeepsTheChain) {
  EXPECT_EXIT(
      {
        StartFormsOnScreen();
        screen::HideCursor();
        platform::Halt(5);
      },
      testing::ExitedWithCode(5), "cursor visible");
}

// Piped keys ran out while the form waited: nobody chose to stop, so the
// screen stays as the form left it (no "aborted by user") and the exit code
// is the one for input that ran out.
TEST(FormsDeathTest, EndOfPipedKeysLeavesTheFormAndEndsWithCode66) {
  // The queued a satisfies the first GetKey. The second finds the queue empty and /dev/null at its
  // end, so it does not return. Stdin is replaced in the child only, as EXPECT_EXIT runs the block
  // in a process of its own.
  EXPECT_EXIT(
      {
        StartFormsOnScreen();
        screen::WriteAt(1, 1, forms::Palette::Field.Attr(), "some form text");
        int none = open("/dev/null", O_RDONLY);
        dup2(none, STDIN_FILENO);
        platform::StartKeyInput(false);
        platform::QueueKeyCode('a');
        forms::GetKey();
        forms::GetKey();
      },
      testing::ExitedWithCode(66), R"(\[some form text *\] cursor visible attr 2F)");
}

}  // namespace
}  // namespace formstest
