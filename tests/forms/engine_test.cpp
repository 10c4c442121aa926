/*
 * Runs whole forms with scripted keys and checks which field the cursor ends in, what the values
 * and the screen hold, and which key ended the run. RunForm takes one list of keys that complete
 * the form and one of keys that leave it: the first kind has to pass the fields' checks, the
 * second does not. The small callbacks stand for a program's own checks and F2 actions and report
 * through globals. The last test feeds thousands of random keys and checks rules that must hold
 * after every return.
 */
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "text/strings.h"

namespace formstest {
namespace {

using namespace forms;

KeyList Keys(std::initializer_list<KeyCode> keys) {
  KeyList list;
  for (KeyCode k : keys) list.Keys[list.Count++] = k;
  return list;
}

FormField Field(uint8_t row, uint8_t col, uint8_t width, std::string_view value = "") {
  FormField f;
  ClearField(f);
  f.Row = row;
  f.Col = col;
  f.Width = width;
  f.Value = value;
  return f;
}

// Fields 4 and 5 overlap on row 3 (5 wins at columns 12-14); field 3 lies
// to the right of everything else.
class FormTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // Fields are numbered from 1 in the order given here, so Form[0] is field 1. Fields 1, 2 and 4
    // all start at column 10, which gives Up and Down something to find.
    Form = {Field(5, 10, 8), Field(7, 10, 5), Field(9, 30, 10), Field(3, 10, 5), Field(3, 12, 5)};
    Enabled = {true, true, true, true, true};
  }
  // Runs the form with the keys, then F1 (the exit key) to see where it is.
  uint8_t Run(uint8_t start, std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) platform::QueueKeyCode(k);
    platform::QueueKeyCode(KeyF1);
    uint8_t current = start;
    RunForm(Form.data(), static_cast<uint8_t>(Form.size()), current, Enabled.data(), Keys({KeyF10}), Keys({KeyF1}), Key,
            HelpBox{});
    return current;
  }
  std::vector<FormField> Form;
  std::array<bool, 5> Enabled;
  KeyCode Key = 0;
};

TEST_F(FormTest, Navigation) {
  // The cursor's column decides what Up finds. From field 1 two Rights put it at column 12, where
  // fields 4 and 5 both lie and 5 wins; one Right puts it at 11, which only field 4 covers. Field
  // 2 is five wide, so the fifth Right leaves it.
  struct Case {
    const char* Name;
    uint8_t Start;
    std::vector<KeyCode> Keys;
    uint8_t End;
  } cases[] = {
      {"EnterInTheLastFieldGoesToField1", 5, {KeyEnter}, 1},
      {"TabGoesForward", 1, {KeyTab, KeyTab}, 3},
      {"RightPastTheEndGoesForward", 2, {KeyRight, KeyRight, KeyRight, KeyRight, KeyRight}, 3},
      {"RightInsideTheFieldStays", 2, {KeyRight}, 2},
      {"ShiftTabStopsAtField1", 2, {KeyShiftTab, KeyShiftTab}, 1},
      {"HomeGoesToField1", 4, {KeyHome}, 1},
      {"UpFindsTheNearestFieldAbove", 2, {KeyUp}, 1},
      {"UpThroughTwoRows", 2, {KeyUp, KeyUp}, 4},
      {"DownFindsTheFieldBelow", 4, {KeyDown, KeyDown}, 2},
      {"UpWithNothingAboveStays", 3, {KeyUp}, 3},
      {"DownWithNothingBelowStays", 2, {KeyDown}, 2},
      {"LaterFieldWinsWhereFieldsOverlap", 1, {KeyRight, KeyRight, KeyUp}, 5},
      {"EarlierFieldWhereOnlyItLies", 1, {KeyRight, KeyUp}, 4},
      {"CurrentAboveCountStartsAtTheLastField", 9, {}, 5},
      {"UnhandledKeysStay", 2, {KeyPgUp, KeyPgDn, 1, KeyF2}, 2},
  };
  for (const Case& c : cases) {
    // Gives each case a blank form and screen. The case's keys sit in a vector, which cannot
    // become Run's initializer_list, so they are queued here and Run adds only the F1.
    SetUp();
    for (KeyCode k : c.Keys) platform::QueueKeyCode(k);
    EXPECT_EQ(Run(c.Start, {}), c.End) << c.Name;
    EXPECT_EQ(Key, KeyF1) << c.Name;
  }
}

