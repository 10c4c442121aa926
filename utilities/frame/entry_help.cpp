// The field procedures the entry forms share and the F1 explanation pages.
#include "frame/entry_help.h"

#include <string_view>

#include "forms/colours.h"
#include "forms/help.h"
#include "forms/message_line.h"
#include "forms/picker.h"
#include "platform/dos/memory.h"
#include "text/short_string.h"

namespace frame {

namespace {

// Row 25, columns 1 to 50, as they were before the hint covered them.
uint8_t HintSave[50 * 2];

}  // namespace

void ShowExplanation(const Description& program) {
  const auto pages = platform::HeapObject<forms::HelpPages>::Make();
  pages->PageCount = 2;
  for (int i = 0; i < 2; ++i) {
    const PageDescription& from = program.Pages[i];
    forms::HelpPage& page = pages->Pages[i];
    page.Row = from.Row;
    page.Col = from.Col;
    // Mapped here, when the page is shown, so a monochrome screen gets its
    // own attributes.
    page.Attr = forms::ColorAttr(from.Fore, from.Back);
    page.FrameAttr = forms::ColorAttr(from.FrameFore, from.FrameBack);
    page.Width = from.Width;
    page.LineCount = from.LineCount;
    for (uint8_t line = 0; line < from.LineCount; ++line) page.Lines[line] = from.Lines[line];
  }
  forms::ShowHelp(*pages);
}

// The hint shares row 25 with the message line: a message shown when the
// field is entered (a refused name, a required field) is read whole, and
// the hint comes once it has gone at the next key; the key line under the
// message, not the message, goes in the hint's save buffer.
bool FileNameHint(forms::FormField&) {
  forms::SaveUnderMessage(25, 1, 50, HintSave);
  forms::WriteUnderMessage(25, 23, forms::ColorAttr(forms::Palette::KeyLine), " F2: Directory ");
  return true;
}

bool RestoreHintLine(forms::FormField&) {
  forms::RestoreUnderMessage(25, 1, 50, HintSave);
  return true;
}

bool PickTable(forms::FormField& field) {
  forms::PickFile(RunOf(field).TableMask, field.Value);
  return true;
}

bool PickText(forms::FormField& field) {
  forms::PickFile(RunOf(field).TextMask, field.Value);
  return true;
}

}  // namespace frame
