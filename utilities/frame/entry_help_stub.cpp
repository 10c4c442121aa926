// Stand-in for the entry forms' help texts until they are linked in: no help
// lines, no field procedures, and F1 goes straight back to the form.
#include "frame/entry_help.h"

namespace frame {

void SetFieldHelp(Utility, uint8_t, forms::FormField&) {}
void ShowExplanation(Utility) {}
bool FileNameHint(forms::FormField&) { return true; }
bool RestoreHintLine(forms::FormField&) { return true; }
bool PickTable(forms::FormField&) { return true; }
bool PickText(forms::FormField&) { return true; }

}  // namespace frame
