// ShortString: a byte string of at most Capacity characters (255 by
// default), the text type of the whole system. Assigning or appending past
// the capacity keeps the first characters. Bytes are code page 437.
#pragma once
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace text {

template <std::size_t Capacity = 255>
class ShortString {
  static_assert(Capacity >= 1 && Capacity <= 255);

 public:
  static constexpr std::size_t MaxLength = Capacity;

  constexpr ShortString() = default;
  ShortString(const char* s) { assign(std::string_view(s)); }         // NOLINT: texts convert freely
  ShortString(std::string_view s) { assign(s); }                      // NOLINT
  ShortString(const std::string& s) { assign(std::string_view(s)); }  // NOLINT
  template <std::size_t C2>
  ShortString(const ShortString<C2>& other) {  // NOLINT
    assign(other.view());
  }

  ShortString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  ShortString& operator=(const char* s) {
    assign(std::string_view(s));
    return *this;
  }
  ShortString& operator=(const std::string& s) {
    assign(std::string_view(s));
    return *this;
  }
  template <std::size_t C2>
  ShortString& operator=(const ShortString<C2>& other) {
    assign(other.view());
    return *this;
  }

  void assign(std::string_view s) {
    Used = static_cast<uint8_t>(std::min(s.size(), Capacity));
    if (Used > 0) std::memmove(Chars, s.data(), Used);
  }

  std::size_t size() const { return Used; }
  std::size_t length() const { return Used; }
  bool empty() const { return Used == 0; }
  const char* data() const { return Chars; }
  char* data() { return Chars; }
  std::string_view view() const { return std::string_view(Chars, Used); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(Chars, Used); }

  // 0-based access; byte() gives the unsigned code page 437 value.
  char operator[](std::size_t i) const { return Chars[i]; }
  char& operator[](std::size_t i) { return Chars[i]; }
  uint8_t byte(std::size_t i) const { return static_cast<uint8_t>(Chars[i]); }
  char back() const { return Chars[Used - 1]; }

  void clear() { Used = 0; }
  // Sets the length (at most the capacity); new characters are `fill`.
  void resize(std::size_t n, char fill = ' ') {
    n = std::min(n, Capacity);
    for (std::size_t i = Used; i < n; ++i) Chars[i] = fill;
    Used = static_cast<uint8_t>(n);
  }
  void push_back(char c) {
    if (Used < Capacity) Chars[Used++] = c;
  }
  ShortString& append(std::string_view s) {
    std::size_t n = std::min(s.size(), Capacity - Used);
    if (n > 0) std::memmove(Chars + Used, s.data(), n);
    Used = static_cast<uint8_t>(Used + n);
    return *this;
  }
  ShortString& operator+=(std::string_view s) { return append(s); }
  ShortString& operator+=(char c) {
    push_back(c);
    return *this;
  }

  // Part of the text, positions counting from 0; clipped to the text.
  ShortString substr(std::size_t pos, std::size_t n = 255) const {
    if (pos >= Used) return ShortString();
    return ShortString(view().substr(pos, n));
  }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.view() == std::string_view(b); }
  // Byte order, as the PC compared strings.
  friend std::strong_ordering operator<=>(const ShortString& a, const ShortString& b) {
    int c = a.view().compare(b.view());
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }

 private:
  uint8_t Used = 0;
  char Chars[Capacity];
};

using Str = ShortString<255>;

template <std::size_t C1, std::size_t C2>
Str operator+(const ShortString<C1>& a, const ShortString<C2>& b) {
  Str r(a);
  r.append(b.view());
  return r;
}
template <std::size_t C>
Str operator+(const ShortString<C>& a, std::string_view b) {
  Str r(a);
  r.append(b);
  return r;
}
template <std::size_t C>
Str operator+(std::string_view a, const ShortString<C>& b) {
  Str r(a);
  r.append(b.view());
  return r;
}

}  // namespace text
