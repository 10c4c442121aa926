// The cursor of the entry forms: its shapes for inserting and overwriting,
// chosen for the display, and its place and colour.
#pragma once
#include <cstdint>

namespace forms {

extern uint16_t InsertCursor;
extern uint16_t OverwriteCursor;

// The shapes that fit the display screen::DisplayType found.
void ChooseCursorShapes();
void PlaceCursor(uint8_t row, uint8_t col, bool visible, bool insert, uint8_t fore, uint8_t back);

}  // namespace forms
