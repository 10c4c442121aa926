// The renderer's attribute and cursor rules, the code page, and the programs
// of the terminal layer run through pipes (batch mode).
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/dos/cp437.h"
#include "platform/dos/runtime.h"
#include "platform/pc/keyboard.h"
#include "platform/term/colours.h"
#include "platform/term/render.h"
#include "support/temp_dir.h"

namespace {

// Checks the terminal layer at two levels. The first tests call its conversion functions and key
// queue inside the test process and compare the results with fixed tables or with the system's own
// converter. The PipeMode tests start the probe program with keys on its standard input and cut
// its standard output into lines, one for each screen row. Their expected rows therefore depend on
// the positions and texts the probe draws.
TEST(AttributeSgr, ColoursBoldAndMonochrome) {
  struct Case {
    // PC attributes keep blue in bit 0 and red in bit 2, ANSI the other way round. So 0x63,
    // background 6 and foreground 3, becomes 43 and 36.
    int Attr, Colors;
    bool Mono;
    const char* Sgr;
  } cases[] = {
      {0x9C, 256, false, "\x1b[0;91;44;5m"},  // blinking light red on blue
      {0x9C, 8, false, "\x1b[0;1;31;44;5m"},  // bright as bold on 8 colours
      {0x1E, 16, false, "\x1b[0;93;44m"},
      {0x08, 256, false, "\x1b[0;90;40m"},  // shadow
      {0x07, 8, false, "\x1b[0;37;40m"},
      {0x63, 16, false, "\x1b[0;36;43m"},  // PC cyan on brown: ANSI order differs
      {0x00, 8, true, "\x1b[0;8m"},        // monochrome: hidden
      {0x70, 8, true, "\x1b[0;7m"},        // reverse
      {0x78, 8, true, "\x1b[0;7;1m"},
      {0x01, 8, true, "\x1b[0;4m"},  // underline
      {0x09, 8, true, "\x1b[0;4;1m"},
      {0x0F, 8, true, "\x1b[0;1m"},
      {0x87, 8, true, "\x1b[0;5m"},
      {0x07, 8, true, "\x1b[0m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::AttributeSgr(static_cast<uint8_t>(c.Attr), c.Colors, c.Mono), c.Sgr)
        << "attribute " << std::hex << c.Attr << " colours " << std::dec << c.Colors << " mono " << c.Mono;
  }
}

TEST(CursorShape, InsertIsABlockOverwriteALine) {
  struct Case {
    // The high byte is the first scan line, the low byte the last, and 0x2000 hides the cursor.
    // The first line alone does not decide: 0x060C is a block, 0x0607 a line.
    uint16_t Shape;
    bool Block, Hidden;
  } cases[] = {
      {0x0D0E, false, false}, {0x000D, true, false},  // VGA
      {0x0B0C, false, false}, {0x060C, true, false},  // monochrome adapter
      {0x0607, false, false}, {0x0207, true, false},  // CGA and EGA
      {0x2D0E, false, true},  {0x200D, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::CursorShapeIsBlock(c.Shape), c.Block) << std::hex << c.Shape;
    EXPECT_EQ(platform::CursorShapeHidden(c.Shape), c.Hidden) << std::hex << c.Shape;
  }
}

TEST(Cp437, UpperHalfMatchesTheSystemConverterBothWays) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would fill the four
  // bytes of out.
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter";
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in = static_cast<char>(b);
    char32_t out = 0;
    // iconv moves the pointers and lowers the counts, so they are set afresh for each byte.
    char* ip = &in;
    char* op = reinterpret_cast<char*>(&out);
    size_t il = 1, ol = sizeof out;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << b;
    EXPECT_EQ(static_cast<uint32_t>(platform::Cp437ToUnicode(static_cast<uint8_t>(b))), static_cast<uint32_t>(out))
        << std::hex << b;
    EXPECT_EQ(platform::UnicodeToCp437(out), b) << std::hex << b;
  }
  iconv_close(cd);
  // Glyphs of the control bytes are shown but never typed.
  EXPECT_EQ(platform::UnicodeToCp437(U'\u2666'), -1);
  EXPECT_EQ(platform::UnicodeToCp437(U'\u20AC'), -1);
}

