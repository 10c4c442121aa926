#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/keys.h"
#include "frame/entry_help.h"
#include "support/screen_harness.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "screen/video.h"
#include "support/temp_dir.h"

namespace {

using U = frame::Utility;
using support::Capture;
using support::Script;
using support::Shot;
using support::Shots;

struct FieldText {
  U Utility;
  int Field;
  std::vector<std::string> Lines;
};

const FieldText kFieldTexts[] = {
    {U::Load,
     1,
     {"Enter the name of an existing text file. This", "file should contain fixed-length (SDF) records",
      "that are to be loaded into the OUTPUT file."}},
    {U::Load,
     2,
     {"Enter the name of an existing dBASE III file.", "Any records in it will be appended to by the",
      "contents of the INPUT file."}},
    {U::Load,
     3,
     {"If this value is \"T\" or \"Y\",", "the output file will be ZAPped before the", "APPEND operation begins."}},
    {U::Sdf,
     1,
     {"Enter the name of an existing dBASE file. This", "file's contents will be written to the SDF",
      "file specified."}},
    {U::Sdf,
     2,
     {"Enter the name of a text file.", "It will be created or cleared, and filled with",
      "records from the dBASE file."}},
    {U::Sdf,
     3,
     {"If this value is \"T\" or \"Y\",", "records will be appended to the SDF file;",
      "otherwise, the SDF file will be cleared, first."}},
    {U::Append,
     1,
     {"Enter the name of an existing dBASE file. This", "file's contents will be copied to the output", "dBASE file."}},
    {U::Append,
     2,
     {"Enter the name of an existing dBASE file. This", "file will receive the records from the input", "dBASE file."}},
    {U::Append,
     3,
     {"If this value is \"T\" or \"Y\",", "the output file will be ZAPped before the", "APPEND operation begins."}},
    {U::Pack,
     1,
     {"Enter the name of an existing dBASE III file.", "Any records in it that are marked for deletion",
      "will be physically removed."}},
};

struct PageText {
  U Utility;
  int Page;
  int Row, Col, Fore, Back, FrameFore, FrameBack, Width;
  std::vector<std::string> Lines;
};

const PageText kPages[] = {
    {U::Load,
     1,
     5,
     5,
     15,
     5,
     3,
     1,
     45,
     {
         "kivoLOAD will load into a dBASE III database,",
         "records in  SDF format  (fixed length,  fixed",
         "field  records).  It  is  equivalent  to  the",
         "following dBASE III command:",
         "",
         "APPEND FROM <file> SDF",
         "",
         "except  that  it  runs  up  to  twenty  times",
         "faster!",
     }},
    {U::Load,
     2,
     10,
     10,
     1,
     15,
     1,
     2,
     55,
     {
         "Syntax:",
         "",
         "KIVOLOAD [ <SOURCE-SDF>, <TARGET-DBF>, <ZAP>, <BATCH> ]",
         "",
         "All parameters  are optional;  they may be specified in",
         "positional or  keyword fashion,  or  a  combination  of",
         "both. If  no parameters are specified, the program will",
         "allow you  to supply  them dynamically. If <SOURCE-SDF>",
         "and <TARGET-DBF>  are both  specified, the program will",
         "run \"batch\"--unless  the <BATCH>  parameter is  set  to",
         "FALSE.",
     }},
    {U::Sdf,
     1,
     5,
     5,
     15,
     5,
     3,
     1,
     55,
     {
         "kivoSDF creates  SDF (fixed-format, fixed-length ASCII)",
         "files from the un-deleted records in a dBASE III file.",
         "",
         "It is  equivalent to  the follwing command, issued from",
         "dBASE III:",
         "",
         "COPY TO <file> SDF",
         "",
         "Note: Records  that  have  been  deleted  will  NOT  be",
         "copied.",
     }},
    {U::Sdf,
     2,
     7,
     10,
     1,
     15,
     1,
     2,
     65,
     {
         "Syntax:",
         "",
         "KIVOSDF [ <SOURCE-DBF>, <TARGET-SDF>, <APPEND>, <BATCH> ]",
         "",
         "All parameters  are optional; they may be specified in positional",
         "or keyword  fashion, or  a combination  of both. If no parameters",
         "are  specified,  the  program  will  allow  you  to  supply  them",
         "dynamically. If <SOURCE-DBF> and <TARGET-SDF> are both specified,",
         "the program will run \"batch\"--unless the <BATCH> parameter is set",
         "to FALSE.",
         "",
         "If <APPEND>  is TRUE,  the records will be appended to <SDF-FILE>",
         "(if it  exists). Otherwise,  the file  will  be  overwritten.  If",
         "<SDF-FILE> does not exist, it will be created.",
     }},
    {U::Append,
     1,
     5,
     5,
     15,
     5,
     3,
     1,
     65,
     {
         "This program  performs high-speed appends from a source dBase III",
         "file to  a target.  If the  files do  not have  identical  record",
         "lengths the  records will be padded or truncated to fit. kivoAPND",
         "does not reorder record formats. But it's FAST!",
         "",
         "Note: DELETED records are NOT appended!",
     }},
    {U::Append,
     2,
     10,
     10,
     1,
     15,
     1,
     2,
     55,
     {
         "Syntax:",
         "",
         "KIVOAPND [ <SOURCE-DBF>, <TARGET-DBF>, <ZAP>, <BATCH> ]",
         "",
         "All parameters  are optional;  they may be specified in",
         "positional or  keyword fashion,  or  a  combination  of",
         "both. If  no parameters are specified, the program will",
         "allow you to supply them dynamically. If both files are",
         "specified, the  program will  run  \"batch\"--unless  the",
         "<BATCH> parameter is set to FALSE.",
     }},
    {U::Pack,
     1,
     4,
     5,
     15,
     5,
     3,
     1,
     45,
     {
         "When you  delete a record from your dBASE III",
         "file, it  isn't  really  deleted;  it's  just",
         "marked for deletion. It hasn't gone anywhere,",
         "and  can   be  \"un-deleted\"  via  the  RECALL",
         "command.",
         "",
         "To truly  remove \"deleted\"  records from your",
         "file, you  must PACK the file. Unfortunately,",
         "a dBASE  pack takes  too long--especially  on",
         "files  containing   more  than  a  couple  of",
         "hundred records.",
         "",
         "kivoPACK solves  this problem  by  using  all",
         "available memory to read and write your dBASE",
         "file in  big chunks. It also doesn't re-write",
         "records unnecessarily,  like dBASE  does.  So",
         "your kivoPACKs go as much as 20 times faster!",
     }},
    {U::Pack,
     2,
     9,
     10,
     1,
     15,
     1,
     2,
     65,
     {
         "Syntax:",
         "",
         "KIVOPACK [ <SOURCE-DBF>, <BATCH> ]",
         "",
         "Both parameters are optional; they may be specified in positional",
         "or keyword  fashion, or  a combination  of both. If no parameters",
         "are  specified,  the  program  will  allow  you  to  supply  them",
         "dynamically. If  <SOURCE-DBF> is  specified, the program will run",
         "\"batch\"--unless the <BATCH> parameter is set to FALSE.",
     }},
};

const char* NameOf(U u) {
  switch (u) {
    case U::Load: return "load";
    case U::Sdf: return "sdf";
    case U::Append: return "append";
    case U::Pack: return "pack";
  }
  return "?";
}

TEST(EntryHelp, EachFieldGetsItsHelpLinesAndProcedures) {
  for (const FieldText& t : kFieldTexts) {
    SCOPED_TRACE(testing::Message() << NameOf(t.Utility) << " field " << t.Field);
    forms::FormField f;
    forms::ClearField(f);
    frame::SetFieldHelp(t.Utility, static_cast<uint8_t>(t.Field), f);
    ASSERT_EQ(f.HelpCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.HelpLines[i].str(), t.Lines[i]);

    // File names get the hint and the picker of their kind; the one-letter
    // options get nothing; the pack form has no hint.
    const bool option = t.Field == 3;
    const bool text = (t.Utility == U::Load && t.Field == 1) || (t.Utility == U::Sdf && t.Field == 2);
    const bool hint = !option && t.Utility != U::Pack;
    EXPECT_EQ(f.OnEnter, hint ? frame::FileNameHint : nullptr);
    EXPECT_EQ(f.OnLeave, hint ? frame::RestoreHintLine : nullptr);
    EXPECT_EQ(f.OnF2, option ? nullptr : text ? frame::PickText : frame::PickTable);
    EXPECT_EQ(f.OnCheck, nullptr);
  }
}

class Explanation : public testing::TestWithParam<U> {};

TEST_P(Explanation, ShowsBothPagesLineByLine) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "monochrome" : "colour");
    support::StartKeyScript(mono ? platform::Machine::VgaMono : platform::Machine::VgaColor);
    const Shot before = Capture();
    const uint32_t memoryBefore = platform::MaxAvail();
    // F1 opens page 2; F1 there is the end of the help. End stays unread.
    Script({forms::KeyF1, forms::KeyF1, forms::KeyEnd});
    frame::ShowExplanation(GetParam());
    ASSERT_EQ(support::KeysWaitedFor(), 2);
    int shown = 0;
    for (const PageText& p : kPages) {
      if (p.Utility != GetParam()) continue;
      ++shown;
      SCOPED_TRACE(testing::Message() << "page " << p.Page);
      const Shot& shot = Shots()[p.Page - 1];
      const uint8_t attr = forms::ColorAttr(static_cast<uint8_t>(p.Fore), static_cast<uint8_t>(p.Back));
      const uint8_t frameAttr = forms::ColorAttr(static_cast<uint8_t>(p.FrameFore), static_cast<uint8_t>(p.FrameBack));
      const int lines = static_cast<int>(p.Lines.size());
      const int bottom = p.Row + lines + 3, right = p.Col + p.Width + 3;
      EXPECT_EQ(shot.Char(p.Row, p.Col), p.Page == 1 ? 0xC9 : 0xD5);
      EXPECT_EQ(shot.Attr(p.Row, p.Col), frameAttr);
      EXPECT_EQ(shot.Char(bottom, right), p.Page == 1 ? 0xBC : 0xBE);
      EXPECT_EQ(shot.Char(bottom + 1, right + 1), ' ');  // below the frame: the shadow
      EXPECT_EQ(shot.Attr(bottom + 1, right + 1), 0);
      for (int i = 0; i < lines; ++i) {
        const std::string& line = p.Lines[i];
        EXPECT_EQ(shot.Text(p.Row + 2 + i, p.Col + 2, p.Width), line + std::string(p.Width - line.size(), ' '))
            << "line " << i + 1;
        EXPECT_TRUE(shot.AttrBox(p.Row + 2 + i, p.Col + 1, 1, p.Width + 2, attr)) << "line " << i + 1;
      }
      EXPECT_TRUE(shot.AttrBox(bottom - 1, p.Col + 1, 1, p.Width + 2, attr));
    }
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(Capture().Cells == before.Cells);
    EXPECT_EQ(platform::MaxAvail(), memoryBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Utilities, Explanation, testing::Values(U::Load, U::Sdf, U::Append, U::Pack),
                         [](const testing::TestParamInfo<U>& p) { return std::string(NameOf(p.param)); });

