// The keyboard in its DOS form: "is a key waiting" and "read a key", an
// extended key arriving as 0 and then its scan code.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

bool KeyPressed();
uint8_t ReadKey();

// The key queue of the emulated machine; tests put keys straight into it.
void QueueKeyBytes(std::string_view dosBytes);
// A KeyCode: a character code, or 1000 plus the scan code of an extended key.
void QueueKeyCode(uint16_t keyCode);
void ClearKeyQueue();

// Called when piped keys run out while a key is awaited; it must not return.
void SetEndOfKeysHandler(void (*handler)());

}  // namespace platform
