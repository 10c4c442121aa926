// Help lines, field procedures and the F1 explanation pages of the four
// full-screen utilities.
#include "frame/entry_help.h"

#include <initializer_list>
#include <new>
#include <string_view>

#include "forms/help.h"
#include "forms/keys.h"
#include "forms/picker.h"
#include "platform/memory.h"
#include "screen/video.h"
#include "text/short_string.h"

namespace frame {

// The last search mask of each kind of file, offered again at the
// next F2 in the same run.
text::Str TableMask = "*.DBF";
text::Str TextMask = "*.TXT";

namespace {

// Row 25, columns 1 to 50, as they were before the hint covered them.
uint8_t HintSave[50 * 2];

struct FieldHelp {
  const char* Lines[3];
  forms::FieldProc OnEnter;
  forms::FieldProc OnLeave;
  forms::FieldProc OnF2;
};

constexpr const char* kZapLines[3] = {"If this value is \"T\" or \"Y\",", "the output file will be ZAPped before the",
                                      "APPEND operation begins."};

const FieldHelp kLoadFields[3] = {
    {{"Enter the name of an existing text file. This", "file should contain fixed-length (SDF) records",
      "that are to be loaded into the OUTPUT file."},
     FileNameHint,
     RestoreHintLine,
     PickText},
    {{"Enter the name of an existing dBASE III file.", "Any records in it will be appended to by the",
      "contents of the INPUT file."},
     FileNameHint,
     RestoreHintLine,
     PickTable},
    {{kZapLines[0], kZapLines[1], kZapLines[2]}, nullptr, nullptr, nullptr},
};

const FieldHelp kSdfFields[3] = {
    {{"Enter the name of an existing dBASE file. This", "file's contents will be written to the SDF",
      "file specified."},
     FileNameHint,
     RestoreHintLine,
     PickTable},
    {{"Enter the name of a text file.", "It will be created or cleared, and filled with",
      "records from the dBASE file."},
     FileNameHint,
     RestoreHintLine,
     PickText},
    {{"If this value is \"T\" or \"Y\",", "records will be appended to the SDF file;",
      "otherwise, the SDF file will be cleared, first."},
     nullptr,
     nullptr,
     nullptr},
};

const FieldHelp kAppendFields[3] = {
    {{"Enter the name of an existing dBASE file. This", "file's contents will be copied to the output", "dBASE file."},
     FileNameHint,
     RestoreHintLine,
     PickTable},
    {{"Enter the name of an existing dBASE file. This", "file will receive the records from the input", "dBASE file."},
     FileNameHint,
     RestoreHintLine,
     PickTable},
    {{kZapLines[0], kZapLines[1], kZapLines[2]}, nullptr, nullptr, nullptr},
};

const FieldHelp kPackFields[1] = {
    {{"Enter the name of an existing dBASE III file.", "Any records in it that are marked for deletion",
      "will be physically removed."},
     nullptr,
     nullptr,
     PickTable},
};

const FieldHelp* FieldsOf(Utility utility, uint8_t& count) {
  switch (utility) {
    case Utility::Load: count = 3; return kLoadFields;
    case Utility::Sdf: count = 3; return kSdfFields;
    case Utility::Append: count = 3; return kAppendFields;
    case Utility::Pack: count = 1; return kPackFields;
  }
  count = 0;
  return nullptr;
}

// Page colours as (fore, back) pairs, mapped by ColorAttr when the page is
// filled so a monochrome screen gets its own attributes.
struct PageText {
  uint8_t Row, Col;
  uint8_t Fore, Back, FrameFore, FrameBack;
  uint8_t Width;
  std::initializer_list<std::string_view> Lines;
};

void FillPage(forms::HelpPage& page, const PageText& text) {
  page.Row = text.Row;
  page.Col = text.Col;
  page.Attr = forms::ColorAttr(text.Fore, text.Back);
  page.FrameAttr = forms::ColorAttr(text.FrameFore, text.FrameBack);
  page.Width = text.Width;
  page.LineCount = 0;
  for (std::string_view line : text.Lines) page.Lines[page.LineCount++] = line;
}

// Page 1 explains what the program does, page 2 its command line.
void FillExplanation(Utility utility, forms::HelpPages& pages) {
  switch (utility) {
    case Utility::Load:
      FillPage(pages.Pages[0],
               {5,
                5,
                15,
                5,
                3,
                1,
                45,
                {"kivoLOAD will load into a dBASE III database,", "records in  SDF format  (fixed length,  fixed",
                 "field  records).  It  is  equivalent  to  the", "following dBASE III command:", "",
                 "APPEND FROM <file> SDF", "", "except  that  it  runs  up  to  twenty  times", "faster!"}});
      FillPage(pages.Pages[1], {10,
                                10,
                                1,
                                15,
                                1,
                                2,
                                55,
                                {"Syntax:", "", "KIVOLOAD [ <SOURCE-SDF>, <TARGET-DBF>, <ZAP>, <BATCH> ]", "",
                                 "All parameters  are optional;  they may be specified in",
                                 "positional or  keyword fashion,  or  a  combination  of",
                                 "both. If  no parameters are specified, the program will",
                                 "allow you  to supply  them dynamically. If <SOURCE-SDF>",
                                 "and <TARGET-DBF>  are both  specified, the program will",
                                 "run \"batch\"--unless  the <BATCH>  parameter is  set  to", "FALSE."}});
      break;
    case Utility::Sdf:
      FillPage(pages.Pages[0],
               {5,
                5,
                15,
                5,
                3,
                1,
                55,
                {"kivoSDF creates  SDF (fixed-format, fixed-length ASCII)",
                 "files from the un-deleted records in a dBASE III file.", "",
                 "It is  equivalent to  the follwing command, issued from", "dBASE III:", "", "COPY TO <file> SDF", "",
                 "Note: Records  that  have  been  deleted  will  NOT  be", "copied."}});
      FillPage(pages.Pages[1], {7,
                                10,
                                1,
                                15,
                                1,
                                2,
                                65,
                                {"Syntax:", "", "KIVOSDF [ <SOURCE-DBF>, <TARGET-SDF>, <APPEND>, <BATCH> ]", "",
                                 "All parameters  are optional; they may be specified in positional",
                                 "or keyword  fashion, or  a combination  of both. If no parameters",
                                 "are  specified,  the  program  will  allow  you  to  supply  them",
                                 "dynamically. If <SOURCE-DBF> and <TARGET-SDF> are both specified,",
                                 "the program will run \"batch\"--unless the <BATCH> parameter is set", "to FALSE.", "",
                                 "If <APPEND>  is TRUE,  the records will be appended to <SDF-FILE>",
                                 "(if it  exists). Otherwise,  the file  will  be  overwritten.  If",
                                 "<SDF-FILE> does not exist, it will be created."}});
      break;
    case Utility::Append:
      FillPage(pages.Pages[0],
               {5,
                5,
                15,
                5,
                3,
                1,
                65,
                {"This program  performs high-speed appends from a source dBase III",
                 "file to  a target.  If the  files do  not have  identical  record",
                 "lengths the  records will be padded or truncated to fit. kivoAPND",
                 "does not reorder record formats. But it's FAST!", "", "Note: DELETED records are NOT appended!"}});
      FillPage(pages.Pages[1],
               {10,
                10,
                1,
                15,
                1,
                2,
                55,
                {"Syntax:", "", "KIVOAPND [ <SOURCE-DBF>, <TARGET-DBF>, <ZAP>, <BATCH> ]", "",
                 "All parameters  are optional;  they may be specified in",
                 "positional or  keyword fashion,  or  a  combination  of",
                 "both. If  no parameters are specified, the program will",
                 "allow you to supply them dynamically. If both files are",
                 "specified, the  program will  run  \"batch\"--unless  the", "<BATCH> parameter is set to FALSE."}});
      break;
    case Utility::Pack:
      FillPage(pages.Pages[0],
               {4,
                5,
                15,
                5,
                3,
                1,
                45,
                {"When you  delete a record from your dBASE III", "file, it  isn't  really  deleted;  it's  just",
                 "marked for deletion. It hasn't gone anywhere,", "and  can   be  \"un-deleted\"  via  the  RECALL",
                 "command.", "", "To truly  remove \"deleted\"  records from your",
                 "file, you  must PACK the file. Unfortunately,", "a dBASE  pack takes  too long--especially  on",
                 "files  containing   more  than  a  couple  of", "hundred records.", "",
                 "kivoPACK solves  this problem  by  using  all", "available memory to read and write your dBASE",
                 "file in  big chunks. It also doesn't re-write", "records unnecessarily,  like dBASE  does.  So",
                 "your kivoPACKs go as much as 20 times faster!"}});
      FillPage(pages.Pages[1], {9,
                                10,
                                1,
                                15,
                                1,
                                2,
                                65,
                                {"Syntax:", "", "KIVOPACK [ <SOURCE-DBF>, <BATCH> ]", "",
                                 "Both parameters are optional; they may be specified in positional",
                                 "or keyword  fashion, or  a combination  of both. If no parameters",
                                 "are  specified,  the  program  will  allow  you  to  supply  them",
                                 "dynamically. If  <SOURCE-DBF> is  specified, the program will run",
                                 "\"batch\"--unless the <BATCH> parameter is set to FALSE."}});
      break;
  }
  pages.PageCount = 2;
}

}  // namespace

void SetFieldHelp(Utility utility, uint8_t field, forms::FormField& f) {
  uint8_t count = 0;
  const FieldHelp* fields = FieldsOf(utility, count);
  if (field < 1 || field > count) return;
  const FieldHelp& help = fields[field - 1];
  f.HelpCount = 3;
  for (int i = 0; i < 3; ++i) f.HelpLines[i] = help.Lines[i];
  f.OnEnter = help.OnEnter;
  f.OnLeave = help.OnLeave;
  f.OnF2 = help.OnF2;
}

void ShowExplanation(Utility utility) {
  void* block = platform::MemAlloc(sizeof(forms::HelpPages));
  auto* pages = new (block) forms::HelpPages;
  FillExplanation(utility, *pages);
  forms::ShowHelp(*pages);
  pages->~HelpPages();
  platform::MemFree(block, sizeof(forms::HelpPages));
}

bool FileNameHint(forms::FormField&) {
  screen::SaveRect(25, 1, 1, 50, HintSave);
  screen::WriteAt(25, 23, forms::ColorAttr(0, 3), " F2: Directory ");
  return true;
}

bool RestoreHintLine(forms::FormField&) {
  screen::RestoreRect(25, 1, 1, 50, HintSave);
  return true;
}

bool PickTable(forms::FormField& field) {
  forms::PickFile(TableMask, field.Value);
  return true;
}

bool PickText(forms::FormField& field) {
  forms::PickFile(TextMask, field.Value);
  return true;
}

}  // namespace frame
