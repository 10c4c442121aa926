#include "screen/idle.h"

namespace screen {

IdleProc IdleHook = nullptr;

void InitIdleHook() { IdleHook = nullptr; }

void CallIdleHook() {
  if (IdleHook != nullptr) IdleHook();
}

KeyNotifyProc KeyNotifyHook = nullptr;

void KeyNotify(uint16_t key) {
  if (KeyNotifyHook != nullptr) KeyNotifyHook(key);
}

}  // namespace screen
