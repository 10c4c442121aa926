// The bottom of the entry forms: colours (mapped on a monochrome screen),
// the message line, keys, the cursor, and the end of a program on Esc.
#pragma once
#include <cstdint>
#include <string_view>

#include "screen/video.h"

namespace forms {

using KeyCode = uint16_t;
inline constexpr KeyCode KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyEsc = 27;
inline constexpr KeyCode KeyShiftTab = 1015, KeyF1 = 1059, KeyF2 = 1060, KeyF10 = 1068;
inline constexpr KeyCode KeyHome = 1071, KeyUp = 1072, KeyPgUp = 1073, KeyLeft = 1075;
inline constexpr KeyCode KeyRight = 1077, KeyEnd = 1079, KeyDown = 1080, KeyPgDn = 1081;
inline constexpr KeyCode KeyIns = 1082, KeyDel = 1083;

struct KeyList {
  uint8_t Count = 0;
  KeyCode Keys[10] = {};
};

struct FormSettingsRecord {
  uint8_t HighlightActive = 0;
  uint8_t MessageRow = 0;   // 0: row 25
  uint8_t MessageCol = 0;   // 0: column 1
  uint8_t MessageAttr = 0;  // 0: 156
};
extern FormSettingsRecord FormSettings;

extern const uint8_t MonoMap[256];
extern uint16_t InsertCursor;
extern uint16_t OverwriteCursor;

uint8_t ColorAttr(uint8_t fore, uint8_t back);
void SetColor(uint8_t fore, uint8_t back);
void MonoTranslate(uint8_t* image, uint8_t top, uint8_t left, uint8_t height, uint8_t width);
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
KeyCode GetKey();
bool KeyInList(KeyCode key, const KeyList& list);
void PlaceCursor(uint8_t row, uint8_t col, bool visible, bool insert, uint8_t fore, uint8_t back);
// Esc: the screen cleared, "Program aborted by user.", exit code 0. When
// piped keys run out while a form waits, the program ends with exit code 66
// instead and the form's screen left as it was (FormsInit sets this up).
[[noreturn]] void AbortByUser();
void FormsInit();

}  // namespace forms
