// Field values to and from CSV text: an xBase field's bytes as the text a
// CSV cell shows, and a CSV cell's UTF-8 text as a dBASE III field's bytes.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "csv/codepage.h"
#include "table/table.h"
#include "xbase/xbase.h"

namespace csv {

// Copies and blank fills of a field's few bytes, in words: a general copy
// of a length not known in advance costs more to start than to run here.
inline void CopyShort(uint8_t* to, const void* from, std::size_t n) {
  const auto* s = static_cast<const uint8_t*>(from);
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(to + i, s + i, 8);
    std::memcpy(to + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, s, 4);
    std::memcpy(to + n - 4, s + n - 4, 4);
  } else if (n > 0) {
    to[0] = s[0];
    to[n / 2] = s[n / 2];
    to[n - 1] = s[n - 1];
  }
}
inline void BlankShort(uint8_t* to, std::size_t n) {
  constexpr uint64_t Blanks = 0x2020202020202020ull;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(to + i, &Blanks, 8);
    std::memcpy(to + n - 8, &Blanks, 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = ' ';
  }
}

// The most bytes FormatField makes of one field (255 bytes as UTF-8).
inline constexpr std::size_t MaxFormatted = 4 * 255 + 8;

// The CSV text of a field that is not a memo (xbase::IsMemoField), at out,
// unquoted; returns its length. NULL and blank values are empty; text ends
// at its first NUL. A number that makes no number (0.00****) is its bytes as
// stored, a date-time that is none is empty: both set *damaged, when given,
// for the export to count. The rule for every field type is here; the
// export's faster path gives the same bytes.
std::size_t FormatField(const xbase::XTable& table, const xbase::XField& field, const uint8_t* record,
                        const CodePage& page, uint8_t* out, bool* damaged = nullptr);
// The length of the text before its first NUL: C programs, GDAL among them,
// end a value there, and no NUL reaches a CSV file.
std::size_t BeforeNul(const uint8_t* p, std::size_t n);
// Whether text needs quotes in a CSV cell: it holds a comma, a quote, CR or LF.
bool NeedsQuotes(const uint8_t* text, std::size_t n);
// Lower-case hexadecimal of n bytes at out (2 * n); returns the end.
uint8_t* ToHex(const uint8_t* in, std::size_t n, uint8_t* out);

// Why a value does not go into its field.
enum class Fit : uint8_t {
  Ok,
  TooLong,
  NotNumber,
  TooWide,
  NotDate,
  NotLogical,
  NoCharacter,
  NotUtf8,
  ControlCharacter
};

// Lays the UTF-8 text into the field's bytes at dest (field.Length of them):
// character fields left-aligned and blank-padded in the code page (control
// characters other than TAB, CR and LF refused); numbers (a sign, a point,
// an exponent, blanks around) as the exact decimal they are, right-aligned
// with the field's decimals (more decimals rounded half away from zero,
// digit by digit), or with fewer where the integer part needs the room and
// only zeros are left out; dates from YYYY-MM-DD, YYYY/MM/DD or YYYYMMDD;
// logicals from T/F, Y/N, true/false, yes/no in any case, 1/0, blanks
// around (? is unknown, blank); empty text is a blank field. On a refusal
// dest holds no meaningful bytes.
Fit StoreValue(const table::DbfField& field, std::string_view text, const CodePage& page, uint8_t* dest);

// Whether eight characters are a date (YYYYMMDD) of the calendar.
bool IsCalendarDate(const uint8_t* p);

// The way StoreQuick takes a field's values, settled once per field.
enum class Quick : uint8_t { None, Text, Number, Date, Logical };
Quick QuickOf(const table::DbfField& field);

namespace detail {

constexpr uint64_t Ones = 0x0101010101010101ull, High = 0x8080808080808080ull;

inline uint64_t Load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Non-zero when a byte of w is no printable ASCII: below 0x20 (a borrow
// from one such byte may mark the next too), DEL (one more makes a high
// bit) or 0x80 and up.
inline uint64_t Unprintable(uint64_t w) { return (((w - Ones * 0x20) & ~w) | (w + Ones) | w) & High; }

// Printable ASCII text of at most `length` bytes, copied and blank-padded
// (a dest known to be blank is not padded again): the same bytes in every
// code page, and the same as StoreText lays them (trailing blanks kept are
// the padding it adds).
template <bool OnBlanks>
[[gnu::always_inline]] inline bool QuickText(std::string_view text, std::size_t length, uint8_t* dest) {
  const std::size_t n = text.size();
  if (n > length) return false;
  const char* s = text.data();
  if (n >= 8) {
    uint64_t bad = 0;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      const uint64_t w = Load8(s + i);
      bad |= Unprintable(w);
      std::memcpy(dest + i, &w, 8);
    }
    // The last word overlaps the one before where n is no multiple of 8.
    const uint64_t w = Load8(s + n - 8);
    std::memcpy(dest + n - 8, &w, 8);
    if ((bad | Unprintable(w)) != 0) return false;
  } else if (n >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, s, 4);
    std::memcpy(&hi, s + n - 4, 4);
    if (Unprintable(lo | uint64_t{hi} << 32) != 0) return false;
    std::memcpy(dest, &lo, 4);
    std::memcpy(dest + n - 4, &hi, 4);
  } else if (n > 0) {
    const auto a = static_cast<uint8_t>(s[0]), b = static_cast<uint8_t>(s[n / 2]), c = static_cast<uint8_t>(s[n - 1]);
    if (Unprintable(a | uint64_t{b} << 8 | uint64_t{c} << 16 | Ones * 'a' << 24) != 0) return false;
    dest[0] = a;
    dest[n / 2] = b;
    dest[n - 1] = c;
  }
  if (!OnBlanks) BlankShort(dest + n, length - n);
  return true;
}

