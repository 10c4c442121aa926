// The keys of the entry forms.
#include "forms/keys.h"

#include <algorithm>

#include "forms/message_line.h"
#include "platform/pc/keyboard.h"
#include "screen/idle.h"

namespace forms {

KeyCode GetKey() {
  // With no idle procedure the wait blocks in the keyboard and costs nothing
  // while the user thinks.
  while (!platform::KeyPressed() && screen::CallIdleHook()) {
  }
  KeyCode key = platform::ReadKey();
  if (key == 0) key = static_cast<KeyCode>(1000 + platform::ReadKey());
  screen::KeyNotify(key);
  // The message stays exactly until the next key; that key is still acted on.
  ClearMessage();
  return key;
}

bool KeyInList(KeyCode key, const KeyList& list) {
  int count = std::min<int>(list.Count, 10);
  for (int i = 0; i < count; ++i)
    if (list.Keys[i] == key) return true;
  return false;
}

}  // namespace forms
