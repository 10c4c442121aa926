// File-name checks of form fields.
#pragma once
#include <string_view>

#include "forms/form.h"
#include "text/short_string.h"

namespace forms {

// The checks add the field's DefaultExt, with a dot, to a name whose last
// part has none (every utility's fields have "DBF").
bool CheckField(FormField& field, FieldCheck kind, FieldProc onCheck);
bool IsValidFileName(std::string_view name, std::string_view defaultExt);

}  // namespace forms
