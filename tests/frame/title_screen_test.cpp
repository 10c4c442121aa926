// The title screens cell for cell, their monochrome form, and the record
// counters' refresh rule, format and attribute.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "forms/keys.h"
#include "frame/frame.h"
#include "platform/runtime.h"
#include "support/screen_harness.h"
#include "text/picture.h"

namespace {

using frame::Utility;

// One run of cells of the layout: a text, or a character repeated.
struct Span {
  // Both are counted from 1, as in PC text rows 1 to 25 and columns 1 to 80; Apply takes one off
  // each before it computes an offset.
  int row, col;
  std::string_view text;  // used when count is 0
  uint8_t attr;
  // Any nonzero count selects the repeated character and text is then ignored, so spans that only
  // fill carry "" there.
  int count = 0;
  // The blank default makes a count alone paint an empty area: {6, 32, "", 0x2F, 29} is 29 blanks
  // in columns 32 to 60.
  uint8_t ch = ' ';
};

using Grid = std::vector<uint8_t>;

// Spans are laid down in call order and a later one overwrites an earlier one, so backgrounds must
// come before the texts on them. Nothing is clipped: a span too long for its row would run on into
// the next, and past the last cell it would write outside the vector.
void Apply(Grid& g, const Span& s) {
  int n = s.count != 0 ? s.count : static_cast<int>(s.text.size());
  for (int i = 0; i < n; ++i) {
    // A cell takes two bytes, the character and then its attribute. Row 6 column 34 is cell 5 * 80
    // + 33 = 433, so its character is byte 866 and its attribute byte 867.
    std::size_t at = static_cast<std::size_t>(((s.row - 1) * 80 + s.col - 1 + i) * 2);
    g[at] = s.count != 0 ? s.ch : static_cast<uint8_t>(s.text[static_cast<std::size_t>(i)]);
    g[at + 1] = s.attr;
  }
}

// What all four share: the top frame with its two name plates, the box
// sides from row 5 to the row above the box's bottom line, the two lines.
void ApplyCommon(Grid& g, int separatorRow, int lastRow) {
  // The runs of row 1, and again those of row 4, join without a gap from column 1 to 78. The two
  // 0xD1 tees in row 4, at columns 6 and 72, are where the sides of the lower box hang from the
  // frame.
  const Span head[] = {
      {1, 1, "", 0x43, 1, 0xC9},  {1, 2, "", 0x43, 20, 0xCD},  {1, 22, "", 0x43, 2, 0xCB},  {1, 24, "", 0x43, 6, 0xCD},
      {1, 30, "", 0x43, 2, 0xCB}, {1, 32, "", 0x43, 46, 0xCD}, {1, 78, "", 0x43, 1, 0xBB},  {4, 1, "", 0x43, 1, 0xC8},
      {4, 2, "", 0x43, 4, 0xCD},  {4, 6, "", 0x43, 1, 0xD1},   {4, 7, "", 0x43, 15, 0xCD},  {4, 22, "", 0x43, 2, 0xCA},
      {4, 24, "", 0x43, 6, 0xCD}, {4, 30, "", 0x43, 2, 0xCA},  {4, 32, "", 0x43, 40, 0xCD}, {4, 72, "", 0x43, 1, 0xD1},
      {4, 73, "", 0x43, 5, 0xCD}, {4, 78, "", 0x43, 1, 0xBC},
  };
  for (const Span& s : head) Apply(g, s);
  for (int row = 2; row <= 3; ++row) {
    for (int col : {1, 22, 23, 30, 31, 78}) Apply(g, {row, col, "", 0x43, 1, 0xBA});
    Apply(g, {row, 24, "", 0x43, 6, 0xB0});
    // The plates are blanked over their whole inner width first; the name areas and labels below
    // are then painted onto them.
    Apply(g, {row, 2, "", 0x40, 20});
    Apply(g, {row, 32, "", 0x40, 46});
  }
  // Only the coloured area is laid here, because the program name is put in by DrawTitleScreen.
  // Pack is the exception: its image already holds the name, which Expected adds after this call.
  Apply(g, {2, 5, "", 0x4B, 12});
  Apply(g, {3, 4, "", 0x4B, 14});
  // The label covers columns 5 to 11 and keeps the blanks after it, where the version is drawn
  // from column 13. The right plate does the same, with its label in columns 62 to 68 and the
  // version from column 70.
  Apply(g, {3, 5, "Version", 0x4B});
  Apply(g, {3, 35, "Tessaran III Utilities", 0x43});
  Apply(g, {3, 59, "", 0x43, 1, 0x04});
  Apply(g, {3, 62, "Version", 0x43});
  // The loop stops one row short of lastRow, which gets corners instead of sides. With lastRow 14
  // the sides run from row 5 to row 13.
  for (int row = 5; row < lastRow; ++row) {
    Apply(g, {row, 6, "", 0x13, 1, 0xB3});
    Apply(g, {row, 7, "", 0x10, 65});
    Apply(g, {row, 72, "", 0x13, 1, 0xB3});
  }
  // This has to follow the loop, since its tees replace the plain sides already drawn in columns 6
  // and 72 of the same row.
  Apply(g, {separatorRow, 6, "", 0x13, 1, 0xC3});
  Apply(g, {separatorRow, 7, "", 0x13, 65, 0xC4});
  Apply(g, {separatorRow, 72, "", 0x13, 1, 0xB4});
  Apply(g, {lastRow, 6, "", 0x13, 1, 0xC0});
  Apply(g, {lastRow, 7, "", 0x13, 65, 0xC4});
  Apply(g, {lastRow, 72, "", 0x13, 1, 0xD9});
}

void ApplyContinueKeys(Grid& g) {
  // The whole bottom row is set to 0x0F first, so the gaps between the key labels, such as column
  // 68, differ from the 0x07 of untouched cells.
  Apply(g, {25, 1, "", 0x0F, 80});
  Apply(g, {25, 1, " F1: Program Help ", 0x30});
  Apply(g, {25, 53, " F10: Continue ", 0x30});
  Apply(g, {25, 69, " Esc: Abort ", 0x30});
}

Grid Expected(Utility u) {
  // 80 columns by 25 rows at two bytes a cell make 4000 bytes. Cells that no span reaches, such as
  // columns 79 and 80 of the top rows, must therefore be blanks with attribute 0x07.
  Grid g(4000);
  for (std::size_t i = 0; i < g.size(); i += 2) {
    g[i] = ' ';
    g[i + 1] = 0x07;
  }
  switch (u) {
    case Utility::Load:
      ApplyCommon(g, 9, 14);
      // The dBASE label is split into two literals because a hex escape takes in as many hex
      // digits as follow: the f of "file:" would otherwise become part of \xFF.
      for (const Span& s : std::initializer_list<Span>{
               {6, 14, "Input (SDF) file:", 0x1A},
               {6, 32, "", 0x2F, 29},
               {7, 11, "Output (dBASE) file:", 0x1A},
               {7, 32, "", 0x2F, 29},
               {7, 63, "ZAP:", 0x1A},
               {7, 68, "_", 0x2F},
               {11, 24, "Records read:", 0x1C},
               {12, 15,
                "Records in dBASE\xFF"
                "file:",
                0x1C},
               {11, 38, "", 0x1F, 10},
               {12, 38, "", 0x1F, 10},
           })
        Apply(g, s);
      ApplyContinueKeys(g);
      break;
    case Utility::Sdf:
      // The Append? field is a single blank, whereas the ZAP fields of Load and Append already
      // show an underscore in the image.
      ApplyCommon(g, 9, 14);
      for (const Span& s : std::initializer_list<Span>{
               {6, 10, "Input (dBASE) file:", 0x1A},
               {6, 30, "", 0x2F, 29},
               {7, 11, "Output (SDF) file:", 0x1A},
               {7, 30, "", 0x2F, 29},
               {7, 60, "Append?", 0x1A},
               {7, 68, "", 0x2F, 1},
               {11, 31, "Records read:", 0x1C},
               {12, 21, "Records in target file:", 0x1C},
               {11, 45, "", 0x1F, 10},
               {12, 45, "", 0x1F, 10},
           })
        Apply(g, s);
      ApplyContinueKeys(g);
      break;
    case Utility::Append:
      // Three counters fill rows 11 to 13, so the bottom line sits at row 15, one lower than for
      // the two counters of Load and Sdf.
      ApplyCommon(g, 9, 15);
      for (const Span& s : std::initializer_list<Span>{
               {6, 12, "Input (dBASE) file:", 0x1A},
               {6, 32, "", 0x2F, 29},
               {7, 11, "Output (dBASE) file:", 0x1A},
               {7, 32, "", 0x2F, 29},
               {7, 63, "ZAP:", 0x1A},
               {7, 68, "_", 0x2F},
               {11, 22, "Records read:", 0x1C},
               {12, 19, "Records written:", 0x1C},
               {13, 12, "Records in output file:", 0x1C},
               {11, 36, "", 0x1F, 10},
               {12, 36, "", 0x1F, 10},
               {13, 36, "", 0x1F, 10},
           })
        Apply(g, s);
      ApplyContinueKeys(g);
      break;
    case Utility::Pack:
      // With only one input field the separator moves up to row 8 and the counters to rows 10 to
      // 12. The key labels are listed here without ApplyContinueKeys, so the gaps in row 25 keep
      // attribute 0x07.
      ApplyCommon(g, 8, 14);
      for (const Span& s : std::initializer_list<Span>{
               {2, 5, "kivoPACK", 0x4B},
               {6, 22, "Input file:", 0x1A},
               {6, 34, "", 0x2F, 29},
               {10, 20, "Records read:", 0x1C},
               {11, 17, "Records deleted:", 0x1C},
               {12, 17, "Records written:", 0x1C},
               {10, 34, "", 0x1F, 10},
               {11, 34, "", 0x1F, 10},
               {12, 34, "", 0x1F, 10},
               {25, 1, " F1: Program Help ", 0x30},
               {25, 20, " F2: Directory ", 0x30},
               {25, 52, " F10: Start ", 0x30},
               {25, 65, " Esc: Abort Run ", 0x30},
           })
        Apply(g, s);
      break;
  }
  return g;
}

struct Program {
  // Used only to label failures; shownName is the spelling expected on the screen, and the two
  // differ for kivoSDF.
  const char* name;
  Utility utility;
  const char* shownName;
};
const Program kPrograms[] = {
    {"kivoLOAD", Utility::Load, "kivoLOAD"},
    {"kivoSDF", Utility::Sdf, "KIVOSDF"},
    {"kivoAPPEND", Utility::Append, "kivoAPPEND"},
    {"kivoPACK", Utility::Pack, "kivoPACK"},
};

// The index counts cells, not bytes, and is turned back into positions from 1: 433 gives row 6,
// column 34.
std::string Cell(int index, const uint8_t* g) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "row %d col %d: char %02X attr %02X", index / 80 + 1, index % 80 + 1, g[index * 2],
                g[index * 2 + 1]);
  return buf;
}