TEST_F(FormTest, LeftAtTheStartOfField1GoesToItsLastPlaceAndTypingThereMovesOn) {
  // Left goes from column 10 round to column 17. The Z fills that last place, which moves the form
  // on to field 2; the stored value loses its seven blanks while the screen keeps them.
  EXPECT_EQ(Run(1, {KeyLeft, 'Z'}), 2);
  EXPECT_EQ(Form[0].Value, "Z");
  EXPECT_EQ(support::TextAt(5, 10, 8), "       Z");
}

TEST_F(FormTest, LeftFromField2LandsOnTheLastPlaceOfField1) {
  EXPECT_EQ(Run(2, {KeyLeft, 'Q'}), 2);
  EXPECT_EQ(Form[0].Value, "Q");
}

TEST_F(FormTest, DisabledFieldsNeverGetTheCursor) {
  Enabled = {true, false, true, false, false};
  EXPECT_EQ(Run(1, {KeyTab}), 3);
  EXPECT_EQ(Run(3, {KeyTab}), 1);   // 4 and 5 passed, wrapping to 1
  EXPECT_EQ(Run(9, {}), 1);         // the last field is disabled
  EXPECT_EQ(Run(3, {KeyUp}), 3);    // nothing above column 30
  // Field 3 starts at column 30 and does not lie under the cursor. Down finds field 2 below, and
  // because that is disabled the form goes on to the next enabled field.
  EXPECT_EQ(Run(1, {KeyDown}), 3);  // field 2 is disabled: on to 3
}

TEST_F(FormTest, EveryFieldIsDrawnPaddedAndTheCompletedFormTrimmed) {
  Form[1].Value = "  AB";
  Form[3].Value = "X";
  support::QueueKeys({KeyF10});
  uint8_t current = 2;
  RunForm(Form.data(), 5, current, Enabled.data(), Keys({KeyF10}), Keys({KeyF1}), Key, HelpBox{});
  EXPECT_EQ(Key, KeyF10);
  EXPECT_EQ(current, 2);
  EXPECT_EQ(Form[1].Value, "AB");
  EXPECT_EQ(Form[3].Value, "X");  // CheckRequired trims every field
  EXPECT_EQ(Form[0].Value, "");
  // Completion trims the values but does not draw them again, so the screen still shows the two
  // leading blanks.
  EXPECT_EQ(support::TextAt(7, 10, 5), "  AB ");
  EXPECT_EQ(support::AttrAt(3, 10), forms::Palette::Field.Attr());
  EXPECT_FALSE(support::CursorHidden());
}

TEST_F(FormTest, ExitKeyLeavesAtOnceKeepingTheOtherFieldsPadded) {
  Run(1, {});
  EXPECT_EQ(Key, KeyF1);
  EXPECT_EQ(Form[0].Value, "");       // edited: trimmed
  EXPECT_EQ(Form[1].Value, "     ");  // not edited: as drawn
  EXPECT_TRUE(support::CursorHidden());
}

// The value has to arrive trimmed for this to match; padded to field 1's width it would be BAD and
// five blanks. ShowMessage sounds one F tone, so the tones count the refusals.
bool RefuseBad(FormField& f) {
  if (f.Value == "BAD") {
    ShowMessage("*** Bad value ***");
    return false;
  }
  return true;
}

int g_f2Calls = 0;
bool PickGood(FormField& f) {
  ++g_f2Calls;
  f.Value = "GOOD";
  return false;
}

