// The entry forms' help lines, field procedures and F1 explanation pages of
// the four full-screen programs.
#pragma once
#include <cstdint>

#include "forms/form.h"
#include "text/short_string.h"

namespace frame {

enum class Utility : uint8_t { Load, Sdf, Append, Pack };

// The search masks of F2, "*.DBF" and "*.TXT" at start; the picker keeps the
// last mask the user typed in them.
extern text::Str TableMask;
extern text::Str TextMask;

// Gives field `field` (1-based) of the utility's form its three help lines
// and its OnEnter, OnLeave and OnF2 procedures.
void SetFieldHelp(Utility utility, uint8_t field, forms::FormField& f);
// The utility's two explanation pages (F1 in the form).
void ShowExplanation(Utility utility);

bool FileNameHint(forms::FormField& field);
bool RestoreHintLine(forms::FormField& field);
bool PickTable(forms::FormField& field);
bool PickText(forms::FormField& field);

}  // namespace frame