TEST(TitleScreen, EachImageMatchesItsLayoutCellForCell) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    Grid want = Expected(p.utility);
    const uint8_t* got = frame::TitleScreen(p.utility);
    int mismatches = 0;
    // At most five differing cells are reported per program, so a shifted layout does not bury the
    // output under 2000 failures.
    for (int i = 0; i < 2000 && mismatches < 5; ++i) {
      if (want[i * 2] != got[i * 2] || want[i * 2 + 1] != got[i * 2 + 1]) {
        ADD_FAILURE() << "want " << Cell(i, want.data()) << ", got " << Cell(i, got);
        ++mismatches;
      }
    }
  }
}

// The name and the two versions go through the console in the plate's
// colours; on a monochrome screen every attribute is the mapped colour one.
TEST(TitleScreen, DrawnWithNameAndVersionsAndMappedOnMonochrome) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    support::InitScreen(platform::Machine::VgaColor);
    frame::DrawTitleScreen(p.utility);
    std::string name(p.shownName);
    // substr counts from 0, so offset 4 is column 5, where the plate's name area begins. Offsets
    // 12 and 69 below are columns 13 and 70.
    EXPECT_EQ(support::ScreenBytesOfRow(2).substr(4, name.size()), name);
    EXPECT_EQ(support::ScreenBytesOfRow(3).substr(12, 4), "4.1a");
    EXPECT_EQ(support::ScreenBytesOfRow(3).substr(69, 4), "4.2a");
    EXPECT_EQ(support::AttrGrid(3, 13, 1, 4), "4B 4B 4B 4B\n");
    EXPECT_EQ(support::AttrGrid(3, 70, 1, 4), "43 43 43 43\n");
    // The colour screen has to be saved before InitScreen sets up the monochrome one, as it is the
    // reference for the comparison.
    std::vector<uint8_t> colour = support::Snapshot();

    support::InitScreen(platform::Machine::VgaMono);
    frame::DrawTitleScreen(p.utility);
    std::vector<uint8_t> mono = support::Snapshot();
    // A fatal check, because the loop below indexes colour by the size of mono.
    ASSERT_EQ(mono.size(), colour.size());
    for (std::size_t i = 0; i < mono.size(); i += 2) {
      ASSERT_EQ(mono[i], colour[i]) << Cell(static_cast<int>(i / 2), mono.data());
      ASSERT_EQ(mono[i + 1], forms::MonoMap[colour[i + 1]]) << Cell(static_cast<int>(i / 2), mono.data());
    }
  }
  // The field areas, white on green, come out in reverse video.
  EXPECT_EQ(support::AttrAt(6, 34), 0x78);
}

