// File-name checks of form fields.
#pragma once
#include <string_view>

#include "forms/form.h"
#include "text/short_string.h"

namespace forms {

// Added with a dot to names whose last part has none; every utility sets
// "DBF".
extern text::ShortString<3> DefaultExt;

bool CheckField(FormField& field, FieldCheck kind, FieldProc onCheck);
bool IsValidFileName(std::string_view name);

}  // namespace forms
