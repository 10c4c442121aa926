/*
 * Checks the string helpers by comparing their results with literal texts, positions and flags,
 * mostly in tables with one row per case. Results that are texts pass through S, so they are
 * compared as std::string. Positions count from 1, and 255 characters is the longest text tried.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/strings.h"

namespace {

using text::Str;

std::string S(const Str& s) { return s.str(); }

TEST(Strings, PadRight) {
  EXPECT_EQ(S(text::PadRight("ABC", 3)), "ABC");
  EXPECT_EQ(S(text::PadRight("ABC", 5)), "ABC  ");
  // The width is exact: a longer text loses its tail, so six characters at width 4 keep the first
  // four.
  EXPECT_EQ(S(text::PadRight("ABCDEF", 4)), "ABCD");
  EXPECT_EQ(S(text::PadRight("ABC", 0)), "");
  EXPECT_EQ(S(text::PadRight("", 255)), std::string(255, ' '));
}

// Only the last part of a name decides whether it has an extension.
TEST(Strings, HasExtension) {
  struct {
    const char* name;
    bool has;
  } cases[] = {
      {"SALES", false},     {"SALES.DBF", true},  {"sales.", true},      {"../sales", false},
      {"./old/jan", false}, {"v1.0/data", false}, {"V1.0\\DATA", false}, {"C:DATA", false},
      {"C:DATA.DBF", true}, {"a.b/c.d", true},    {"DIR\\", false},      {"", false},
  };
  // A dot counts only after the last slash, backslash or colon, so "v1.0/data" has no extension,
  // while the bare trailing dot of "sales." is enough.
  for (const auto& c : cases) EXPECT_EQ(text::HasExtension(c.name), c.has) << c.name;
}

TEST(Strings, TrimKnowsOnlyTheSpace) {
  struct {
    // These are std::string because one row holds a NUL: built with an explicit length of 6, it
    // keeps the characters after the NUL.
    std::string in, left, right, both;
  } cases[] = {
      {"", "", "", ""},
      {"  A B  ", "A B  ", "  A B", "A B"},
      {std::string(255, ' '), "", "", ""},
      {"\tA\t", "\tA\t", "\tA\t", "\tA\t"},
      {std::string(" \0X\r\n ", 6), std::string("\0X\r\n ", 5), std::string(" \0X\r\n", 5), std::string("\0X\r\n", 4)},
      {std::string(254, ' ') + "Z", "Z", std::string(254, ' ') + "Z", "Z"},
      {"Z" + std::string(254, ' '), "Z" + std::string(254, ' '), "Z", "Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(text::TrimLeft(c.in)), c.left) << '[' << c.in << ']';
    EXPECT_EQ(S(text::TrimRight(c.in)), c.right) << '[' << c.in << ']';
    EXPECT_EQ(S(text::Trim(c.in)), c.both) << '[' << c.in << ']';
  }
}

TEST(Strings, CaseChangesOnlyAsciiLetters) {
  std::string all;
  // Starting at 1 puts byte b at index b - 1.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string upper = S(text::UpperStr(all));
  std::string lower = S(text::LowerStr(all));
  // Stops the test here on a short result, since the loop below indexes all 255 positions.
  ASSERT_EQ(upper.size(), 255u);
  ASSERT_EQ(lower.size(), 255u);
  for (int b = 1; b < 256; ++b) {
    char c = static_cast<char>(b);
    // The range test uses the int b, because a plain char may be negative from 128 up. For example
    // 97 ('a') becomes 65 ('A').
    char up = b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : c;
    char low = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c;
    EXPECT_EQ(upper[b - 1], up) << "byte " << b;
    EXPECT_EQ(lower[b - 1], low) << "byte " << b;
  }
}

TEST(Strings, FilledTexts) {
  EXPECT_EQ(S(text::CharStr(0, '*')), "");
  EXPECT_EQ(S(text::CharStr(255, '\xCD')), std::string(255, '\xCD'));
  EXPECT_EQ(S(text::SpaceStr(3)), "   ");
}

TEST(Strings, Scans) {
  struct {
    const char* what;
    std::string s;
    // The scan runs down from this position, inclusive. A start of 7 skips the backslash at 8 and
    // finds the one at 3; 0 leaves nothing to search.
    uint8_t start;
    char c;
    unsigned pos;
    bool notFound;
  } backward[] = {
      {"LastOf", "C:\\DATA\\X.DBF", 255, '\\', 8, false},
      {"LastOf", "X.DBF", 255, '\\', 0, true},
      {"LastOf", "C:\\DATA\\X.DBF", 7, '\\', 3, false},
      {"LastOf", "\\", 0, '\\', 0, true},
      {"LastOf", "", 255, '\\', 0, true},
      {"LastNotOf", "AB  ", 255, ' ', 2, false},
      {"LastNotOf", "AB  ", 1, ' ', 1, false},
      {"LastNotOf", std::string(255, ' '), 255, ' ', 0, true},
      {"LastNotOf", std::string(254, ' ') + "\xE9", 255, ' ', 255, false},
  };
  for (const auto& c : backward) {
    // Preset to the opposite of the expected flag, so a call that never writes it fails the check.
    bool notFound = !c.notFound;
    unsigned pos = std::string(c.what) == "LastOf" ? text::LastOf(c.s, c.start, c.c, notFound)
                                                   : text::LastNotOf(c.s, c.start, c.c, notFound);
    EXPECT_EQ(pos, c.pos) << c.what << " [" << c.s << "] " << int(c.start);
    EXPECT_EQ(notFound, c.notFound) << c.what << " [" << c.s << "] " << int(c.start);
  }

  struct {
    const char* what;
    std::string s;
    char c;
    // A failed forward scan gives the length plus one, so 255 characters give 256, which would not
    // fit in a byte.
    unsigned pos;
    bool notFound;
  } forward[] = {
      {"FirstNotOf", "   X", ' ', 4, false},
      {"FirstNotOf", "   ", ' ', 4, true},
      {"FirstNotOf", "", ' ', 1, true},
      {"FirstNotOf", std::string(255, ' '), ' ', 256, true},
      {"FirstOf", std::string(255, 'A'), 'B', 256, true},
      {"FirstOf", std::string(254, 'A') + "B", 'B', 255, false},
      {"FirstOf", "\x80\xFF", '\xFF', 2, false},
      {"FirstOf", "", 'B', 1, true},
  };
  for (const auto& c : forward) {
    bool notFound = !c.notFound;
    unsigned pos = std::string(c.what) == "FirstOf" ? text::FirstOf(c.s, 1, c.c, notFound)
                                                    : text::FirstNotOf(c.s, 1, c.c, notFound);
    EXPECT_EQ(pos, c.pos) << c.what << " [" << c.s << "]";
    EXPECT_EQ(notFound, c.notFound) << c.what << " [" << c.s << "]";
  }

  // A later start never reads past the text's end.
  bool notFound = false;
  EXPECT_EQ(text::FirstOf("AB", 200, 'B', notFound), 3u);
  EXPECT_TRUE(notFound);
}

TEST(Strings, BitField) {
  // Bit 0 is the most significant of the 16 and bit 15 the least; both ends are included and the
  // field is shifted down. For 0x4E, bits 13 to 15 give 6 and bits 9 to 11 give 4.
  EXPECT_EQ(text::BitField(0xFFFF, 0, 15), 0xFFFF);
  EXPECT_EQ(text::BitField(0x8000, 0, 0), 1);
  EXPECT_EQ(text::BitField(0x0001, 15, 15), 1);
  for (uint16_t attr : {0x1F, 0x70, 0x4E, 0xFF, 0x00}) {
    EXPECT_EQ(text::BitField(attr, 13, 15), attr & 7);
    EXPECT_EQ(text::BitField(attr, 9, 11), (attr >> 4) & 7);
    EXPECT_EQ(text::BitField(static_cast<uint16_t>(~attr), 12, 12), (~attr >> 3) & 1);
  }
}

}  // namespace