class Counters : public testing::Test {
 protected:
  void SetUp() override {
    support::InitScreen(platform::Machine::VgaColor);
    // A value other than 0x1F, so that finding 0x1F after a call proves ShowCounters set it. It is
    // a global and would otherwise carry over between tests.
    frame::CounterAttr = 1;
  }
  // Ten characters is the full width of the mask ZZ,ZZZ,ZZ9.
  static std::string At(int row, int col) { return support::ScreenBytesOfRow(row).substr(col - 1, 10); }
};

TEST_F(Counters, RefreshOnlyAtTheFirstCountsRoundNumbers) {
  struct Case {
    Utility utility;
    int32_t first;
    bool final;
    bool shown;
  };
  // Append and Load draw at multiples of ten: 20 and 1230 do, 25 does not. Pack needs multiples of
  // a hundred: 200 draws, 250 does not. Zero draws for Append, but for Pack only when final is
  // set, and final also lets 25 and 99 through.
  const Case cases[] = {
      {Utility::Append, 0, false, true},  {Utility::Append, 20, false, true},   {Utility::Append, 25, false, false},
      {Utility::Append, 25, true, true},  {Utility::Append, 101, false, false}, {Utility::Load, 1230, false, true},
      {Utility::Pack, 0, false, false},   {Utility::Pack, 0, true, true},       {Utility::Pack, 10, false, false},
      {Utility::Pack, 250, false, false}, {Utility::Pack, 200, false, true},    {Utility::Pack, 99, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.utility) << " " << c.first << " " << c.final);
    // Each case needs an empty screen, or digits left by an earlier one would count as shown.
    support::InitScreen(platform::Machine::VgaColor);
    frame::Current = c.utility;
    // The other counts, 7 and 8, are never round, so a refresh in these cases depends on the first
    // count and final alone.
    frame::ShowCounters(10, 34, c.first, 7, 8, c.final);
    // Ten blanks can only mean that nothing was drawn, since the mask's closing 9 prints a digit
    // even for zero.
    EXPECT_EQ(At(10, 34) != std::string(10, ' '), c.shown);
  }
}

