// Entry forms: the field line editor and the form engine.
#pragma once
#include <cstdint>
#include <string>

#include "forms/colours.h"
#include "forms/keys.h"
#include "text/short_string.h"

namespace forms {

struct FormField;
// May change the field's Value; only OnCheck's result is used.
using FieldProc = bool (*)(FormField& field);

struct FormField {
  text::ShortString<80> Value;
  uint8_t Row = 0, Col = 0;
  uint8_t Width = 0;
  uint8_t Fore = Palette::Field.Fore, Back = Palette::Field.Back;
  uint8_t CharKind = 0;  // 0 any, 1 upper case, 2 digits
  // 0 none, 1 file name, 2 name in an existing directory, 3 existing file
  // (that can be written), 4 existing file that is only read.
  uint8_t CheckKind = 0;
  FieldProc OnEnter = nullptr;
  FieldProc OnCheck = nullptr;
  FieldProc OnF2 = nullptr;
  FieldProc OnLeave = nullptr;
  uint8_t PassPastEnd = 0;
  uint8_t StartInsert = 0;
  uint8_t Required = 0;
  uint8_t HelpCount = 0;
  text::ShortString<64> HelpLines[5];
  // The name the field stands for while its value is as it was given: a
  // name from the command line or the environment may be longer than the
  // 80 characters a value holds, or bound to its host spelling, and is
  // opened whole. GivenShown is the value it was given as; empty when
  // nothing was given.
  std::string Given;
  text::ShortString<80> GivenShown;
};

// The name a file-name field holds: the given one while the value is
// unchanged, otherwise the value (what was typed or picked), trimmed.
std::string FieldName(const FormField& field);

// The field being edited shows in the other brightness of its colour.
extern bool HighlightActive;

struct HelpBox {
  int16_t Attr = 0;
  uint8_t Row = 0, Col = 0, Height = 0, Width = 0;
};

void ClearField(FormField& field);
// A name from the command line may be longer than its field: a file-name
// field (CheckKind above 0) then shows as much as fits with the mark "»" in
// its last cell, while a yes/no box shows its value's first character.
// Editing keeps the field's width: a field left unchanged keeps its whole
// value, a changed one holds what was typed.
inline constexpr uint8_t CutMark = 0xAF;
bool ValueOverflows(const FormField& field);
// The value in the field's cells, padded, or cut with the mark.
void ShowValue(FormField& field, int16_t attr);
// cursorCol: screen column in and out, 0 = the start of the field.
void EditField(FormField& field, KeyCode& key, uint8_t& cursorCol, const HelpBox& helpBox);
// form[0] is field 1; enabled[0] is field 1's flag; current counts from 1.
void RunForm(FormField* form, uint8_t count, uint8_t& current, const uint8_t* enabled, const KeyList& completionKeys,
             const KeyList& exitKeys, KeyCode& key, const HelpBox& helpBox);
bool CheckRequired(FormField* form, uint8_t count);
void ShowFormValues(FormField* form, uint8_t count);

}  // namespace forms
