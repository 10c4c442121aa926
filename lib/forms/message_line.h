// The message line of the entry forms: a message shows until the next key,
// and what else is drawn on its row keeps to that.
#pragma once
#include <cstdint>
#include <string_view>

namespace forms {

// The forms' settings: where the message line starts and its colour (0 for
// each: row 25, column 1, Palette::Message, written back at the first
// message), and the editor's highlight of the active field.
struct FormSettingsRecord {
  bool HighlightActive = false;  // the field being edited in the other brightness of its colour
  uint8_t MessageRow = 0;
  uint8_t MessageCol = 0;
  uint8_t MessageAttr = 0;
};
extern FormSettingsRecord FormSettings;

// On the message line until the next key; also on standard error when no
// terminal shows the screen (platform::ReportToCaller).
void ShowMessage(std::string_view text);
void ClearMessage();
bool MessageShown();
// Others that draw on the message's row (the F2 hint of a file-name field)
// keep to its rule through these, whatever order they and the message come
// and go in: a shown message stays whole until the next key, and what is
// drawn or put back under it shows once it has gone. Strips of one row,
// 2 bytes a cell as SaveRect keeps them.
// The strip as it is without the message.
void SaveUnderMessage(uint8_t row, uint8_t col, uint8_t width, uint8_t* cells);
// Puts the strip back; where the message lies the cells wait for it to go.
void RestoreUnderMessage(uint8_t row, uint8_t col, uint8_t width, const uint8_t* cells);
// Writes a text on the row; one that the shown message would cover in part
// or whole waits, and is written once the message has gone (unless a strip
// put back over it first takes it away). One text waits at a time.
void WriteUnderMessage(uint8_t row, uint8_t col, uint8_t attr, std::string_view text);

}  // namespace forms
