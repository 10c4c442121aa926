// Code page 437, the PC's character set, and its Unicode equivalents. Only
// the terminal and the plain-text outputs convert; everything else in the
// system holds code page 437 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The glyph a PC screen shows for a byte (0x00 shows as a blank).
char32_t Cp437ToUnicode(uint8_t byte);
// Appends the UTF-8 form of the byte's glyph.
void AppendUtf8(std::string& out, uint8_t byte);
// A plain ASCII stand-in for terminals without UTF-8 (frames as + - | =).
char Cp437ToAscii(uint8_t byte);
// The code page 437 byte for a typed character, or -1 when it has none.
int UnicodeToCp437(char32_t ch);

// The UTF-8 character at the front of `bytes` (not empty). Malformed: none
// starts there, and `length` bytes are to be passed over: the lead and the
// continuation bytes before the one that broke it, or all of a sequence
// that spells no character (an overlong form, a surrogate, past U+10FFFF).
// Incomplete: the bytes end inside what may still become a character.
enum class Utf8Status : uint8_t { Ok, Malformed, Incomplete };
struct Utf8Decoded {
  Utf8Status Status;
  std::size_t Length;
  char32_t Ch;
};
Utf8Decoded DecodeUtf8(std::string_view bytes);

}  // namespace platform