TEST_F(Counters, PictureFormatOnConsecutiveRowsInBrightWhiteOnBlue) {
  frame::Current = Utility::Append;
  frame::ShowCounters(11, 36, 1234560, 0, 95, true);
  EXPECT_EQ(At(11, 36), " 1,234,560");
  EXPECT_EQ(At(12, 36), "         0");
  EXPECT_EQ(At(13, 36), "        95");
  EXPECT_EQ(support::AttrGrid(11, 36, 3, 1), "1F\n1F\n1F\n");
  EXPECT_EQ(frame::CounterAttr, 0x1F);

  support::InitScreen(platform::Machine::VgaColor);
  frame::Current = Utility::Sdf;
  // The form with two counts. It draws without final because 40 is a round number, and it must
  // leave the row below its two counters blank.
  frame::ShowCounters(11, 45, 40, 38, false);
  EXPECT_EQ(At(11, 45), "        40");
  EXPECT_EQ(At(12, 45), "        38");
  EXPECT_EQ(support::ScreenBytesOfRow(13).substr(44, 10), std::string(10, ' '));
}

// The counters' own layout must give exactly what the picture formatter
// gives under the same mask, at every digit count, around each comma and
// beyond the mask's eight digits.
TEST(CounterText, SameAsThePictureFormatter) {
  // The smallest value is written as a subtraction because 2147483648 does not fit a 32-bit int,
  // and the minus sign applies only after the literal is read.
  std::vector<int32_t> counts = {-1, -1234, 99'999'999, 100'000'000, 2'147'483'647, -2'147'483'647 - 1};
  for (int32_t n = 0; n < 2000; ++n) counts.push_back(n);
  // The last step takes p from 100,000,000 to 1,000,000,000, which still fits int32_t, so the loop
  // ends without overflow.
  for (int32_t p = 10; p <= 100'000'000; p *= 10)
    for (int32_t d : {-1, 0, 1}) counts.push_back(p + d);
  // Runs through 7, 22, 67, 202 and so on, giving mixed digits at growing lengths. The last
  // product stays below 300 million, well within int32_t.
  for (int32_t n = 7; n < 99'999'999; n = n * 3 + 1) counts.push_back(n);
  for (int32_t n : counts) {
    int16_t status = 0;
    EXPECT_EQ(frame::CounterText(n).view(), text::FormatPicture(n, "ZZ,ZZZ,ZZ9", status).view()) << n;
  }
}

