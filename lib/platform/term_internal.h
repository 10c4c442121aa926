// The renderer's rules that its tests check.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The SGR sequence that shows a PC attribute: 16 colours (colors >= 16),
// 8 colours with bold for the bright half, or the monochrome adapter's
// underline, bold, reverse, hidden and blink.
std::string AttributeSgr(uint8_t attr, int colors, bool mono);

// The cursor shape a BIOS shape word asks for: a start line well above the
// end line is the insert cursor (a block), a thin one the overwrite cursor.
bool CursorShapeIsBlock(uint16_t shape);
inline bool CursorShapeHidden(uint16_t shape) { return (shape & 0x2000) != 0; }

}  // namespace platform
