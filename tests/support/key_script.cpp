#include "support/key_script.h"

#include <unistd.h>

#include "forms/keys.h"
#include "platform/bios.h"
#include "platform/keyboard.h"
#include "screen/idle.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "support/screen_harness.h"

namespace helptest {

namespace {

std::vector<uint16_t> g_keys;
std::size_t g_next = 0;
std::vector<Shot> g_shots;
int g_overruns = 0;

void FeedNextKey() {
  g_shots.push_back(Capture());
  if (g_next < g_keys.size()) {
    platform::QueueKeyCode(g_keys[g_next++]);
  } else {
    ++g_overruns;
    platform::QueueKeyCode(forms::KeyEsc);
  }
}

// The keyboard tells "no key yet" from "no more keys" only while it reads an
// input that stays open; an empty pipe is one, and the script answers every
// "no key yet" through the idle hook.
void OpenQuietInput() {
  static bool open = false;
  if (open) return;
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], STDIN_FILENO) < 0) return;
  open = true;  // the writing end stays open for the whole run
}

}  // namespace

std::string Shot::Text(int row, int col, int length) const {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>(Char(row, col + i));
  return s;
}

bool Shot::AttrBox(int row, int col, int height, int width, uint8_t attr) const {
  for (int r = row; r < row + height; ++r)
    for (int c = col; c < col + width; ++c)
      if (Attr(r, c) != attr) return false;
  return true;
}

Shot Capture() {
  Shot shot;
  screen::SaveRect(1, 1, 25, 80, shot.Cells.data());
  return shot;
}

bool CursorVisible() { return (platform::BiosPeekWord(platform::kBiosCursorShape) & 0x2000) == 0; }

void StartMachine(bool mono) {
  support::InitScreen(mono ? platform::Machine::VgaMono : platform::Machine::VgaColor);
  std::array<uint8_t, 4000> pattern{};
  for (int i = 0; i < 2000; ++i) {
    pattern[2 * i] = static_cast<uint8_t>('A' + i % 26);
    pattern[2 * i + 1] = static_cast<uint8_t>(1 + i % 127);
  }
  screen::RestoreRect(1, 1, 25, 80, pattern.data());
  platform::ClearKeyQueue();
  OpenQuietInput();
  platform::StartKeyInput(false);
  g_keys.clear();
  g_next = 0;
  g_shots.clear();
  g_overruns = 0;
  screen::IdleHook = FeedNextKey;
}

void Script(std::initializer_list<uint16_t> keys) { g_keys.insert(g_keys.end(), keys); }

void ScriptText(const std::string& typed) {
  for (char c : typed) g_keys.push_back(static_cast<uint8_t>(c));
}

const std::vector<Shot>& Shots() { return g_shots; }
int KeysWaitedFor() { return static_cast<int>(g_shots.size()); }
int Overruns() { return g_overruns; }

}  // namespace helptest