TEST_F(FormTest, ExitKeyLeavesWithAnInvalidValueButCompletionDoesNot) {
  Form[0].Value = "BAD";
  Form[0].OnCheck = RefuseBad;
  EXPECT_EQ(Run(1, {KeyF10, KeyTab}), 1);  // neither F10 nor Tab gets past the check
  EXPECT_EQ(Key, KeyF1);
  EXPECT_EQ(Form[0].Value, "BAD");
  // A third F would mean that the closing F1 had run the check as well.
  EXPECT_EQ(support::Tones(), "FF");
}

TEST_F(FormTest, F2RunsItsActionEvenAfterAFailedCheckThenEditsAgain) {
  g_f2Calls = 0;
  Form[0].Value = "BAD";
  Form[0].OnCheck = RefuseBad;
  Form[0].OnF2 = PickGood;
  // Field 2 gets the same action, so the count of 1 also shows that only the current field's
  // action runs.
  Form[1].OnF2 = PickGood;
  support::QueueKeys({KeyF2, KeyF10});
  uint8_t current = 1;
  RunForm(Form.data(), 5, current, Enabled.data(), Keys({KeyF10}), Keys({KeyF1}), Key, HelpBox{});
  EXPECT_EQ(g_f2Calls, 1);
  EXPECT_EQ(Key, KeyF10);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(Form[0].Value, "GOOD");
  EXPECT_EQ(support::TextAt(5, 10, 8), "GOOD    ");
}

std::string g_messageLine;
bool g_sawMessage = false;
// Runs once the queued keys are used up, while the message still shows. It has to look now, since
// the F1 it feeds clears the message.
void NoteMessageThenExit() {
  g_sawMessage = MessageShown();
  g_messageLine = support::TextAt(25, 1, 30);
  platform::QueueKeyCode(KeyF1);
}

TEST_F(FormTest, BlankRequiredFieldKeepsTheFormOpenInTheSameField) {
  Form[2].Required = true;
  Form[0].Value = "A";
  screen::IdleHook = NoteMessageThenExit;
  support::QueueKeys({KeyTab, KeyF10});
  uint8_t current = 1;
  RunForm(Form.data(), 5, current, Enabled.data(), Keys({KeyF10}), Keys({KeyF1}), Key, HelpBox{});
  EXPECT_TRUE(g_sawMessage);
  EXPECT_EQ(g_messageLine, "*** Required field omitted ***");
  EXPECT_EQ(Key, KeyF1);
  // The form stays in field 2, where F10 was pressed, and does not jump to field 3, the blank one.
  EXPECT_EQ(current, 2);
}

TEST_F(FormTest, EscAsAnExitKeyReturns) {
  support::QueueKeys({KeyEsc});
  uint8_t current = 1;
  // Esc returns to the caller because it is in the exit list; in neither list it ends the program,
  // as the death test below shows. The count of 1 makes this a form of field 1 alone.
  RunForm(Form.data(), 1, current, Enabled.data(), Keys({KeyEnter, KeyF10}), Keys({KeyEsc}), Key, HelpBox{});
  EXPECT_EQ(Key, KeyEsc);
}

// Calling abort ends the process by a signal, so the test cannot see exit code 0 if the check is
// ever run.
bool MustNotBeChecked(FormField&) { std::abort(); }

void RunOneFieldFormWithEsc() {
  support::InitScreen();
  FormField f = Field(2, 2, 5, "BAD");
  f.OnCheck = MustNotBeChecked;
  bool enabledFlag = true;
  uint8_t current = 1;
  KeyCode key = 0;
  platform::QueueKeyCode(KeyEsc);
  RunForm(&f, 1, current, &enabledFlag, Keys({KeyF10}), Keys({KeyF1}), key, HelpBox{});
}

TEST(FormDeathTest, EscEndsTheProgramWithoutCheckingTheField) {
  EXPECT_EXIT(RunOneFieldFormWithEsc(), testing::ExitedWithCode(0), "");
}

