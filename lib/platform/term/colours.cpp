#include "platform/term/colours.h"

namespace platform {

std::string AttributeSgr(uint8_t attr, int colors, bool mono) {
  // The PC orders its colours blue, green, red; ANSI red, green, blue.
  static constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  bool blink = (attr & 0x80) != 0;
  std::string s = "\x1b[0";
  if (mono) {
    // What the monochrome adapter made of its attributes.
    if ((fg & 7) == 0 && bg == 0)
      s += ";8";
    else if ((fg & 7) == 0 && bg == 7)
      s += ";7";
    else if ((fg & 7) == 1 && bg == 0)
      s += ";4";
    if (fg & 8) s += ";1";
  } else if (colors >= 16) {
    s += ';' + std::to_string((fg & 8 ? 90 : 30) + Ansi[fg & 7]);
    s += ';' + std::to_string(40 + Ansi[bg]);
  } else {
    if (fg & 8) s += ";1";
    s += ';' + std::to_string(30 + Ansi[fg & 7]);
    s += ';' + std::to_string(40 + Ansi[bg]);
  }
  if (blink) s += ";5";
  s += 'm';
  return s;
}

void FillSgrTable(SgrTable& table, int colors) {
  for (int a = 0; a < 256; ++a) {
    table.Colour[a] = AttributeSgr(static_cast<uint8_t>(a), colors, false);
    table.Mono[a] = AttributeSgr(static_cast<uint8_t>(a), colors, true);
  }
}

}  // namespace platform
