// Stacked framed windows that give back exactly the screen they covered.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/dos/memory.h"

namespace screen {

// The line sets a window or box is framed with; None leaves the frame out.
enum class FrameStyle : uint8_t {
  None,
  Blank,         // spaces in the frame colour
  Single,        // single lines
  Double,        // double lines
  DoubleAcross,  // double across, single down
  DoubleDown,    // single across, double down
  Solid,         // full blocks
  SolidThin,     // full blocks down, half blocks across
  HalfSidesIn,   // half blocks, the sides towards the inside
  HalfSidesOut,  // half blocks, the sides towards the outside
  LightShade,
  MediumShade,
  DarkShade,
  Dots,
  Bullets,
};

// Opening style bits, the ones SetWindowStyle takes together.
enum WindowStyleBits : uint8_t {
  StyleFixed = 1,  // no save area: the window cannot be closed
  StyleShadowLeft = 4,
  StyleShadowRight = 8,
  StyleGrow = 16,  // opens growing from its centre
};

// Where WindowTitle writes: the top or the bottom frame line, from Left + 2,
// ending at Right - 2, or centred.
enum class TitleEdge : uint8_t { Top, Bottom };
enum class TitleAlign : uint8_t { Centred, Left, Right };

struct WindowRecord {
  uint8_t Top = 0, Left = 0, Height = 0, Width = 0, Bottom = 0, Right = 0;
  int16_t InteriorAttr = 0;
  int16_t FrameAttr = 0;
  FrameStyle Frame = FrameStyle::None;
  uint8_t CursorRow = 0, CursorCol = 0;
  uint8_t Style = 0;
  uint8_t SaveLeft = 0, SaveWidth = 0, SaveHeight = 0;
  // The bytes of the screen it covers, kept in the stack's Saved slot of
  // its depth; none for a fixed window.
  uint16_t SaveSize = 0;
};

inline constexpr uint8_t WindowLimit = 31;

struct WindowStack {
  WindowRecord Current;
  WindowRecord Slots[WindowLimit];
  uint8_t Count = 0;
  // The screen under each open window, by its depth (1 to Count), given
  // back to the heap when the window closes.
  platform::MemBlock Saved[WindowLimit];
  uint8_t OpeningStyle = 0;
  uint8_t GrowthDelay = 12;
};
extern WindowStack Windows;

void InitWindows(int16_t attr, bool clear);
void OpenWindow(uint8_t top, uint8_t left, uint8_t height, uint8_t width, int16_t interiorAttr, int16_t frameAttr,
                FrameStyle frameStyle);
void CloseWindow();
void SetWindowStyle(uint8_t style);
void WindowTitle(TitleEdge edge, TitleAlign align, std::string_view text);
void WindowError(uint8_t code);
void DrawBox(uint8_t top, uint8_t left, uint8_t height, uint8_t width, int16_t interiorAttr, int16_t frameAttr,
             FrameStyle frameStyle);

}  // namespace screen