TEST_F(Counters, UnderlinedOnMonochrome) {
  support::InitScreen(platform::Machine::VgaMono);
  frame::Current = Utility::Pack;
  // 25 is not a round number for Pack, so it is final that makes the counters appear.
  frame::ShowCounters(10, 34, 25, 0, 25, true);
  EXPECT_EQ(At(10, 34), "        25");
  EXPECT_EQ(support::AttrGrid(10, 34, 1, 2), "01 01\n");
}

}  // namespace

namespace {

bool AcceptAll(forms::FormField&) { return true; }

// Each form field lies on its green area of the title screen, takes letters
// in upper case and shows three help lines; only kivoLOAD's target has a
// check of its own.
TEST(EntryForm, FieldsLieOnTheirAreasOfTheTitleScreen) {
  // The hook must be in place before FillForm, as the check below expects to find this very
  // function in the field's OnCheck.
  frame::TargetCheckHook = AcceptAll;
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    support::InitScreen(platform::Machine::VgaColor);
    // Settings are reset for each program, so the message attribute checked below cannot be left
    // over from the one before.
    forms::FormSettings = {};
    frame::FillForm(p.utility);
    EXPECT_EQ(forms::FormSettings.MessageAttr, 203);
    EXPECT_EQ(frame::FieldCount, p.utility == Utility::Pack ? 1 : 3);
    const uint8_t* image = frame::TitleScreen(p.utility);
    for (uint8_t i = 0; i < frame::FieldCount; ++i) {
      const forms::FormField& f = frame::Form[i];
      EXPECT_EQ(f.CharKind, 1);
      EXPECT_EQ(f.HelpCount, 3);
      EXPECT_EQ(f.Fore, 15);
      EXPECT_EQ(f.Back, 2);
      EXPECT_EQ(f.Required, i < 2 ? 1 : 0);
      EXPECT_EQ(f.Width, i < 2 ? 29 : 1);
      bool targetCheck = p.utility == Utility::Load && i == 1;
      EXPECT_EQ(f.OnCheck, targetCheck ? &AcceptAll : nullptr);
      // The scan starts one column before the field and ends one after it. For column 32 and width
      // 29 it covers 31 to 61, and only 32 to 60 may be green, so a field that is too short, too
      // long or shifted fails.
      for (int c = f.Col - 1; c <= f.Col + f.Width; ++c) {
        bool inside = c >= f.Col && c < f.Col + f.Width;
        uint8_t attr = image[((f.Row - 1) * 80 + c - 1) * 2 + 1];
        EXPECT_EQ(attr == 0x2F, inside) << "field " << i + 1 << " column " << c;
      }
    }
  }
  // The hook is global and would stay set for later tests.
  frame::TargetCheckHook = nullptr;
}

}  // namespace

