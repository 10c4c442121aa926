// The cursor of the entry forms.
#include "forms/cursor.h"

#include "forms/colours.h"
#include "screen/video.h"

namespace forms {

// The same pair as the default case below, so PlaceCursor has shapes to use before
// ChooseCursorShapes runs.
uint16_t InsertCursor = 0x000D;
uint16_t OverwriteCursor = 0x0D0E;

// Call it after DisplayType is set; a later change needs another call.
void ChooseCursorShapes() {
  switch (screen::DisplayType) {
    case 1:
      OverwriteCursor = 0x0B0C;
      InsertCursor = 0x060C;
      break;
    case 2:
    case 4:
    case 5:
    case 11:
    case 12:
      OverwriteCursor = 0x0607;
      InsertCursor = 0x0207;
      break;
    default:
      OverwriteCursor = 0x0D0E;
      InsertCursor = 0x000D;
      break;
  }
}

void PlaceCursor(uint8_t row, uint8_t col, bool visible, bool insert, uint8_t fore, uint8_t back) {
  screen::SetCursorPos(row, col);
  if (!visible) {
    screen::HideCursor();
  } else {
    uint16_t old = 0;
    // Chosen anew on each visible call, so an Ins toggle in EditField shows at its next pass.
    screen::SetCursorShape(insert ? InsertCursor : OverwriteCursor, old);
  }
  SetColor(fore, back);
}

}  // namespace forms
