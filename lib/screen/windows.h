// Stacked framed windows that give back exactly the screen they covered.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/dos/memory.h"

namespace screen {

struct WindowRecord {
  uint8_t Top = 0, Left = 0, Height = 0, Width = 0, Bottom = 0, Right = 0;
  int16_t InteriorAttr = 0;
  int16_t FrameAttr = 0;
  uint8_t FrameStyle = 0;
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

// Opening style bits.
inline constexpr uint8_t StyleFixed = 1;
inline constexpr uint8_t StyleShadowLeft = 4;
inline constexpr uint8_t StyleShadowRight = 8;
inline constexpr uint8_t StyleGrow = 16;

void InitWindows(int16_t attr, bool clear);
void OpenWindow(uint8_t top, uint8_t left, uint8_t height, uint8_t width, int16_t interiorAttr, int16_t frameAttr,
                uint8_t frameStyle);
void CloseWindow();
void SetWindowStyle(uint8_t style);
// where 5: bottom frame line, else top; align 8: from Left + 2, 9: ending at
// Right - 2, else centred.
void WindowTitle(uint8_t where, uint8_t align, std::string_view text);
void WindowError(uint8_t code);
void DrawBox(uint8_t top, uint8_t left, uint8_t height, uint8_t width, int16_t interiorAttr, int16_t frameAttr,
             uint8_t frameStyle);

}  // namespace screen