TEST(EntryHelp, FileNameHintCoversPartOfTheKeyLineUntilTheFieldIsLeft) {
  support::StartKeyScript();
  const Shot before = Capture();
  forms::FormField f;
  forms::ClearField(f);
  EXPECT_TRUE(frame::FileNameHint(f));
  const Shot hinted = Capture();
  EXPECT_EQ(hinted.Text(25, 23, 15), " F2: Directory ");
  EXPECT_TRUE(hinted.AttrBox(25, 23, 1, 15, forms::ColorAttr(0, 3)));
  // Everything else as it was.
  Shot expected = before;
  for (int c = 23; c <= 37; ++c) {
    expected.Cells[((24 * 80) + c - 1) * 2] = hinted.Char(25, c);
    expected.Cells[((24 * 80) + c - 1) * 2 + 1] = hinted.Attr(25, c);
  }
  EXPECT_TRUE(hinted.Cells == expected.Cells);

  // The key line changes while the field is edited; leaving it puts back
  // what was there when the field was entered.
  screen::WriteAt(25, 1, 0x70, "changed");
  frame::RestoreHintLine(f);
  EXPECT_TRUE(Capture().Cells == before.Cells);
}

TEST(EntryHelp, PickersUseTheMaskOfTheirKindAndKeepTheLastOne) {
  support::TempDir tmp;
  std::string saved;
  platform::DosGetCurrentDir(saved);
  ASSERT_EQ(platform::DosChangeDir(tmp.path().string()), platform::kDosOk);
  support::WriteFile(tmp / "cust.txt", "");
  support::WriteFile(tmp / "cust.dbf", "");
  support::WriteFile(tmp / "cust.sdf", "");

  support::StartKeyScript();
  forms::FormField f;
  forms::ClearField(f);
  Script({forms::KeyEnter, forms::KeyEnter});
  frame::PickText(f);
  EXPECT_EQ(Shots()[0].Text(6, 5, 5), "*.TXT");
  EXPECT_EQ(f.Value, "CUST.TXT");

  support::StartKeyScript();
  Script({forms::KeyEnter, forms::KeyEnter});
  frame::PickTable(f);
  EXPECT_EQ(Shots()[0].Text(6, 5, 5), "*.DBF");
  EXPECT_EQ(f.Value, "CUST.DBF");

  // A new search mask stays for the next F2 of the same kind.
  support::StartKeyScript();
  Script({forms::KeyEnd, forms::KeyBackspace, forms::KeyBackspace, forms::KeyBackspace, 'S', 'D', 'F', forms::KeyEnter,
          forms::KeyEnter});
  frame::PickText(f);
  EXPECT_EQ(f.Value, "CUST.SDF");
  EXPECT_EQ(frame::TextMask, "*.SDF");
  EXPECT_EQ(frame::TableMask, "*.DBF");
  frame::TextMask = "*.TXT";
  platform::DosChangeDir(saved);
}

