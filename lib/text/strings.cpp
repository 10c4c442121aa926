/*
 * Builds, pads, trims and scans short texts, and picks bits out of a word. The trims rest on the
 * scans: a scan returns a position counted from 1, and the value it gives on failure, 0 from the
 * right or length + 1 from the left, makes the substr in the trims come out empty without a look
 * at the flag.
 */
#include "text/strings.h"

namespace text {

Str CharStr(uint8_t n, char c) {
  Str r;
  r.resize(n, c);
  return r;
}

Str SpaceStr(uint8_t n) { return CharStr(n, ' '); }

Str PadRight(std::string_view s, uint8_t n) {
  if (n < s.size()) return Str(s.substr(0, n));
  Str r(s);
  r.resize(n, ' ');
  return r;
}

// A start past the end is taken as the end, and a start of 0 finds nothing. Since start is a byte,
// characters after the 255th are not looked at.
uint8_t LastOf(std::string_view s, uint8_t start, char c, bool& NotFound) {
  std::size_t i = std::min<std::size_t>(start, s.size());
  for (; i >= 1; --i) {
    if (s[i - 1] == c) {
      NotFound = false;
      return static_cast<uint8_t>(i);
    }
  }
  NotFound = true;
  return 0;
}

uint8_t LastNotOf(std::string_view s, uint8_t start, char c, bool& NotFound) {
  std::size_t i = std::min<std::size_t>(start, s.size());
  for (; i >= 1; --i) {
    if (s[i - 1] != c) {
      NotFound = false;
      return static_cast<uint8_t>(i);
    }
  }
  NotFound = true;
  return 0;
}

// A start beyond 1 simply skips the first characters; a start of 0 is taken
// as 1. Positions never run past the end of the text.
uint16_t FirstOf(std::string_view s, uint8_t start, char c, bool& NotFound) {
  for (std::size_t i = start == 0 ? 1 : start; i <= s.size(); ++i) {
    if (s[i - 1] == c) {
      NotFound = false;
      return static_cast<uint16_t>(i);
    }
  }
  NotFound = true;
  return static_cast<uint16_t>(s.size() + 1);
}

uint16_t FirstNotOf(std::string_view s, uint8_t start, char c, bool& NotFound) {
  for (std::size_t i = start == 0 ? 1 : start; i <= s.size(); ++i) {
    if (s[i - 1] != c) {
      NotFound = false;
      return static_cast<uint16_t>(i);
    }
  }
  NotFound = true;
  return static_cast<uint16_t>(s.size() + 1);
}

Str TrimRight(std::string_view s) {
  bool notFound;
  uint8_t p = LastNotOf(s, 255, ' ', notFound);
  return Str(s.substr(0, p));
}

Str TrimLeft(std::string_view s) {
  // Cut before trimming: the blanks removed count against the 255 characters, so 300 characters
  // with 10 leading blanks give 245.
  s = s.substr(0, std::min<std::size_t>(s.size(), Str::MaxLength));
  bool notFound;
  uint16_t p = FirstNotOf(s, 1, ' ', notFound);
  return Str(s.substr(p - 1));
}

Str Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

Str UpperStr(std::string_view s) {
  Str r(s);
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i] >= 'a' && r[i] <= 'z') r[i] = static_cast<char>(r[i] - 32);
  return r;
}

Str LowerStr(std::string_view s) {
  Str r(s);
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i] >= 'A' && r[i] <= 'Z') r[i] = static_cast<char>(r[i] + 32);
  return r;
}

std::size_t ExtensionDot(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\/:");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (cut != std::string_view::npos && dot < cut)) return std::string_view::npos;
  return dot;
}

bool HasExtension(std::string_view name) { return ExtensionDot(name) != std::string_view::npos; }

// BitField(0xABCD, 4, 7) shifts right by 8 to 0xAB and keeps four bits, giving 0xB. When first is
// beyond last, the mask stays 1 and just bit last is returned.
uint16_t BitField(uint16_t w, uint8_t first, uint8_t last) {
  if (last > 15) last = 15;
  uint16_t mask = 1;
  for (int i = first; i < last; ++i) mask = static_cast<uint16_t>(mask * 2 + 1);
  return static_cast<uint16_t>((w >> (15 - last)) & mask);
}

}  // namespace text
