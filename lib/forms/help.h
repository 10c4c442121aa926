// Multi-page help in stacked, growing, shadowed windows.
#pragma once
#include <cstdint>

#include "text/short_string.h"

namespace forms {

struct HelpPage {
  uint8_t Row = 0, Col = 0;
  uint8_t Attr = 0, FrameAttr = 0;
  uint8_t Width = 0;
  uint8_t LineCount = 0;
  text::ShortString<75> Lines[21];
};

struct HelpPages {
  uint8_t PageCount = 0;
  HelpPage Pages[5];  // Pages[0] is page 1
};

void ShowHelp(HelpPages& pages);

}  // namespace forms