// A file name longer than its field (from the command line) is kept whole
// for the run; the field shows what fits and the mark in its last cell. A
// yes/no box shows its value's first character, so NO and YES differ.
TEST_F(FormsTest, ShowFormValuesDrawsPaddedValuesWithoutACursor) {
  FormField form[5] = {Field(2, 5, 6, "AB"), Field(3, 5, 4, "TOOLONG"), Field(4, 5, 4, "FULL"), Field(5, 5, 1, "NO"),
                       Field(6, 5, 1, "YES")};
  for (FormField& f : form) f.CheckKind = FieldCheck::ExistingFile;
  form[3].CheckKind = form[4].CheckKind = FieldCheck::None;
  form[1].Fore = 0;
  form[1].Back = 7;
  ShowFormValues(form, 5);
  EXPECT_EQ(form[0].Value, "AB    ");
  EXPECT_EQ(form[1].Value, "TOOLONG");
  EXPECT_EQ(form[2].Value, "FULL");
  // One cell more than the width is read, to catch a value drawn past its field. FULL fits its
  // four cells exactly and gets no mark.
  EXPECT_EQ(support::TextAt(2, 5, 7), "AB     ");
  EXPECT_EQ(support::TextAt(3, 5, 5), "TOO\xAF ");
  EXPECT_EQ(support::TextAt(4, 5, 5), "FULL ");
  EXPECT_EQ(support::TextAt(5, 5, 2), "N ");
  EXPECT_EQ(support::TextAt(6, 5, 2), "Y ");
  EXPECT_EQ(support::AttrAt(3, 5), 0x70);
  EXPECT_EQ(support::AttrAt(3, 8), 0x70);
  EXPECT_TRUE(support::CursorHidden());
}

TEST(ClearField, LeavesOnlyTheFieldColours) {
  FormField f;
  f.Value = "X";
  f.Row = f.Col = f.Width = 3;
  f.Fore = 1;
  f.CheckKind = FieldCheck::ExistingFile;
  f.Required = true;
  f.HelpCount = 2;
  // Slot 4 lies past HelpCount, so this shows that lines outside the count are cleared too.
  f.HelpLines[4] = "help";
  f.OnCheck = RefuseBad;
  ClearField(f);
  EXPECT_EQ(f.Value, "");
  // None of the four can be negative, so a sum of zero means each is zero.
  EXPECT_EQ(f.Row + f.Col + f.Width + f.HelpCount, 0);
  EXPECT_EQ(f.CheckKind, FieldCheck::None);
  EXPECT_FALSE(f.Required);
  EXPECT_EQ(f.HelpLines[4], "");
  EXPECT_EQ(f.OnCheck, nullptr);
  EXPECT_EQ(f.Fore, forms::Palette::Field.Fore);
  EXPECT_EQ(f.Back, forms::Palette::Field.Back);
}

// Long random key sequences through a form with every kind of field: no
// value ever outgrows its field but a long one it was handed whole (F2's
// path), refused keys leave the screen outside the form alone, and the form
// always ends in an enabled field.
std::mt19937* g_random = nullptr;
// Counts the keys still to be queued, not those still to be read: when it reaches zero, up to 500
// may yet wait in the queue.
int g_keysLeft = 0;
void FeedRandomKeys() {
  static const KeyCode special[] = {KeyBackspace, KeyTab,  KeyEnter, KeyShiftTab, KeyF2,  KeyF10,  KeyHome,
                                    KeyUp,        KeyPgUp, KeyLeft,  KeyRight,    KeyEnd, KeyDown, KeyPgDn,
                                    KeyIns,       KeyDel,  KeyF1,    1,           127,    255};
  if (g_keysLeft <= 0) {
    platform::QueueKeyCode(KeyF1);
    return;
  }
  for (int i = 0; i < 500 && g_keysLeft > 0; ++i, --g_keysLeft) {
    std::uniform_int_distribution<int> pick(0, 99);
    int r = pick(*g_random);
    if (r < 60) {
      std::uniform_int_distribution<int> printable(32, 126);
      platform::QueueKeyCode(static_cast<KeyCode>(printable(*g_random)));
    } else {
      // Of 100 numbers 60 give a printable character. The other 40 fall on 20 special keys, so
      // each of these gets two.
      platform::QueueKeyCode(special[static_cast<std::size_t>(r - 60) % std::size(special)]);
    }
  }
}

