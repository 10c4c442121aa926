// The colours of the entry forms and title screens: the palette of their
// colour roles, and attributes from colour pairs, mapped on a monochrome
// screen.
#pragma once
#include <cstdint>

namespace forms {

extern const uint8_t MonoMap[256];

uint8_t ColorAttr(uint8_t fore, uint8_t back);
void SetColor(uint8_t fore, uint8_t back);
// Maps the attributes of a rectangle of an 80 x 25 screen image for a
// monochrome screen; on a colour screen the image stays as it is.
void MonoTranslate(uint8_t* image, uint8_t top, uint8_t left, uint8_t height, uint8_t width);

}  // namespace forms
