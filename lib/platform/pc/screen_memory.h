// The text screen memory at B000h/B800h: two bytes a cell, the character
// then its attribute, row after row, exactly as the library writes it. The
// terminal reads it on its own, as the PC's display hardware did, so every
// access is a relaxed atomic byte access (plain moves on x86).
#pragma once
#include <cstdint>

namespace platform {

inline constexpr uint32_t VideoMemoryBytes = 0x8000;

uint8_t VideoPeek(uint32_t offset);
void VideoPoke(uint32_t offset, uint8_t value);
// A whole cell: character in the low byte, attribute in the high byte.
uint16_t VideoPeekWord(uint32_t offset);
void VideoPokeWord(uint32_t offset, uint16_t cell);
// A run of cells: the characters in order, each with the same attribute.
void VideoPokeCells(uint32_t offset, const char* chars, uint8_t attr, uint32_t count);

// True when screen memory changed since the last call (the refresher's flag).
bool TakeVideoChanged();
// The refresher sleeps until the screen changes: the first change after
// TakeVideoChanged calls this (on the thread that made the change). Empty by
// default.
void SetVideoChangeNotify(void (*notify)());
// A change that shows although screen memory stays as it is (the BIOS
// cursor).
void NoteVideoChange();
// Fills the whole screen memory with blanks in attribute 07h.
void ClearVideoMemory();

}  // namespace platform
