// The start and the end of a program that shows entry forms.
#pragma once

namespace forms {

// Esc: the screen cleared, "Program aborted by user.", exit code 0. When
// piped keys run out while a form waits, the program ends with exit code 66
// instead and the form's screen left as it was (FormsInit sets this up).
[[noreturn]] void AbortByUser();
void FormsInit();

}  // namespace forms
