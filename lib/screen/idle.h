// The keyboard idle hook: called while the key reader finds no key waiting.
#pragma once
#include <cstdint>

namespace screen {

using IdleProc = void (*)();
extern IdleProc IdleHook;

void InitIdleHook();
void CallIdleHook();
void KeyNotify(uint16_t key);

}  // namespace screen
