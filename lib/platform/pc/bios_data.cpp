// Storage of the BIOS data area. Atomic bytes, because the terminal reads the
// cursor from here on its own thread.
#include <atomic>

#include "platform/pc/bios.h"
#include "platform/pc/screen_memory.h"

namespace platform {
namespace {
std::atomic<uint8_t> g_data[256];

// The cursor of page 0 shows on the screen as the cells do.
bool ShowsOnScreen(uint16_t offset) {
  offset &= 0xFF;
  return offset == BiosCursorPos || offset == BiosCursorPos + 1 || offset == BiosCursorShape ||
         offset == BiosCursorShape + 1;
}
}  // namespace

uint8_t BiosPeek(uint16_t offset) { return g_data[offset & 0xFF].load(std::memory_order_relaxed); }

uint16_t BiosPeekWord(uint16_t offset) {
  return static_cast<uint16_t>(BiosPeek(offset) | (BiosPeek(static_cast<uint16_t>(offset + 1)) << 8));
}

void BiosPoke(uint16_t offset, uint8_t value) {
  std::atomic<uint8_t>& cell = g_data[offset & 0xFF];
  const bool shownChange = ShowsOnScreen(offset) && cell.load(std::memory_order_relaxed) != value;
  cell.store(value, std::memory_order_relaxed);
  if (shownChange) NoteVideoChange();
}

void BiosPokeWord(uint16_t offset, uint16_t value) {
  BiosPoke(offset, static_cast<uint8_t>(value & 0xFF));
  BiosPoke(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace platform
