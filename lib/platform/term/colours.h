// PC attributes as terminal colours: the SGR sequence for each attribute,
// worked out once per run for the colour and the monochrome screen.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The SGR sequence that shows a PC attribute: 16 colours (colors >= 16),
// 8 colours with bold for the bright half, or the monochrome adapter's
// underline, bold, reverse, hidden and blink.
std::string AttributeSgr(uint8_t attr, int colors, bool mono);

// AttributeSgr of every attribute for a terminal with `colors` colours.
struct SgrTable {
  std::string Colour[256];
  std::string Mono[256];
};
void FillSgrTable(SgrTable& table, int colors);

}  // namespace platform