TEST(EntryHelp, F2InAFormFieldPicksATableWhileTheHintShows) {
  support::TempDir tmp;
  std::string saved;
  platform::DosGetCurrentDir(saved);
  ASSERT_EQ(platform::DosChangeDir(tmp.path().string()), platform::kDosOk);
  support::WriteFile(tmp / "cust.dbf", "");

  support::StartKeyScript();
  screen::WriteAt(25, 1, 0x70, " F1: Help   F10: Done   Esc: Abort ");
  const Shot before = Capture();
  forms::FormField f;
  forms::ClearField(f);
  f.Row = 10;
  f.Col = 20;
  f.Width = 40;
  frame::SetFieldHelp(U::Load, 2, f);
  uint8_t current = 1;
  const uint8_t enabled[1] = {1};
  forms::KeyList completion;
  completion.Count = 1;
  completion.Keys[0] = forms::KeyF10;
  forms::KeyList exits;
  exits.Count = 1;
  exits.Keys[0] = forms::KeyF1;
  forms::HelpBox box;
  box.Attr = 15;
  box.Row = 16;
  box.Col = 16;
  box.Height = 3;
  box.Width = 47;
  forms::KeyCode key = 0;
  Script({forms::KeyF2, forms::KeyEnter, forms::KeyEnter, forms::KeyF10});
  forms::RunForm(&f, 1, current, enabled, completion, exits, key, box);
  ASSERT_EQ(support::KeysWaitedFor(), 4);

  for (int shot : {0, 3}) {
    EXPECT_EQ(Shots()[shot].Text(25, 23, 15), " F2: Directory ") << shot;
    EXPECT_EQ(Shots()[shot].Text(25, 1, 12), before.Text(25, 1, 12)) << shot;
    EXPECT_EQ(Shots()[shot].Text(16, 16, 45), "Enter the name of an existing dBASE III file.") << shot;
  }
  EXPECT_EQ(Shots()[1].Text(6, 5, 5), "*.DBF");
  EXPECT_EQ(Shots()[3].Text(10, 20, 8), "CUST.DBF");
  EXPECT_EQ(f.Value, "CUST.DBF");
  EXPECT_EQ(Capture().Text(25, 1, 80), before.Text(25, 1, 80));
  platform::DosChangeDir(saved);
}

}  // namespace