namespace {

// The probe receives nothing but the field, so its verdict and the value it saw travel through
// these two globals.
bool g_accept = false;
std::string g_checked;
bool TargetCheckProbe(forms::FormField& f) {
  g_checked = f.Value.str();
  return g_accept;
}

// The tail is passed as one single argument, which keeps its commas together; an empty tail leaves
// just the program name. It is taken by value because argv needs writable characters.
void SetCommandLine(std::string tail) {
  static char program[] = "kivoload";
  std::vector<char*> argv{program};
  if (!tail.empty()) argv.push_back(tail.data());
  platform::InitRuntime(static_cast<int>(argv.size()), argv.data());
}

// kivoLOAD's target is checked as it is taken from the command line; a
// refused target leaves its field empty, which sends the run to the form.
TEST(TakeParams, TargetCheckDecidesWhetherTheTargetIsTaken) {
  struct Case {
    const char* tail;
    bool accept;
    const char* checked;
    const char* field2;
    bool batch;
  };
  // Batch mode needs both names: a refused or empty target turns it off even with Y given. In the
  // last case both names are taken, and FALSE in fourth place keeps the run out of batch mode.
  const Case cases[] = {
      {"A.TXT,CUST,Y", true, "CUST", "CUST", true},
      {"A.TXT,CUST,Y", false, "CUST", "", false},
      {"A.TXT,,Y", true, "", "", false},  // an empty target is not checked
      {"A.TXT,CUST,,FALSE", true, "CUST", "CUST", false},
  };
  frame::TargetCheckHook = TargetCheckProbe;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tail << " accept " << c.accept);
    support::InitScreen(platform::Machine::VgaColor);
    SetCommandLine(c.tail);
    g_accept = c.accept;
    // Cleared for each case, so an empty string afterwards shows that the check was not called.
    g_checked.clear();
    // FillForm comes first because it ties the target check to the second field, which TakeParams
    // then fills from the command line.
    frame::FillForm(Utility::Load);
    frame::TakeParams(Utility::Load);
    EXPECT_EQ(g_checked, c.checked);
    EXPECT_EQ(frame::Form[0].Value, "A.TXT");
    EXPECT_EQ(frame::Form[1].Value, c.field2);
    EXPECT_EQ(frame::BatchMode, c.batch);
  }
  frame::TargetCheckHook = nullptr;
  // Puts back a command line without arguments, so later tests do not see the last case's
  // parameters.
  SetCommandLine("");
}

}  // namespace
