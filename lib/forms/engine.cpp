// The form engine: draws a form, moves between its fields by the keys the
// editor hands back, checks a field on the way out and ends on the caller's
// completion or exit keys.
#include <algorithm>
#include <cstring>

#include "forms/checks.h"
#include "forms/colours.h"
#include "forms/form.h"
#include "forms/message_line.h"
#include "forms/session.h"
#include "screen/video.h"
#include "text/strings.h"

namespace forms {
namespace {

constexpr int Rows = 25, Cols = 80;

// Field number per screen cell, for Up and Down; a later field wins where
// fields overlap.
uint8_t g_fieldMap[Rows][Cols];

void DrawField(FormField& field) {
  if (ValueOverflows(field)) {
    ShowValue(field, ColorAttr(field.Fore, field.Back));
    return;
  }
  field.Value = text::PadRight(field.Value, field.Width);
  screen::WriteAt(field.Row, field.Col, ColorAttr(field.Fore, field.Back), field.Value);
}

void MapField(const FormField& field, uint8_t number) {
  if (field.Row < 1 || field.Row > Rows) return;
  for (int col = field.Col; col < field.Col + field.Width; ++col)
    if (col >= 1 && col <= Cols) g_fieldMap[field.Row - 1][col - 1] = number;
}

// The nearest field cell at the cursor column in the rows from `from`
// stepping by `step`; 0 when there is none.
uint8_t FindInColumn(int from, int step, uint8_t cursorCol) {
  if (cursorCol < 1 || cursorCol > Cols) return 0;
  for (int row = from; row >= 1 && row <= Rows; row += step)
    if (g_fieldMap[row - 1][cursorCol - 1] != 0) return g_fieldMap[row - 1][cursorCol - 1];
  return 0;
}

}  // namespace

bool ValueOverflows(const FormField& field) {
  // Only a file name is kept whole and marked; a yes/no box shows the first
  // character of its value, which is all its answer needs.
  return field.CheckKind != FieldCheck::None && text::TrimRight(field.Value).size() > field.Width;
}

void ShowValue(FormField& field, int16_t attr) {
  if (!ValueOverflows(field) || field.Width == 0) {
    // A value holds 80 characters, whatever width a caller gives.
    screen::WriteAt(field.Row, field.Col, attr, text::PadRight(field.Value, std::min<uint8_t>(field.Width, 80)));
    return;
  }
  // The value is kept whole for the run; the box shows what fits and, in its
  // last cell, that there is more.
  field.Value = text::TrimRight(field.Value);
  text::Str shown = field.Value.view().substr(0, field.Width - 1u);
  shown += static_cast<char>(CutMark);
  screen::WriteAt(field.Row, field.Col, attr, shown);
}

std::string FieldName(const FormField& field) {
  const text::ShortString<80> value = text::Trim(field.Value);
  if (!field.Given.empty() && value == text::Trim(field.GivenShown).view()) return field.Given;
  return value.str();
}

void ClearField(FormField& field) { field = FormField{}; }

bool CheckRequired(FormField* form, uint8_t count) {
  for (int i = 0; i < count; ++i) {
    form[i].Value = text::Trim(form[i].Value);
    if (form[i].Value.empty() && form[i].Required) {
      ShowMessage("*** Required field omitted ***");
      return false;
    }
  }
  return true;
}

void ShowFormValues(FormField* form, uint8_t count) {
  screen::HideCursor();
  for (int i = 0; i < count; ++i) DrawField(form[i]);
}

void RunForm(FormField* form, uint8_t count, uint8_t& current, const bool* enabled, const KeyList& completionKeys,
             const KeyList& exitKeys, KeyCode& key, const HelpBox& helpBox) {
  if (helpBox.Row > 0 && helpBox.Col > 0)
    screen::SetAttrBox(helpBox.Row, helpBox.Col, helpBox.Height, helpBox.Width, helpBox.Attr);
  std::memset(g_fieldMap, 0, sizeof g_fieldMap);
  screen::HideCursor();

  for (int i = 0; i < count; ++i) {
    DrawField(form[i]);
    MapField(form[i], static_cast<uint8_t>(i + 1));
  }
  if (count == 0) return;

  if (current > count) current = count;
  if (current < 1) current = 1;
  uint8_t cursorCol = 0;
  key = 0;

  for (;;) {
    // Disabled fields are passed forward, wrapping once to field 1.
    while (current <= count && !enabled[current - 1]) ++current;
    if (current > count) {
      current = 1;
      while (current < count && !enabled[current - 1]) ++current;
    }
    FormField& field = form[current - 1];

    // Edit until the field passes its check or the key needs none.
    for (;;) {
      // F2 ended the previous edit: its action runs, then editing resumes.
      if (key == KeyF2 && field.OnF2 != nullptr) field.OnF2(field);
      EditField(field, key, cursorCol, helpBox);
      if (KeyInList(key, exitKeys)) return;
      if (key == KeyEsc || CheckField(field, field.CheckKind, field.OnCheck)) break;
    }

    if (KeyInList(key, completionKeys)) {
      if (CheckRequired(form, count)) {
        screen::ShowCursor();
        return;
      }
      continue;
    }

    switch (key) {
      case KeyTab:
      case KeyEnter:
      case KeyRight:
        current = current >= count ? 1 : current + 1;
        cursorCol = form[current - 1].Col;
        key = 0;
        break;
      case KeyShiftTab:
        if (current > 1) --current;
        cursorCol = form[current - 1].Col;
        key = 0;
        break;
      case KeyLeft:
        if (current > 1) --current;
        cursorCol = static_cast<uint8_t>(form[current - 1].Col + form[current - 1].Width - 1);
        key = 0;
        break;
      case KeyUp:
      case KeyDown: {
        uint8_t found =
            key == KeyUp ? FindInColumn(field.Row - 1, -1, cursorCol) : FindInColumn(field.Row + 1, 1, cursorCol);
        if (found != 0) current = found;
        key = 0;
        break;
      }
      case KeyHome:
        current = 1;
        cursorCol = form[0].Col;
        key = 0;
        break;
      case KeyEsc: AbortByUser();
      default:
        // A full field hands back the character typed into its last place.
        if (key >= 32 && key <= 126) {
          current = current >= count ? 1 : current + 1;
          cursorCol = form[current - 1].Col;
          key = 0;
        }
        break;
    }
  }
}

}  // namespace forms
