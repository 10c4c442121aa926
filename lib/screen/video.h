// Direct text-screen output: adapter detection, texts and rectangles written
// straight into screen memory (snow-free on a CGA), and the BIOS cursor.
#pragma once
#include <cstdint>
#include <string_view>

namespace screen {

// A whole 80 x 25 screen: character and attribute byte per cell, row by row.
inline constexpr int ScreenImageBytes = 4000;
using ScreenImage = uint8_t[ScreenImageBytes];

// Set once by DetectVideo.
extern uint16_t VideoSegment;  // B000h in mode 7, else B800h
extern uint8_t DisplayType;    // display combination code
extern bool CheckSnow;
extern uint8_t ScreenRows;
extern uint8_t ScreenCols;
extern uint8_t MachineModel;

void DetectVideo();

// Attr 0..255 is written as the cells' attribute; a negative Attr writes the
// characters only. Rows and columns count from 1; nothing is clipped.
void WriteAt(uint8_t row, uint8_t col, int16_t attr, std::string_view text);
void WriteCentered(uint8_t row, uint8_t left, uint8_t right, int16_t attr, std::string_view text);
void WriteChars(uint8_t row, uint8_t col, int16_t attr, uint16_t count, const char* buffer);
void FillBox(uint8_t row, uint8_t col, uint8_t height, uint8_t width, int16_t attr, char ch);
void FillBoxCentered(uint8_t row, uint8_t left, uint8_t right, uint8_t height, uint8_t width, int16_t attr, char ch);
void SetAttrBox(uint8_t row, uint8_t col, uint8_t height, uint8_t width, int16_t attr);
void SetAttrBoxCentered(uint8_t row, uint8_t left, uint8_t right, uint8_t height, uint8_t width, int16_t attr);
// Rectangle buffers: height x width cells, 2 bytes each, row after row.
void SaveRect(uint8_t row, uint8_t col, uint8_t height, uint8_t width, uint8_t* buffer);
void RestoreRect(uint8_t row, uint8_t col, uint8_t height, uint8_t width, const uint8_t* buffer);

void SetCursorPos(uint8_t row, uint8_t col);
void SetCursorShape(uint16_t shape, uint16_t& old);
void HideCursor();
void ShowCursor();
uint8_t CursorRow();
uint8_t CursorCol();

}  // namespace screen