TEST(KeyboardDeathTest, KeysInDosFormAndTheEndOfKeys) {
  // The queue outlives a single test, so keys left in it would be read first.
  platform::ClearKeyQueue();
  platform::QueueKeyCode(1059);
  platform::QueueKeyCode('a');
  ASSERT_TRUE(platform::KeyPressed());
  // A code above 1000 takes two reads, 0 and then the rest: 1059 gives 0 and 59.
  EXPECT_EQ(platform::ReadKey(), 0);
  EXPECT_EQ(platform::ReadKey(), 59);
  EXPECT_EQ(platform::ReadKey(), 'a');
  // Nobody is left to press a key: the program must end, not hang.
  EXPECT_EXIT(platform::KeyPressed(), testing::ExitedWithCode(66), "^end of input while waiting for a key\n$");
  // The block runs in a child process, so the handler it sets does not stay behind in this one.
  EXPECT_EXIT(
      {
        platform::SetEndOfKeysHandler([] { platform::Halt(7); });
        platform::ReadKey();
      },
      testing::ExitedWithCode(7), "");
}

// --- the probe program through pipes ---

std::string Probe() { return support::Program("screen_probe"); }

// Keeps empty lines but drops text after the last newline: "a\n\nb" gives "a" and "".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

TEST(PipeMode, KeysArriveDecodedAndTheFinalScreenIsText) {
  support::TempDir dir;
  // The last ESC has nothing after it, so it counts as the Esc key and ends the probe. The two
  // bytes of é arrive as one key, 130, its code page 437 value.
  auto r = support::RunCommand("env -u NO_COLOR TERM=xterm-256color " + Probe() + " " + (dir / "keys"),
                               std::string("\x1bOP\x1b[21~xy\x03\x1b[1;5D\xC3\xA9\x1b"));
  EXPECT_EQ(r.Status, 0) << r.Err;
  // In a pipe Ctrl-C is an ordinary key.
  EXPECT_EQ(support::ReadFile(dir / "keys"), "1059\n1068\n120\n121\n3\n1115\n130\n27\n");
  auto lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 25u) << r.Out;
  EXPECT_EQ(r.Out.find('\x1b'), std::string::npos);
  EXPECT_EQ(
      lines[0], "╔" + [] {
        std::string s;
        // The character takes several bytes in UTF-8, so a string of 78 equal chars cannot stand
        // for it.
        for (int i = 0; i < 78; ++i) s += "═";
        return s;
      }() + "╗");
  EXPECT_EQ(lines[2], "║                             SCREEN PROBE                                     ║");
  EXPECT_EQ(lines[6], "│ shades ░▒▓█ half ▄▀▌▐                │");
  EXPECT_EQ(lines[8], "│ café ßµΩ ☺♥⌂                         │");
  EXPECT_EQ(lines[20], "  keys: 1059 1068 120 121 3 1115 130 27");  // trailing blanks trimmed
  EXPECT_EQ(lines[22], "  video mode 3");                           // TERM plays no part here
  EXPECT_EQ(lines[23], "");
}

TEST(PipeMode, EndOfInputWhileAKeyIsAwaited) {
  // Without an Esc the probe runs out of input, yet its screen must still be printed.
  auto r = support::RunCommand(Probe(), "xy");
  EXPECT_EQ(r.Status, 66);
  EXPECT_EQ(r.Err, "end of input while waiting for a key\n");
  auto lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[20], "  keys: 120 121");
}

TEST(PipeMode, NoColorGivesTheMonochromeScreen) {
  // An empty NO_COLOR counts as unset and leaves colour mode 3.
  for (auto [env, mode] : {std::pair{"NO_COLOR=1", "  video mode 7"}, std::pair{"NO_COLOR=", "  video mode 3"},
                           std::pair{"TERM=vt220", "  video mode 3"}}) {
    auto r = support::RunCommand(std::string("env -u NO_COLOR ") + env + " " + Probe(), "\x1b");
    auto lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 25u) << env;
    EXPECT_EQ(lines[22], mode) << env;
  }
}

}  // namespace
