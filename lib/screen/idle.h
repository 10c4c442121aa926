// The keyboard idle hook: called while the key reader finds no key waiting.
#pragma once
#include <cstdint>

namespace screen {

using IdleProc = void (*)();
extern IdleProc IdleHook;

void InitIdleHook();
// False when the slot is empty: nothing to do while idle, so the key reader
// may wait for a key without coming back here.
bool CallIdleHook();

// Where a key-watching extension (a macro recorder, say, or a test) sees
// every key the forms read, before it is acted on. Empty by default; the idle
// hook's reset leaves it as it is.
using KeyNotifyProc = void (*)(uint16_t key);
extern KeyNotifyProc KeyNotifyHook;
void KeyNotify(uint16_t key);

}  // namespace screen
