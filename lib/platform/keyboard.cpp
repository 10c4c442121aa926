// First cut: the key queue only. When no key is left while one is awaited,
// the program ends as on Esc, but with a non-zero code: nobody chose to stop.
#include "platform/keyboard.h"

#include <cstdio>
#include <deque>

#include "platform/runtime.h"

namespace platform {
namespace {
std::deque<uint8_t> g_queue;
void (*g_endOfKeys)() = nullptr;
}  // namespace

bool KeyPressed() { return !g_queue.empty(); }

uint8_t ReadKey() {
  if (g_queue.empty()) {
    std::fputs("end of input while waiting for a key\n", stderr);
    Halt(2);
  }
  uint8_t b = g_queue.front();
  g_queue.pop_front();
  return b;
}

void QueueKeyBytes(std::string_view dosBytes) {
  for (char c : dosBytes) g_queue.push_back(static_cast<uint8_t>(c));
}

void QueueKeyCode(uint16_t keyCode) {
  if (keyCode >= 1000) {
    g_queue.push_back(0);
    g_queue.push_back(static_cast<uint8_t>(keyCode - 1000));
  } else {
    g_queue.push_back(static_cast<uint8_t>(keyCode));
  }
}

void ClearKeyQueue() { g_queue.clear(); }

void SetEndOfKeysHandler(void (*handler)()) { g_endOfKeys = handler; }

}  // namespace platform
