/*
 * Holds two optional callbacks, one for idle time and one for keys read; an empty slot is skipped.
 */
#include "screen/idle.h"

namespace screen {

IdleProc IdleHook = nullptr;

void InitIdleHook() { IdleHook = nullptr; }

bool CallIdleHook() {
  if (IdleHook == nullptr) return false;
  IdleHook();
  return true;
}

KeyNotifyProc KeyNotifyHook = nullptr;

void KeyNotify(uint16_t key) {
  if (KeyNotifyHook != nullptr) KeyNotifyHook(key);
}

}  // namespace screen
