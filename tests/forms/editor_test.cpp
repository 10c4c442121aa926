/*
 * Runs the single-field editor with scripted keys and checks what it leaves behind: the value, the
 * key that ended the edit, the cursor column, the tones and the screen. The table of cases queues
 * its keys before EditField is called. Later tests mostly hang a function on screen::IdleHook,
 * which the editor calls while it waits for a key, so they can look at the screen in mid-edit and
 * then feed the next key. Those functions pass their findings to the test through globals.
 */
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/pc/screen_memory.h"
#include "text/strings.h"

namespace formstest {
namespace {

using namespace forms;

// ClearField has to come first, as it wipes the value, place and width set after it. The fixed
// place means that a field of width 5 covers columns 11 to 15, and column 16 is the place after
// its end.
FormField Field(std::string_view value, uint8_t width) {
  FormField f;
  ClearField(f);
  f.Value = value;
  f.Row = 4;
  f.Col = 11;
  f.Width = width;
  return f;
}

struct EditCase {
  const char* Name;
  const char* Value;
  uint8_t Width;
  std::vector<uint16_t> Keys;  // F10 is queued after them, to end the edit
  uint8_t CharKind = 0, PassPastEnd = 0, StartInsert = 0;
  const char* Expected;  // the trimmed value
  uint16_t EndKey = KeyF10;
  int Position = 0;  // where the edit ended; the screen column is position + 10
  const char* Tones = "";
};

class EditorCases : public FormsTest, public testing::WithParamInterface<EditCase> {};

TEST_P(EditorCases, Edit) {
  const EditCase& c = GetParam();
  FormField f = Field(c.Value, c.Width);
  f.CharKind = static_cast<forms::FieldChars>(c.CharKind);  // 0 any, 1 upper case, 2 digits
  f.PassPastEnd = c.PassPastEnd != 0;
  f.StartInsert = c.StartInsert != 0;
  for (uint16_t k : c.Keys) platform::QueueKeyCode(k);
  platform::QueueKeyCode(KeyF10);
  KeyCode key = 0xFFFF;
  uint8_t cursorCol = 0;
  EditField(f, key, cursorCol, HelpBox{});
  EXPECT_EQ(f.Value, c.Expected);
  EXPECT_EQ(key, c.EndKey);
  EXPECT_EQ(cursorCol, c.Position + 10);
  EXPECT_EQ(support::Tones(), c.Tones);
  // The screen keeps the value, padded, in the field's own colours.
  EXPECT_EQ(text::Trim(support::TextAt(4, 11, c.Width)), c.Expected);
  EXPECT_EQ(support::AttrAt(4, 11), forms::Palette::Field.Attr());
  EXPECT_TRUE(support::CursorHidden());
}

constexpr uint16_t Left = KeyLeft, Right = KeyRight, Bs = KeyBackspace, Del = KeyDel, End = KeyEnd, Ins = KeyIns;

// The three numbers after the keys are CharKind, PassPastEnd and StartInsert. Positions count from
// 1, so 0 is the column left of the field. In EndThenOverwrite, End goes behind AB to position 3,
// C is stored there and the cursor ends at 4. A character that fills the last place ends the edit
// and is itself the end key; past the end of a full field Z is refused with a tone, unless
// PassPastEnd hands it on.
const EditCase Cases[] = {
    {"EndThenOverwrite", "AB", 5, {End, 'C'}, 0, 0, 0, "ABC", KeyF10, 4},
    {"TypingTheLastPlaceEndsWithTheCharacter", "ABCD", 5, {End, 'E'}, 0, 0, 0, "ABCDE", 'E', 6},
    {"InsertDropsTheLastCharacter", "ABCDE", 5, {'x'}, 0, 0, 1, "xABCD", KeyF10, 2},
    {"InsToggledFromOverwrite", "AB", 5, {Ins, 'x'}, 0, 0, 0, "xAB", KeyF10, 2},
    {"EndInABlankField", "", 5, {End}, 0, 0, 0, "", KeyF10, 1},
    {"FullFieldRefusesTypingPastTheEnd", "ABCDE", 5, {End, 'Z'}, 0, 0, 0, "ABCDE", KeyF10, 6, "R"},
    {"PassPastEndDropsTheCharacterAndMovesOn", "ABCDE", 5, {End, 'Z'}, 0, 1, 0, "ABCDE", 'Z', 7},
    {"BackspaceAtTheStartDoesNothing", "ABC", 5, {Bs}, 0, 0, 0, "ABC", KeyF10, 1},
    {"BackspaceAfterTheLastPlace", "ABCDE", 5, {End, Bs}, 0, 0, 0, "ABCD", KeyF10, 5},
    {"BackspaceInTheMiddleClosesTheGap", "ABCDE", 5, {Right, Right, Bs}, 0, 0, 0, "ACDE", KeyF10, 2},
    {"DelUnderTheCursor", "ABC", 5, {Del}, 0, 0, 0, "BC", KeyF10, 1},
    {"DelAfterTheLastPlaceDoesNothing", "ABCDE", 5, {End, Del}, 0, 0, 0, "ABCDE", KeyF10, 6},
    {"LeftAtTheStartEndsTheEdit", "ABC", 5, {Left}, 0, 0, 0, "ABC", Left, 0},
    {"RightAtTheLastPlaceEndsTheEdit", "ABC", 5, {Right, Right, Right, Right, Right}, 0, 0, 0, "ABC", Right, 6},
    {"BlanksAtBothEndsGo", "  ABC  ", 7, {}, 0, 0, 0, "ABC", KeyF10, 1},
    {"UpperCaseField", "", 5, {'a', 'z', '1'}, 1, 0, 0, "AZ1", KeyF10, 4},
    {"DigitsOnlyRefusesALetter", "", 5, {'a', '7'}, 2, 0, 0, "7", KeyF10, 2, "F"},
    {"TabEndsTheEdit", "A", 5, {KeyTab}, 0, 0, 0, "A", KeyTab, 1},
    {"ControlCharacterEndsTheEdit", "A", 5, {1}, 0, 0, 0, "A", 1, 1},
    {"CharacterAbove126EndsTheEdit", "A", 5, {200}, 0, 0, 0, "A", 200, 1},
    {"HomeEndsTheEdit", "A", 5, {Right, KeyHome}, 0, 0, 0, "A", KeyHome, 2},
};
INSTANTIATE_TEST_SUITE_P(Editor, EditorCases, testing::ValuesIn(Cases),
                         [](const auto& p) { return std::string(p.param.Name); });

// A name from the command line longer than its field is edited in the
// field's width. Passed over unchanged it stays whole, shown cut with the
// mark in the last cell; changed, the field holds what was typed. A yes/no
// box (no file-name check) holds and shows its value's first characters.
TEST_F(FormsTest, LongValueStaysWholeUnlessItIsChanged) {
  const std::string whole = "/home/user/data/2024/january.dbf";
  struct Case {
    const char* Name;
    std::vector<uint16_t> Keys;
    // Nine cells show eight characters of the path and the mark. Once a key changes the text, only
    // the nine that fit, /home/use, are left to work on: X typed at the start gives Xhome/use, and
    // Del does not pull in the tenth character.
    std::string Value, Screen;
  } cases[] = {
      {"passed over", {}, whole, "/home/us\xAF"},
      {"cursor moved only", {KeyRight, KeyRight, KeyEnd, KeyLeft}, whole, "/home/us\xAF"},
      {"a character typed over", {'X'}, "Xhome/use", "Xhome/use"},
      {"a character deleted", {KeyDel}, "home/use", "home/use "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FormField f = Field(whole, 9);
    // The file-name check is what keeps the long value whole; the yes/no boxes below go without it
    // and are cut to their width.
    f.CheckKind = forms::FieldCheck::ExistingFile;
    for (uint16_t k : c.Keys) platform::QueueKeyCode(k);
    platform::QueueKeyCode(KeyTab);
    KeyCode key = 0;
    uint8_t cursorCol = 0;
    EditField(f, key, cursorCol, HelpBox{});
    EXPECT_EQ(key, KeyTab);
    EXPECT_EQ(f.Value.str(), c.Value);
    EXPECT_EQ(support::TextAt(4, 11, 9), c.Screen);
  }
  for (const char* given : {"NO", "YES"}) {
    SCOPED_TRACE(given);
    FormField f = Field(given, 1);
    platform::QueueKeyCode(KeyTab);
    KeyCode key = 0;
    uint8_t cursorCol = 0;
    EditField(f, key, cursorCol, HelpBox{});
    EXPECT_EQ(f.Value.str(), std::string(1, given[0]));
    EXPECT_EQ(support::TextAt(4, 11, 1), std::string(1, given[0]));
  }
}

int g_cursorColSeen = 0;
// Called while the editor waits, so the column seen is the one it started at, before any key moved
// the cursor. The two keys queued here are enough to end the edit.
void NoteCursorThenType() {
  g_cursorColSeen = support::CursorCol();
  support::QueueKeys({'x', KeyF10});
}

TEST_F(FormsTest, EditorStartsAtTheGivenColumnClampedToTheField) {
  struct Case {
    // Columns on entry, at the first wait and on return. The x typed at column 11 moves the cursor
    // to 12; a start at 40 is cut to 16, the place after the field, where the x moves nothing.
    uint8_t In, Shown, Out;
  } cases[] = {{0, 11, 12}, {13, 13, 14}, {3, 11, 12}, {40, 16, 16}};  // width 5 at column 11
  screen::IdleHook = NoteCursorThenType;
  for (const Case& c : cases) {
    FormField f = Field("", 5);
    KeyCode key = 0;
    uint8_t cursorCol = c.In;
    EditField(f, key, cursorCol, HelpBox{});
    EXPECT_EQ(g_cursorColSeen, c.Shown) << "from column " << int(c.In);
    EXPECT_EQ(cursorCol, c.Out) << "from column " << int(c.In);
  }
}

// Snapshots taken by the idle hook, i.e. while the editor waits for a key.
struct Snapshot {
  std::string Line, Help;
  uint8_t Attr = 0, HelpAttr = 0;
  uint16_t Shape = 0;
};
std::vector<Snapshot> g_snaps;
std::vector<std::vector<uint16_t>> g_nextKeys;
// Snapshot i shows the screen before the keys in g_nextKeys[i] are read. Past the end of that list
// it feeds F10, so an edit with a short or empty script still ends.
void SnapAndFeed() {
  g_snaps.push_back({support::TextAt(4, 11, 5), support::TextAt(10, 20, 12), support::AttrAt(4, 11),
                     support::AttrAt(10, 20), support::CursorShape()});
  std::size_t i = g_snaps.size() - 1;
  for (uint16_t k : i < g_nextKeys.size() ? g_nextKeys[i] : std::vector<uint16_t>{KeyF10}) platform::QueueKeyCode(k);
}

TEST_F(FormsTest, HelpLinesShowWhileEditingAndGoAfterwards) {
  g_snaps.clear();
  g_nextKeys = {{'x'}};
  screen::IdleHook = SnapAndFeed;
  screen::FillBox(10, 20, 2, 12, 0x4E, '#');
  FormField f = Field("", 5);
  f.HelpCount = 2;
  f.HelpLines[0] = "first line";
  f.HelpLines[1] = "second";
  f.StartInsert = true;
  KeyCode key = 0;
  uint8_t col = 0;
  // The -1 in place of an attribute makes the help text keep the colours already in the box; the
  // other numbers are its row, column, height and width.
  EditField(f, key, col, HelpBox{-1, 10, 20, 2, 12});
  ASSERT_EQ(g_snaps.size(), 2u);
  EXPECT_EQ(g_snaps[0].Help, "first line  ");
  EXPECT_EQ(support::TextAt(11, 20, 12), std::string(12, ' '));  // after the edit
  EXPECT_EQ(g_snaps[0].HelpAttr, 0x4E);                          // attributes left alone
  EXPECT_EQ(support::AttrAt(11, 20), 0x4E);
  EXPECT_EQ(g_snaps[0].Shape, InsertCursor);
  EXPECT_EQ(support::TextAt(10, 20, 12), std::string(12, ' '));
}

TEST_F(FormsTest, ShownMessageKeepsTheHelpLinesAway) {
  g_snaps.clear();
  g_nextKeys = {};
  screen::IdleHook = SnapAndFeed;
  screen::FillBox(10, 20, 1, 12, 0x4E, '#');
  FormField f = Field("", 5);
  f.HelpCount = 1;
  f.HelpLines[0] = "help";
  // The message is up before the edit starts, so the # filling must stay. The F10 that ends the
  // edit also clears the message.
  ShowMessage("*** Invalid filename ***");
  KeyCode key = 0;
  uint8_t col = 0;
  EditField(f, key, col, HelpBox{-1, 10, 20, 1, 12});
  ASSERT_EQ(g_snaps.size(), 1u);
  EXPECT_EQ(g_snaps[0].Help, std::string(12, '#'));
  EXPECT_FALSE(MessageShown());
}

TEST_F(FormsTest, LineIsRedrawnOnlyAfterTheTextChanges) {
  g_snaps.clear();
  // Each time the editor waits, a mark is put into the field's first cell
  // and the next key queued: moving the cursor keeps the mark, typing does not.
  struct Mark {
    static void Feed() {
      std::size_t i = g_snaps.size();
      // The snapshot is taken before the mark is poked in, so it tells whether the key fed at the
      // previous wait redrew the line: after KeyRight it still reads @B, after q it reads ABq.
      g_snaps.push_back({support::TextAt(4, 11, 5), "", support::AttrAt(4, 11), 0, 0});
      platform::VideoPoke(support::CellOffset(4, 11), '@');
      const uint16_t keys[] = {KeyRight, KeyEnd, KeyIns, 'q', KeyF10};
      platform::QueueKeyCode(keys[i < 4 ? i : 4]);
    }
  };
  screen::IdleHook = Mark::Feed;
  FormSettings.HighlightActive = true;
  FormField f = Field("AB", 5);
  KeyCode key = 0;
  uint8_t col = 0;
  EditField(f, key, col, HelpBox{});
  ASSERT_EQ(g_snaps.size(), 5u);
  EXPECT_EQ(g_snaps[0].Line, "AB   ");
  EXPECT_EQ(g_snaps[0].Attr, 0x27);  // bright white highlighted to grey on green
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(g_snaps[i].Line, "@B   ") << i;
  EXPECT_EQ(g_snaps[4].Line, "ABq  ");                              // Ins then q: inserted at position 3
  EXPECT_EQ(support::AttrAt(4, 11), forms::Palette::Field.Attr());  // the normal colours once the edit ends
}

int g_enter = 0, g_leave = 0;
std::string g_seenOnEnter, g_seenOnLeave;
bool OnEnter(FormField& f) {
  ++g_enter;
  g_seenOnEnter = f.Value.str();
  return false;
}
bool OnLeave(FormField& f) {
  ++g_leave;
  g_seenOnLeave = f.Value.str();
  return false;
}

TEST_F(FormsTest, EnterAndLeaveRunOnceWithThePaddedAndTheTrimmedValue) {
  g_enter = g_leave = 0;
  FormField f = Field(" A", 4);
  f.OnEnter = OnEnter;
  f.OnLeave = OnLeave;
  // The x overwrites the leading blank, giving xA and two blanks, which are trimmed before OnLeave
  // sees the value. Three keys are read, yet each routine runs once.
  support::QueueKeys({'x', KeyRight, KeyF1});
  KeyCode key = 0;
  uint8_t col = 0;
  EditField(f, key, col, HelpBox{});
  EXPECT_EQ(g_enter, 1);
  EXPECT_EQ(g_leave, 1);
  EXPECT_EQ(g_seenOnEnter, " A  ");
  EXPECT_EQ(g_seenOnLeave, "xA");
}

}  // namespace
}  // namespace formstest