bool LongPath(FormField& f) {
  f.Value = std::string_view(std::string(80, 'p'));  // longer than the field, as a picked path may be
  return true;
}

TEST_F(FormsTest, RandomKeysKeepEveryValueWithinItsField) {
  std::mt19937 random(20261222);
  g_random = &random;
  g_keysLeft = 20000;
  screen::IdleHook = FeedRandomKeys;
  screen::FillBox(1, 1, 25, 80, 0x13, '.');

  // The layout tries the edges: the first field fills a whole row, the second and third overlap at
  // columns 12 to 14, and the fourth ends in column 80.
  FormField form[6] = {Field(2, 1, 80),  Field(4, 10, 5), Field(4, 12, 6),
                       Field(6, 70, 11), Field(8, 20, 1), Field(10, 5, 12)};
  form[0].PassPastEnd = true;
  form[0].StartInsert = true;
  form[1].CharKind = FieldChars::Digits;
  form[2].CharKind = FieldChars::Upper;
  form[2].OnCheck = RefuseBad;
  form[3].OnF2 = LongPath;
  form[3].CheckKind = FieldCheck::FileName;
  form[5].Required = true;
  form[5].HelpCount = 2;
  form[5].HelpLines[0] = "help one";
  form[5].HelpLines[1] = "help two";
  const bool enabled[6] = {true, true, true, true, false, true};
  const HelpBox box{0x1F, 15, 20, 2, 30};

  uint8_t current = 1;
  KeyCode key = 0;
  int rounds = 0;
  // RunForm returns at each F1 or accepted F10 and is entered again with the same values and
  // current field. The limit on rounds stops a form that returns without using up keys.
  while (g_keysLeft > 0 && rounds < 100000) {
    ++rounds;
    RunForm(form, 6, current, enabled, Keys({KeyF10}), Keys({KeyF1, KeyEsc}), key, box);
    ASSERT_TRUE(key == KeyF1 || key == KeyEsc || key == KeyF10) << key;
    ASSERT_GE(current, 1);
    ASSERT_LE(current, 6);
    ASSERT_NE(current, 5) << "a disabled field got the cursor";
    for (const FormField& f : form) {
      // The one value allowed to be longer is the picked path while it is untouched; once edited
      // it must fit its eleven cells again.
      if (&f == &form[3] && f.Value.str() == std::string(80, 'p')) continue;
      ASSERT_LE(f.Value.size(), f.Width) << "row " << int(f.Row);
    }
    for (char c : form[1].Value.view()) ASSERT_TRUE(c == ' ' || (c >= '0' && c <= '9'));
    for (char c : form[2].Value.view()) ASSERT_FALSE(c >= 'a' && c <= 'z');
  }
  EXPECT_EQ(g_keysLeft, 0);
  // Nothing outside the fields, the help box and the message line was touched.
  for (int row = 1; row <= 24; ++row) {
    for (int col = 1; col <= 80; ++col) {
      bool inField = false;
      for (const FormField& f : form) inField |= row == f.Row && col >= f.Col && col < f.Col + f.Width;
      bool inBox = row >= box.Row && row < box.Row + box.Height && col >= box.Col && col < box.Col + box.Width;
      if (inField || inBox) continue;
      ASSERT_EQ(support::TextAt(row, col, 1), ".") << row << "," << col;
      ASSERT_EQ(support::AttrAt(row, col), 0x13) << row << "," << col;
    }
  }
}

}  // namespace
}  // namespace formstest
