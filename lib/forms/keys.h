// The keys of the entry forms: their codes, the wait for the next one, and
// the lists of keys a form ends on.
#pragma once
#include <cstdint>

namespace forms {

using KeyCode = uint16_t;
inline constexpr KeyCode KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyEsc = 27;
inline constexpr KeyCode KeyShiftTab = 1015, KeyF1 = 1059, KeyF2 = 1060, KeyF10 = 1068;
inline constexpr KeyCode KeyHome = 1071, KeyUp = 1072, KeyPgUp = 1073, KeyLeft = 1075;
inline constexpr KeyCode KeyRight = 1077, KeyEnd = 1079, KeyDown = 1080, KeyPgDn = 1081;
inline constexpr KeyCode KeyIns = 1082, KeyDel = 1083;

struct KeyList {
  uint8_t Count = 0;
  KeyCode Keys[10] = {};
};

// The next key; an extended key comes as 1000 plus its scan code. The
// message line is cleared by it.
KeyCode GetKey();
bool KeyInList(KeyCode key, const KeyList& list);

}  // namespace forms