// A number as the field shows it, laid right-aligned in the same pass as
// it is checked: a minus at most (before a value that is not zero), no
// blank or leading zero, exactly the field's decimals, no wider than the
// field. Most values of a file are written so.
template <bool OnBlanks>
[[gnu::always_inline]] inline bool QuickNumber(std::string_view text, std::size_t length, std::size_t decimals,
                                               uint8_t* dest) {
  const std::size_t n = text.size();
  if (n == 0) {
    if (!OnBlanks) BlankShort(dest, length);
    return true;
  }
  if (n > length) return false;
  const char* s = text.data();
  const std::size_t sign = s[0] == '-' ? 1 : 0;
  if (n < sign + 1 + (decimals > 0 ? decimals + 1 : 0)) return false;
  const std::size_t whole = decimals == 0 ? n : n - decimals - 1;
  if ((s[sign] == '0' && whole > sign + 1) || (decimals > 0 && s[whole] != '.')) return false;
  uint8_t* to = dest + (length - n);
  if (n >= 4 && n <= 16) {
    // The text in two words (the second overlapping the first where it is
    // shorter than 16 bytes), checked for digits there but at the sign and
    // the point, whose bytes are exempt; kept in registers, as bytes laid
    // in memory and read back as words would stall the read.
    constexpr uint64_t Zeros = Ones * '0', HighNibbles = 0xF0F0F0F0F0F0F0F0ull;
    const auto byteAt = [](std::size_t k) { return uint64_t{0xFF} << (8 * k); };
    uint64_t first, second = Zeros, exemptFirst = 0, exemptSecond = 0;
    if (n >= 8) {
      // The second word's byte j is the text's byte off + j.
      const std::size_t off = n - 8;
      first = Load8(s);
      second = Load8(s + off);
      if (sign != 0) {
        exemptFirst |= byteAt(0);
        if (off == 0) exemptSecond |= byteAt(0);
      }
      if (decimals > 0) {
        if (whole < 8) exemptFirst |= byteAt(whole);
        if (whole >= off) exemptSecond |= byteAt(whole - off);
      }
    } else {
      // The first four bytes, then the last four.
      const std::size_t off = n - 4;
      uint32_t lo, hi;
      std::memcpy(&lo, s, 4);
      std::memcpy(&hi, s + off, 4);
      first = lo | uint64_t{hi} << 32;
      if (sign != 0) exemptFirst |= byteAt(0) | (off == 0 ? byteAt(4) : 0);
      if (decimals > 0) {
        if (whole < 4) exemptFirst |= byteAt(whole);
        if (whole >= off) exemptFirst |= byteAt(4 + whole - off);
      }
    }
    // Each byte 0x30 to 0x39, which six more does not carry out of; a carry
    // out of a byte that is none marks only more.
    const auto notDigits = [](uint64_t w, uint64_t exempt) {
      return (((w & HighNibbles) ^ Zeros) | (((w + Ones * 6) & HighNibbles) ^ Zeros)) & ~exempt;
    };
    if ((notDigits(first, exemptFirst) | notDigits(second, exemptSecond)) != 0) return false;
    // -0.00 is stored without its sign, the general way.
    const auto zeros = [](uint64_t w, uint64_t exempt) { return ((w & ~exempt) | (Zeros & exempt)) == Zeros; };
    if (sign != 0 && zeros(first, exemptFirst) && zeros(second, exemptSecond)) return false;
    CopyShort(to, s, n);
    if (!OnBlanks) BlankShort(dest, length - n);
    return true;
  }
  unsigned bad = 0, value = 0;
  for (std::size_t i = sign; i < whole; ++i) {
    const auto d = static_cast<uint8_t>(s[i] - '0');
    bad |= d > 9 ? 1u : 0u;
    value |= d;
    to[i] = static_cast<uint8_t>(s[i]);
  }
  for (std::size_t i = whole + 1; i < n; ++i) {
    const auto d = static_cast<uint8_t>(s[i] - '0');
    bad |= d > 9 ? 1u : 0u;
    value |= d;
    to[i] = static_cast<uint8_t>(s[i]);
  }
  // -0.00 is stored without its sign, the general way.
  if (bad != 0 || (sign != 0 && value == 0)) return false;
  to[0] = static_cast<uint8_t>(s[0]);
  if (decimals > 0) to[whole] = '.';
  if (!OnBlanks) BlankShort(dest, length - n);
  return true;
}

