// The building blocks of the entry forms that the programs' descriptions
// share: the F2 hint on the key line, the file pickers with their masks, the
// help lines of a ZAP option, and the F1 explanation pages.
#pragma once
#include <string_view>

#include "forms/form.h"
#include "frame/description.h"
#include "frame/frame.h"
#include "text/short_string.h"

namespace frame {

// OnEnter and OnLeave of a file-name field: " F2: Directory " over part of
// the key line while the field is edited.
bool FileNameHint(forms::FormField& field);
bool RestoreHintLine(forms::FormField& field);
// OnF2 of a table-name and of a text-file-name field, searching with the
// run's mask of that kind (the field's Context is its RunContext).
bool PickTable(forms::FormField& field);
bool PickText(forms::FormField& field);

// The help lines of an option that empties the output table first.
inline constexpr HelpLines ZapHelp = {"If this value is \"T\" or \"Y\",", "the output file will be ZAPped before the",
                                      "APPEND operation begins."};

// The program's two explanation pages (F1 in the form).
void ShowExplanation(const Description& program);

}  // namespace frame
