#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "text/picture.h"

namespace {

struct Case {
  double Value;
  const char* Mask;
  const char* Result;
  int Status;
};

// The counters' mask, every kind of sign, fill and separator, and the
// malformed masks; spaces in the results are significant.
const Case Cases[] = {
    {0, "ZZ,ZZZ,ZZ9", "         0", 0},
    {5, "ZZ,ZZZ,ZZ9", "         5", 0},
    {1234, "ZZ,ZZZ,ZZ9", "     1,234", 0},
    {1234567, "ZZ,ZZZ,ZZ9", " 1,234,567", 0},
    {99999999, "ZZ,ZZZ,ZZ9", "99,999,999", 0},
    {123456789, "ZZ,ZZZ,ZZ9", "23,456,789", 0},
    {123456789012.0, "ZZZ,ZZZ,ZZZ,ZZ9", "123,456,789,010", 0},
    {5, "99,999", "00,005", 0},
    {0, "ZZZ", "  0", 0},
    {2.6, "ZZ9", "  3", 0},
    {2.4, "ZZ9", "  2", 0},
    {1234.567, "ZZ,ZZ9.99", " 1,234.57", 0},
    {0.5, "ZZZ.99", "  0.50", 0},
    {0.5, "ZZ9.ZZ", "  0.50", 0},
    {42, "***,**9", "*****42", 0},
    {1234, "**,**9", "*1,234", 0},
    {42, "$$$,$$9.99", "    $42.00", 0},
    {1234.5, "$$$,$$9.99", " $1,234.50", 0},
    {42, "$ZZ9", "$ 42", 0},
    {1234, "$ZZ9", "1234", 0},
    {-42, "ZZZ9-", "  42-", 0},
    {42, "ZZZ9-", "  42 ", 0},
    {-42, "---9", " -42", 0},
    {42, "---9", " +42", 0},
    {-1234.5, "--,--9.99", "-1,234.50", 0},
    {1234.5, "++,++9.99", "+1,234.50", 0},
    {-1234.5, "++,++9.99", "-1,234.50", 0},
    {42, "ZZZ9+", "  42+", 0},
    {-42, "ZZZ9+", "  42 ", 0},
    {-42, "SSS9", " -42", 0},
    {5, "S999", "+005", 0},
    {-5, "ZZ9S", "  5-", 0},
    {-42, "ZZ9CR", " 42CR", 0},
    {42, "ZZ9CR", " 42  ", 0},
    {-42, "ZZ9DB", " 42DB", 0},
    {-42, "(((9)", " (42)", 1},
    {42, "(((9)", "  42", 0},
    {0, "(((9)", "   0 ", 0},
    {-42, "ZZZ9", "  42", 1},
    {123456, "99/99/99", "12/34/56", 0},
    {5, "99/99/99", "00 00 05", 0},
    {42, "99B99", "00 42", 0},
    {42, "zz9", " 42", 0},
    {42, "", "", 0},
    {42, ",999", "", 2},
    {42, "999,", "", 2},
    {42, "9,,999", "", 2},
    {42, "9.9,9", "", 2},
    {42, "9.9.9", "", 3},
    {42, "ZZ)9", "", 2},
    {42, "ZZR9", "", 2},
    {42, "ZZX9", "", 2},
};

TEST(FormatPicture, WorkedExamples) {
  for (const Case& c : Cases) {
    int16_t status = -1;
    auto r = text::FormatPicture(c.Value, c.Mask, status);
    EXPECT_EQ(r.str(), c.Result) << c.Value << " under '" << c.Mask << "'";
    EXPECT_EQ(status, c.Status) << c.Value << " under '" << c.Mask << "'";
  }
}

TEST(FormatPicture, OnlyTheFirst32MaskCharactersCount) {
  int16_t status = -1;
  // The 33rd character would be refused if it were looked at.
  std::string mask = std::string(31, 'Z') + "9X";
  auto r = text::FormatPicture(2147483647.0, mask, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(r.str(), std::string(22, ' ') + "2147483647");

  // A misplaced "," is judged against the used part: last of the 32 here.
  status = -1;
  r = text::FormatPicture(1, std::string(31, '9') + ",9", status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(r.str(), "");
}

TEST(FormatPicture, LargestCountIsExact) {
  int16_t status = -1;
  EXPECT_EQ(text::FormatPicture(2147483647.0, "Z,ZZZ,ZZZ,ZZ9", status).str(), "2,147,483,647");
  EXPECT_EQ(status, 0);
}

TEST(FormatPicture, NegativeWithoutSignPositionReportsStatusOne) {
  const Case cases[] = {
      {-5, "999", "005", 1},    {-1234.5, "ZZ,ZZ9.99", " 1,234.50", 1},
      {-42, "$$$9", " $42", 1}, {-0.004, "Z9.99", " 0.00", 1},  // rounds to zero, still below zero
      {-7, "**9", "**7", 1},
  };
  for (const Case& c : cases) {
    int16_t status = -1;
    EXPECT_EQ(text::FormatPicture(c.Value, c.Mask, status).str(), c.Result) << c.Mask;
    EXPECT_EQ(status, c.Status) << c.Mask;
  }
}

// Whatever the mask, a formatted result has one character per used mask
// character (a ")" gives none for a value above zero), and a refused mask
// gives nothing; odd masks and odd values must not upset the digit cursor.
TEST(FormatPicture, ResultFitsTheMaskForAnyMaskAndValue) {
  // ")" and "R" are refused almost anywhere, so they only come as endings.
  const std::string alphabet = "9BSZ*+-.$,/(CDBzs";
  const char* endings[] = {"", "", ")", "CR", "DB", "R", ")9"};
  const double values[] = {0,
                           1,
                           -1,
                           0.5,
                           -0.5,
                           42,
                           -42,
                           1234.5678,
                           -98765.4321,
                           2147483647.0,
                           -2147483647.0,
                           1e15,
                           -1e300,
                           1e39,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -0.0};
  std::mt19937 rng(20261222);
  for (int round = 0; round < 4000; ++round) {
    std::string mask;
    int len = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) mask += alphabet[rng() % alphabet.size()];
    mask += endings[rng() % std::size(endings)];
    double value = values[rng() % std::size(values)];
    int16_t status = -1;
    auto r = text::FormatPicture(value, mask, status);
    ASSERT_GE(status, 0) << mask;
    ASSERT_LE(status, 3) << mask;
    if (status >= 2) {
      EXPECT_EQ(r.size(), 0u) << mask;
      continue;
    }
    std::size_t used = std::min<std::size_t>(mask.size(), 32);
    std::size_t expected = used - (value > 0 && mask[used - 1] == ')' ? 1 : 0);
    EXPECT_EQ(r.size(), expected) << value << " under '" << mask << "'";
  }
}

}  // namespace