// Whether the eight bytes of w, in memory order, are a date (YYYYMMDD) of
// the calendar: the digits checked in the word at once, a day past the
// 28th left to the calendar's own test.
[[gnu::always_inline]] inline bool IsDateWord(uint64_t w) {
  // Each byte 0x30 to 0x39, which six more does not carry out of.
  constexpr uint64_t HighNibbles = 0xF0F0F0F0F0F0F0F0ull, DigitHighs = Ones * 0x30;
  if ((w & HighNibbles) != DigitHighs || ((w + Ones * 6) & HighNibbles) != DigitHighs) return false;
  // Only the year 0000 is none; the month and day as numbers.
  const bool year = (w & 0xFFFFFFFFull) != (DigitHighs & 0xFFFFFFFFull);
  const uint64_t v = w - DigitHighs;
  const auto month = static_cast<unsigned>((v >> 32 & 15) * 10 + (v >> 40 & 15));
  const auto day = static_cast<unsigned>((v >> 48 & 15) * 10 + (v >> 56 & 15));
  if (year && month - 1 < 12 && day - 1 < 28) return true;
  uint8_t bytes[8];
  std::memcpy(bytes, &w, 8);
  return year && month - 1 < 12 && day != 0 && IsCalendarDate(bytes);
}

// YYYYMMDD, YYYY-MM-DD or YYYY/MM/DD into an eight-byte date field, the
// digits gathered into one word and checked there.
template <bool OnBlanks>
[[gnu::always_inline]] inline bool QuickDate(std::string_view text, uint8_t* dest) {
  if constexpr (std::endian::native != std::endian::little) return false;
  const char* s = text.data();
  uint64_t w;
  if (text.size() == 10) {
    if (s[4] != s[7] || (s[4] != '-' && s[4] != '/')) return false;
    const uint64_t head = Load8(s);
    uint16_t day;
    std::memcpy(&day, s + 8, 2);
    w = (head & 0xFFFFFFFFull) | (head >> 8 & 0xFFFF00000000ull) | uint64_t{day} << 48;
  } else if (text.size() == 8) {
    w = Load8(s);
  } else {
    if (!text.empty()) return false;
    if (!OnBlanks) BlankShort(dest, 8);
    return true;
  }
  if (!IsDateWord(w)) return false;
  std::memcpy(dest, &w, 8);
  return true;
}

// T/F, Y/N, 1/0 in any case, ? or empty (unknown, blank) into a one-byte
// logical field.
template <bool OnBlanks>
[[gnu::always_inline]] inline bool QuickLogical(std::string_view text, uint8_t* dest) {
  if (text.empty()) {
    if (!OnBlanks) *dest = ' ';
    return true;
  }
  if (text.size() != 1) return false;
  switch (text[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
    case '1': *dest = 'T'; return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
    case '0': *dest = 'F'; return true;
    case '?':
    case ' ': *dest = ' '; return true;
    default: return false;
  }
}

}  // namespace detail

// StoreValue's quick way for the values nearly every file holds, `how`
// being QuickOf(field): true with the field laid as StoreValue lays it
// (Fit::Ok); false, dest holding nothing meaningful, for every other
// value, which StoreAnyValue then takes. OnBlanks: the field's bytes are
// blanks already (a new record's), and blanks are not laid again.
template <bool OnBlanks = false>
[[gnu::always_inline]] inline bool StoreQuick(Quick how, const table::DbfField& field, std::string_view text,
                                              uint8_t* dest) {
  switch (how) {
    case Quick::Text: return detail::QuickText<OnBlanks>(text, field.Length, dest);
    case Quick::Number: return detail::QuickNumber<OnBlanks>(text, field.Length, field.Decimals, dest);
    case Quick::Date: return detail::QuickDate<OnBlanks>(text, dest);
    case Quick::Logical: return detail::QuickLogical<OnBlanks>(text, dest);
    case Quick::None: break;
  }
  return false;
}

// StoreValue the general way, without the quick one: every value, the
// quick way's among them, with the same bytes and refusals.
Fit StoreAnyValue(const table::DbfField& field, std::string_view text, const CodePage& page, uint8_t* dest);

// The refusal as the load reports it after "line N, FIELD: ", e.g.
// "12345678901 does not fit N(10,2)".
std::string FitMessage(Fit fit, const table::DbfField& field, std::string_view text, const CodePage& page);
// A field's type and size as a user knows it: "C(10)", "N(10,2)", "D".
std::string FieldShape(const table::DbfField& field);

}  // namespace csv
