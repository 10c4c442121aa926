#include "platform/pc/screen_memory.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<uint8_t> g_video[VideoMemoryBytes];
std::atomic<bool> g_changed{false};
std::atomic<void (*)()> g_notify{nullptr};

// Most writes find the flag set and cost a plain load. Only the first one
// after the refresher took the flag sets it, with a read-modify-write that
// cannot miss the take, and wakes the refresher. A write whose load still
// saw the flag set just before a take is not lost either: a take that finds
// the flag set makes the refresher compare the whole screen once more.
inline void Changed() {
  if (g_changed.load(std::memory_order_relaxed)) return;
  if (!g_changed.exchange(true, std::memory_order_acq_rel)) {
    if (auto notify = g_notify.load(std::memory_order_relaxed)) notify();
  }
}
}  // namespace

uint8_t VideoPeek(uint32_t offset) { return g_video[offset % VideoMemoryBytes].load(std::memory_order_relaxed); }

void VideoPoke(uint32_t offset, uint8_t value) {
  g_video[offset % VideoMemoryBytes].store(value, std::memory_order_relaxed);
  Changed();
}

uint16_t VideoPeekWord(uint32_t offset) {
  return static_cast<uint16_t>(VideoPeek(offset) | (VideoPeek(offset + 1) << 8));
}

void VideoPokeWord(uint32_t offset, uint16_t cell) {
  VideoPoke(offset, static_cast<uint8_t>(cell & 0xFF));
  VideoPoke(offset + 1, static_cast<uint8_t>(cell >> 8));
}

void VideoPokeCells(uint32_t offset, const char* chars, uint8_t attr, uint32_t count) {
  offset %= VideoMemoryBytes;
  // A run that stays inside screen memory (every run but one that wraps at
  // its end) needs no wrap at each byte.
  if (count <= (VideoMemoryBytes - offset) / 2) {
    std::atomic<uint8_t>* cell = g_video + offset;
    for (uint32_t i = 0; i < count; ++i, cell += 2) {
      cell[0].store(static_cast<uint8_t>(chars[i]), std::memory_order_relaxed);
      cell[1].store(attr, std::memory_order_relaxed);
    }
    if (count > 0) Changed();
    return;
  }
  for (uint32_t i = 0; i < count; ++i, offset += 2) {
    g_video[offset % VideoMemoryBytes].store(static_cast<uint8_t>(chars[i]), std::memory_order_relaxed);
    g_video[(offset + 1) % VideoMemoryBytes].store(attr, std::memory_order_relaxed);
  }
  if (count > 0) Changed();
}

bool TakeVideoChanged() { return g_changed.exchange(false, std::memory_order_acq_rel); }

void SetVideoChangeNotify(void (*notify)()) { g_notify.store(notify); }

void NoteVideoChange() { Changed(); }

void ClearVideoMemory() {
  for (uint32_t i = 0; i < VideoMemoryBytes; i += 2) {
    g_video[i].store(' ', std::memory_order_relaxed);
    g_video[i + 1].store(0x07, std::memory_order_relaxed);
  }
  Changed();
}

}  // namespace platform
