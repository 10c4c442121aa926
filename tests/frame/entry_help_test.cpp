// The field procedures the entry forms share: the F2 hint on the key line
// and the two pickers with the masks they keep.
#include <gtest/gtest.h>

#include <string>

#include "forms/form.h"
#include "forms/keys.h"
#include "frame/entry_help.h"
#include "screen/video.h"
#include "support/screen_harness.h"
#include "support/temp_dir.h"

namespace {

using support::Capture;
using support::Script;
using support::Shot;
using support::Shots;

// The hint changes the cells of one stretch of the key line and nothing else;
// how it looks is in the golden screens of the forms.
TEST(EntryHelp, FileNameHintCoversPartOfTheKeyLineUntilTheFieldIsLeft) {
  support::StartKeyScript();
  const Shot before = Capture();
  forms::FormField f;
  forms::ClearField(f);
  EXPECT_TRUE(frame::FileNameHint(f));
  const Shot hinted = Capture();
  int first = 0, last = 0;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      if (hinted.Char(row, col) != before.Char(row, col) || hinted.Attr(row, col) != before.Attr(row, col)) {
        EXPECT_EQ(row, 25) << "column " << col;
        if (first == 0) first = col;
        last = col;
      }
  EXPECT_EQ(first, 23);
  EXPECT_EQ(last, 37);

  // The key line changes while the field is edited; leaving it puts back
  // what was there when the field was entered.
  screen::WriteAt(25, 1, 0x70, "changed");
  frame::RestoreHintLine(f);
  EXPECT_TRUE(Capture().Cells == before.Cells);
}

TEST(EntryHelp, PickersUseTheMaskOfTheirKindAndKeepTheLastOne) {
  support::TempDir tmp;
  support::ScopedCurrentDir cwd(tmp.path());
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
}

}  // namespace
