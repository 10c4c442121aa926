// Feeds keys to the code under test one at a time, through the keyboard idle
// hook, and takes a picture of the screen each time a key is awaited: shot k
// is the screen the user saw before pressing key k.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace helptest {

struct Shot {
  std::array<uint8_t, 4000> Cells{};
  std::string Text(int row, int col, int length) const;
  uint8_t Char(int row, int col) const { return Cells[((row - 1) * 80 + col - 1) * 2]; }
  uint8_t Attr(int row, int col) const { return Cells[((row - 1) * 80 + col - 1) * 2 + 1]; }
  // Whether every cell of the rectangle has this attribute.
  bool AttrBox(int row, int col, int height, int width, uint8_t attr) const;
};

Shot Capture();
bool CursorVisible();

// A colour (or monochrome) screen, a base window of attribute 7, no keys,
// and a screen full of a pattern of characters and attributes, so that a
// restore that misses a cell shows.
void StartMachine(bool mono = false);

// Keys to give out while the code waits; after the last one, Esc is given
// (and counted as an overrun) so a wrong path still ends.
void Script(std::initializer_list<uint16_t> keys);
void ScriptText(const std::string& typed);  // appends characters to the script
const std::vector<Shot>& Shots();
int KeysWaitedFor();
int Overruns();

}  // namespace helptest
