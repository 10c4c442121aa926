#include "screen/idle.h"

namespace screen {

IdleProc IdleHook = nullptr;

void InitIdleHook() { IdleHook = nullptr; }

void CallIdleHook() {
  if (IdleHook != nullptr) IdleHook();
}

// Where a key-watching extension (a macro recorder, say) would look at every
// key the forms read.
void KeyNotify(uint16_t) {}

}  // namespace screen
