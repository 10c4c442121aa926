// The emulated screen for tests: start a machine profile, read the screen
// back as text or cells, compare whole pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios.h"

namespace support {

// Sets up the machine (screen memory cleared to blanks in 07h), the console
// over screen memory, the video layer's detection, an empty idle hook and a
// fresh window stack (base window in 07h, windows left open by an earlier
// test given back to the heap). The key queue is emptied and the speaker log
// cleared.
void InitScreen(platform::Machine machine = platform::Machine::VgaColor);

// One screen row as UTF-8, trailing blanks removed (rows and columns from 1).
std::string ScreenLine(int row);
// All rows of the screen, each as ScreenLine followed by '\n'.
std::string ScreenText();
// The row's code page 437 bytes, every column.
std::string ScreenBytesOfRow(int row);

uint8_t CharAt(int row, int col);
uint8_t AttrAt(int row, int col);
// The attributes of a rectangle as hex pairs, rows separated by '\n', for
// readable failure messages: "07 07 70\n07 07 70\n".
std::string AttrGrid(int row, int col, int height, int width);

// The whole screen memory of the current mode (rows x columns x 2 bytes).
std::vector<uint8_t> Snapshot();

}  // namespace support
