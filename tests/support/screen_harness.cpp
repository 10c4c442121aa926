#include "support/screen_harness.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "platform/video.h"
#include "screen/idle.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace support {
namespace {

int Columns() { return platform::BiosPeekWord(platform::kBiosColumns); }
uint32_t Offset(int row, int col) { return static_cast<uint32_t>(((row - 1) * Columns() + (col - 1)) * 2); }

void ReleaseWindows() {
  auto& w = screen::Windows;
  if (w.Count == 0) return;
  auto release = [](screen::WindowRecord& r) {
    if (r.SaveBuffer != nullptr) platform::MemFree(r.SaveBuffer, r.SaveSize);
    r.SaveBuffer = nullptr;
  };
  // Slot Count mirrors the current window; the slots below it hold the
  // windows underneath.
  release(w.Current);
  for (int i = 1; i < w.Count; ++i) release(w.Slots[i]);
  w.Slots[w.Count].SaveBuffer = nullptr;
  w.Count = 0;
}

}  // namespace

void InitScreen(platform::Machine machine) {
  ReleaseWindows();
  platform::InitMachine(machine);
  platform::ConsoleUseScreen(true);
  platform::ConsoleSetAttr(0x07);
  platform::ClearKeyQueue();
  platform::ClearSpeakerLog();
  screen::DetectVideo();
  screen::InitIdleHook();
  screen::InitWindows(0x07, false);
}

std::string ScreenBytesOfRow(int row) {
  std::string out;
  for (int col = 1; col <= Columns(); ++col) out += static_cast<char>(CharAt(row, col));
  return out;
}

std::string ScreenLine(int row) {
  std::string out;
  for (char c : ScreenBytesOfRow(row)) platform::AppendUtf8(out, static_cast<uint8_t>(c));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string ScreenText() {
  std::string out;
  for (int row = 1; row <= screen::ScreenRows; ++row) out += ScreenLine(row) + '\n';
  return out;
}

uint8_t CharAt(int row, int col) { return platform::VideoPeek(Offset(row, col)); }
uint8_t AttrAt(int row, int col) { return platform::VideoPeek(Offset(row, col) + 1); }

std::string AttrGrid(int row, int col, int height, int width) {
  std::string out;
  char hex[4];
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::snprintf(hex, sizeof hex, "%02X", AttrAt(row + y, col + x));
      if (x > 0) out += ' ';
      out += hex;
    }
    out += '\n';
  }
  return out;
}

std::vector<uint8_t> Snapshot() {
  std::vector<uint8_t> out;
  uint32_t bytes = static_cast<uint32_t>(screen::ScreenRows * Columns() * 2);
  out.reserve(bytes);
  for (uint32_t i = 0; i < bytes; ++i) out.push_back(platform::VideoPeek(i));
  return out;
}

}  // namespace support
