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
  static constexpr std::size_t kCapacity = Capacity;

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
    len_ = static_cast<uint8_t>(std::min(s.size(), Capacity));
    if (len_ > 0) std::memmove(data_, s.data(), len_);
  }

  std::size_t size() const { return len_; }
  std::size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  const char* data() const { return data_; }
  char* data() { return data_; }
  std::string_view view() const { return std::string_view(data_, len_); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(data_, len_); }

  // 0-based access; byte() gives the unsigned code page 437 value.
  char operator[](std::size_t i) const { return data_[i]; }
  char& operator[](std::size_t i) { return data_[i]; }
  uint8_t byte(std::size_t i) const { return static_cast<uint8_t>(data_[i]); }
  char back() const { return data_[len_ - 1]; }

  void clear() { len_ = 0; }
  // Sets the length (at most the capacity); new characters are `fill`.
  void resize(std::size_t n, char fill = ' ') {
    n = std::min(n, Capacity);
    for (std::size_t i = len_; i < n; ++i) data_[i] = fill;
    len_ = static_cast<uint8_t>(n);
  }
  void push_back(char c) {
    if (len_ < Capacity) data_[len_++] = c;
  }
  ShortString& append(std::string_view s) {
    std::size_t n = std::min(s.size(), Capacity - len_);
    if (n > 0) std::memmove(data_ + len_, s.data(), n);
    len_ = static_cast<uint8_t>(len_ + n);
    return *this;
  }
  ShortString& operator+=(std::string_view s) { return append(s); }
  ShortString& operator+=(char c) {
    push_back(c);
    return *this;
  }

  // Part of the text, positions counting from 0; clipped to the text.
  ShortString substr(std::size_t pos, std::size_t n = 255) const {
    if (pos >= len_) return ShortString();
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
  uint8_t len_ = 0;
  char data_[Capacity];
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
