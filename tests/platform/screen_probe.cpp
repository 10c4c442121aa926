// A test program of the terminal layer: draws a known screen straight into
// screen memory, then shows each key it reads (and appends its code to the
// file named by its first argument) until Esc.
//   Ins  switches between the overwrite and the insert cursor
//   h    hides the cursor, s shows it again
//   w    prints a line to standard error (modes must not be broken)
//   e    ends in a run-time error
//   b    works for 1.5 s without asking for keys, counting on the screen
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/dos/runtime.h"
#include "platform/pc/bios.h"
#include "platform/pc/display.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen_memory.h"

namespace {

void Put(int row, int col, uint8_t ch, uint8_t attr) {
  platform::VideoPokeWord(static_cast<uint32_t>((row * 80 + col) * 2), static_cast<uint16_t>(ch | (attr << 8)));
}

void Text(int row, int col, const std::string& s, uint8_t attr) {
  for (std::size_t i = 0; i < s.size(); ++i) Put(row, col + static_cast<int>(i), static_cast<uint8_t>(s[i]), attr);
}

void Box(int top, int left, int bottom, int right, const char* corners, uint8_t h, uint8_t v, uint8_t attr) {
  Put(top, left, static_cast<uint8_t>(corners[0]), attr);
  Put(top, right, static_cast<uint8_t>(corners[1]), attr);
  Put(bottom, left, static_cast<uint8_t>(corners[2]), attr);
  Put(bottom, right, static_cast<uint8_t>(corners[3]), attr);
  for (int c = left + 1; c < right; ++c) {
    Put(top, c, h, attr);
    Put(bottom, c, h, attr);
  }
  for (int r = top + 1; r < bottom; ++r) {
    Put(r, left, v, attr);
    Put(r, right, v, attr);
  }
}

void SetCursor(int row, int col) {
  platform::Registers r;
  r.SetAh(0x02);
  r.Dx = static_cast<uint16_t>((row << 8) | col);
  platform::BiosVideo(r);
}

void SetShape(uint16_t shape) {
  platform::Registers r;
  r.SetAh(0x01);
  r.Cx = shape;
  platform::BiosVideo(r);
}

void DrawScreen() {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) Put(r, c, ' ', 0x07);
  Box(0, 0, 4, 79, "\xC9\xBB\xC8\xBC", 0xCD, 0xBA, 0x1E);  // double frame
  for (int r = 1; r < 4; ++r)
    for (int c = 1; c < 79; ++c) Put(r, c, ' ', 0x1E);
  Text(2, 30, "SCREEN PROBE", 0x1E);
  Box(5, 0, 9, 39, "\xDA\xBF\xC0\xD9", 0xC4, 0xB3, 0x07);  // single frame
  Text(6, 2, "shades \xB0\xB1\xB2\xDB half \xDC\xDF\xDD\xDE", 0x07);
  Text(7, 2, "blink", 0x9C);
  Text(7, 10, "shadow", 0x08);
  Text(8, 2, "caf\x82 \xE1\xE6\xEA \x01\x03\x7F", 0x70);
  // One cell of every attribute: rows 11-18, 32 columns each.
  for (int a = 0; a < 256; ++a) Put(11 + a / 32, 2 + a % 32, 'A', static_cast<uint8_t>(a));
  Text(20, 2, "keys:", 0x0F);
  Text(22, 2, "video mode " + std::to_string(platform::BiosPeek(platform::BiosVideoMode)), 0x07);
  Text(24, 0, "Esc ends  Ins cursor  h hide  s show", 0x70);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitRuntime(argc, argv);
  platform::StartScreen();
  DrawScreen();
  SetCursor(15, 10);
  uint16_t overwrite = 0x0D0E, insert = 0x000D;
  bool inserting = false;
  SetShape(overwrite);
  std::FILE* log = argc > 1 ? std::fopen(argv[1], "a") : nullptr;
  std::string shown;
  for (;;) {
    while (!platform::KeyPressed()) {
    }
    uint16_t key = platform::ReadKey();
    if (key == 0) key = static_cast<uint16_t>(1000 + platform::ReadKey());
    if (log != nullptr) {
      std::fprintf(log, "%u\n", key);
      std::fflush(log);
    }
    shown += std::to_string(key) + " ";
    if (shown.size() > 70) shown.erase(0, shown.size() - 70);
    for (int c = 8; c < 80; ++c) Put(20, c, ' ', 0x07);
    Text(20, 8, shown, 0x0A);
    if (key == 27) break;
    if (key == 1082) {
      inserting = !inserting;
      SetShape(inserting ? insert : overwrite);
    } else if (key == 'h') {
      SetShape(static_cast<uint16_t>((platform::BiosPeekWord(platform::BiosCursorShape) & ~0x4000) | 0x2000));
    } else if (key == 's') {
      SetShape(static_cast<uint16_t>(platform::BiosPeekWord(platform::BiosCursorShape) & ~0x2000));
    } else if (key == 'b') {
      // The screen must show this while nothing waits for a key.
      Text(22, 20, "working...", 0x0E);
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
      for (unsigned n = 0; std::chrono::steady_clock::now() < end; ++n) Text(22, 31, std::to_string(n % 100000), 0x0E);
      Text(22, 20, "done               ", 0x0E);
    } else if (key == 'e') {
      platform::RunError(101, "write PROBE.DBF");
    } else if (key == 'w') {
      std::fputs("probe: a line on standard error\n", stderr);
    }
  }
  if (log != nullptr) std::fclose(log);
  platform::Halt(0);
}
