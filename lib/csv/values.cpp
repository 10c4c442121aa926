#include "csv/values.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/dos/cp437.h"
#include "text/byte_order.h"

namespace csv {

namespace {

bool IsBlankOrNul(uint8_t b) { return b == ' ' || b == 0; }

using text::LeLong;
using text::LeQuad;

std::size_t Put(uint8_t* out, const char* s, std::size_t n) {
  std::memcpy(out, s, n);
  return n;
}

// The longest value, the most negative one, takes 20 characters, so to_chars cannot run out of
// room and its error code is not looked at.
std::size_t Integer(uint8_t* out, int64_t v) {
  char s[24];
  const auto r = std::to_chars(s, s + sizeof s, v);
  return Put(out, s, static_cast<std::size_t>(r.ptr - s));
}

// The month indexes the table and must be 1 to 12; IsCalendarDate tests it before calling.
// February of 1900 has 28 days, of 2000 it has 29.
int DaysIn(int year, int month) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return 29;
  return Days[month - 1];
}

// A Visual FoxPro date-time: the Julian day number, then milliseconds. No
// day (or a field of blanks) is an empty value; a day outside the years 1
// to 9999 or a time past midnight is none, and is empty too, but damaged.
std::size_t DateTime(const uint8_t* p, uint8_t* out, bool& damaged) {
  const int64_t jdn = LeLong(p);
  const uint32_t ms = LeLong(p + 4);
  if (jdn == 0 || LeQuad(p) == 0x2020202020202020ull) return 0;
  constexpr int64_t FirstDay = 1721426, LastDay = 5373484;  // 0001-01-01, 9999-12-31
  if (jdn < FirstDay || jdn > LastDay || ms >= 86'400'000u) {
    damaged = true;
    return 0;
  }
  const int64_t a = jdn + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
  const int64_t d = (4 * c + 3) / 1461, e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
  const int64_t day = e - (153 * m + 2) / 5 + 1, month = m + 3 - 12 * (m / 10), year = 100 * b + d - 4800 + m / 10;
  const uint32_t s = ms / 1000;
  char text[48];
  const int n =
      std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02u:%02u:%02u", static_cast<long long>(year),
                    static_cast<long long>(month), static_cast<long long>(day), s / 3600, s / 60 % 60, s % 60);
  return Put(out, text, static_cast<std::size_t>(n));
}

std::size_t Currency(const uint8_t* p, uint8_t* out) {
  const auto v = static_cast<int64_t>(LeQuad(p));
  const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%s%llu.%04llu", v < 0 ? "-" : "",
                              static_cast<unsigned long long>(u / 10000), static_cast<unsigned long long>(u % 10000));
  return Put(out, text, static_cast<std::size_t>(n));
}

std::size_t Double(const uint8_t* p, uint8_t* out) {
  const uint64_t bits = LeQuad(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return Put(out, text, static_cast<std::size_t>(r.ptr - text));
}

std::size_t Text(const CodePage& page, const uint8_t* p, std::size_t n, uint8_t* out) {
  return static_cast<std::size_t>(ToUtf8(page, p, n, out, false) - out);
}

bool IsDigit(uint8_t b) { return static_cast<unsigned>(b - '0') < 10u; }

// A number as readers take one: a sign, digits with at most one point (a
// digit on one side of it at least), an exponent.
bool IsNumberText(const uint8_t* s, std::size_t n) {
  std::size_t i = 0;
  if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < n && IsDigit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
    const std::size_t from = i;
    while (i < n && IsDigit(s[i])) ++i;
    if (i == from) return false;
  }
  return i == n;
}

// A number field's text. Blank, all asterisks (GDAL writes NULL so, and
// dBASE showed an overflow so), a lone point or sign: empty. A comma as the
// decimal mark, as some writers of other countries stored it, becomes a
// point. Anything else that makes no number goes out as stored, damaged.
std::size_t NumberField(const CodePage& page, const uint8_t* p, std::size_t n, uint8_t* out, bool& damaged) {
  std::size_t i = 0;
  while (i < n && IsBlankOrNul(p[i])) ++i;
  n = i + BeforeNul(p + i, n - i);
  while (n > i && p[n - 1] == ' ') --n;
  const uint8_t* s = p + i;
  const std::size_t m = n - i;
  std::size_t stars = 0;
  while (stars < m && s[stars] == '*') ++stars;
  if (stars == m) return 0;
  if (IsNumberText(s, m)) return Put(out, reinterpret_cast<const char*>(s), m);
  std::size_t marks = 0, signs = 0, comma = m;
  for (std::size_t k = 0; k < m; ++k) {
    if (s[k] == '.' || s[k] == ',') ++marks;
    if (s[k] == '-' || s[k] == '+') ++signs;
    if (s[k] == ',') comma = k;
  }
  if (marks + signs == m && marks <= 1 && signs <= 1 && (signs == 0 || s[0] == '-' || s[0] == '+')) return 0;
  if (comma < m && marks == 1) {
    std::memcpy(out, s, m);
    out[comma] = '.';
    if (IsNumberText(out, m)) return m;
  }
  damaged = true;
  return Text(page, s, m, out);
}

}  // namespace

std::size_t BeforeNul(const uint8_t* p, std::size_t n) {
  const void* nul = std::memchr(p, 0, n);
  return nul == nullptr ? n : static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - p);
}

bool IsCalendarDate(const uint8_t* p) {
  // Eight digits, tested at once: each byte 0x30 to 0x39, which six more
  // does not carry out of.
  constexpr uint64_t HighNibbles = 0xF0F0F0F0F0F0F0F0ull, DigitHighs = 0x3030303030303030ull;
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  // The first test lets 0x30 to 0x3F through; adding six lifts 0x3A to 0x3F into 0x40 to 0x45,
  // which the second turns down. Every byte gets the same test, so the order they load in does not
  // matter.
  if ((w & HighNibbles) != DigitHighs || ((w + 0x0606060606060606ull) & HighNibbles) != DigitHighs) return false;
  const int year = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
  const int month = (p[4] - '0') * 10 + (p[5] - '0'), day = (p[6] - '0') * 10 + (p[7] - '0');
  // The month is tested before DaysIn is called with it. 20230229 passes all but the last test, as
  // DaysIn gives 28.
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month);
}

bool NeedsQuotes(const uint8_t* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = text[i];
    if (b == ',' || b == '"' || b == '\r' || b == '\n') return true;
  }
  return false;
}

uint8_t* ToHex(const uint8_t* in, std::size_t n, uint8_t* out) {
  static constexpr char Hex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < n; ++i) {
    *out++ = Hex[in[i] >> 4];
    *out++ = Hex[in[i] & 15];
  }
  return out;
}

std::size_t FormatField(const xbase::XTable& table, const xbase::XField& field, const uint8_t* record,
                        const CodePage& page, uint8_t* out, bool* damaged) {
  if (xbase::IsNull(table, field, record)) return 0;
  const uint8_t* p = record + field.Offset;
  std::size_t n = field.Length;
  bool bad = false;
  switch (field.Type) {
    case 'N':
    case 'F': {
      const std::size_t length = NumberField(page, p, n, out, bad);
      if (bad && damaged != nullptr) *damaged = true;
      return length;
    }
    case 'D': {
      if (n != 8) break;
      bool blank = true;
      for (std::size_t i = 0; i < 8; ++i)
        if (p[i] != ' ' && p[i] != '0' && p[i] != 0) blank = false;
      if (blank) return 0;
      if (!IsCalendarDate(p)) return Text(page, p, BeforeNul(p, 8), out);
      const uint8_t date[10] = {p[0], p[1], p[2], p[3], '-', p[4], p[5], '-', p[6], p[7]};
      std::memcpy(out, date, 10);
      return 10;
    }
    case 'L':
      switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y': out[0] = 'T'; return 1;
        case 'F':
        case 'f':
        case 'N':
        case 'n': out[0] = 'F'; return 1;
        case ' ':
        case '?':
        case 0: return 0;
        default: return Text(page, p, 1, out);
      }
    case 'I':
      if (n != 4) break;
      if (xbase::IsVisualFoxPro(table.Version)) return Integer(out, static_cast<int32_t>(LeLong(p)));
      // dBASE 7 keeps integers big-endian with the sign bit flipped, so that
      // their bytes sort as their values.
      return Integer(out, static_cast<int32_t>(text::BeLong(p) ^ 0x80000000u));
    case 'B':
      if (n != 8) break;
      return Double(p, out);
    case 'Y':
      if (n != 8) break;
      return Currency(p, out);
    case 'T': {
      if (n != 8) break;
      const std::size_t length = DateTime(p, out, bad);
      if (bad && damaged != nullptr) *damaged = true;
      return length;
    }
    case 'V': return Text(page, p, BeforeNul(p, xbase::VarLength(table, field, record)), out);
    case 'Q': return static_cast<std::size_t>(ToHex(p, xbase::VarLength(table, field, record), out) - out);
    default: break;
  }
  // Character fields, and any type not known here, as their text.
  n = BeforeNul(p, n);
  while (n > 0 && p[n - 1] == ' ') --n;
  return Text(page, p, n, out);
}

namespace {

// One character of UTF-8 text; the platform's decoder takes only sequences.
platform::Utf8Decoded Decode(std::string_view text) {
  // Reads the first byte unasked, so text must not be empty; the callers stop at the end of
  // theirs.
  const auto b = static_cast<unsigned char>(text[0]);
  if (b < 0x80) return {platform::Utf8Status::Ok, 1, b};
  return platform::DecodeUtf8(text);
}

// Whether text is ASCII, and whether it may hold a control character (a
// byte below 0x20 or DEL; TAB, CR and LF answer yes too, for ControlAt to
// tell): one pass a word at a time, the last word overlapping the one
// before where the text is not a whole number of them.
bool Ascii(std::string_view text, bool& control) {
  constexpr uint64_t Ones = 0x0101010101010101ull, High = 0x8080808080808080ull;
  // The high bit of each byte below 0x20 or equal to 0x7F, for bytes below
  // 0x80 (no borrow reaches the next byte); any other answer is for a text
  // that is not ASCII, which ControlAt reads anyway.
  const auto controls = [](uint64_t w) {
    return (~((w | High) - Ones * 0x20) | ~(((w ^ (Ones * 0x7F)) | High) - Ones)) & High;
  };
  const std::size_t n = text.size();
  const char* s = text.data();
  uint64_t any = 0, ctl = 0, w;
  if (n < 8) {
    w = Ones * 'a';
    std::memcpy(&w, s, n);
    any = w;
    ctl = controls(w);
  } else {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&w, s + i, sizeof w);
      any |= w;
      ctl |= controls(w);
    }
    std::memcpy(&w, s + n - 8, sizeof w);
    any |= w;
    ctl |= controls(w);
  }
  control = ctl != 0;
  return (any & High) == 0;
}

// The first control character other than TAB, CR and LF (C0, DEL, and C1
// as UTF-8 spells it, 0xC2 0x80 to 0xC2 0x9F), or npos. A NUL would end
// the value for every reader of the table, and the others are no text a
// user meant.
std::size_t ControlAt(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F) return i;
    if (b == 0xC2 && i + 1 < text.size() && (static_cast<uint8_t>(text[i + 1]) & 0xE0) == 0x80) return i;
  }
  return std::string_view::npos;
}

Fit StoreText(const table::DbfField& field, std::string_view text, const CodePage& page, uint8_t* dest) {
  // Trailing blanks and NULs are a field's padding, whichever a writer used.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  bool control = false;
  const bool ascii = Ascii(text, control);
  if ((!ascii || control) && ControlAt(text) != std::string_view::npos) return Fit::ControlCharacter;
  std::size_t n = 0;
  const std::size_t length = field.Length;
  // Plain ASCII is the same bytes in every code page.
  if (ascii) {
    if (text.size() > length) return Fit::TooLong;
    CopyShort(dest, text.data(), text.size());
    BlankShort(dest + text.size(), length - text.size());
    return Fit::Ok;
  }
  if (page.Utf8) {
    for (std::size_t i = 0; i < text.size();) {
      const auto d = Decode(text.substr(i));
      if (d.Status != platform::Utf8Status::Ok) return Fit::NotUtf8;
      i += d.Length;
    }
    if (text.size() > length) return Fit::TooLong;
    std::memcpy(dest, text.data(), text.size());
    n = text.size();
  } else {
    Fit fit = Fit::Ok;
    for (std::size_t i = 0; i < text.size();) {
      const auto d = Decode(text.substr(i));
      if (d.Status != platform::Utf8Status::Ok) return Fit::NotUtf8;
      i += d.Length;
      const int b = FromUnicode(page, d.Ch);
      if (b < 0) return Fit::NoCharacter;
      if (n < length)
        dest[n] = static_cast<uint8_t>(b);
      else
        fit = Fit::TooLong;
      ++n;
    }
    if (fit != Fit::Ok) return fit;
  }
  std::memset(dest + n, ' ', length - n);
  return Fit::Ok;
}

// Digits as the field shows them: a minus at most (before a value that is
// not zero), no blank or leading zero, exactly its decimals, no wider than
// the field. Most values of a file are written so, and are laid as they
// are.
bool AsShown(const table::DbfField& field, std::string_view text) {
  const std::size_t n = text.size(), decimals = field.Decimals;
  if (n == 0 || n > field.Length) return false;
  const char* s = text.data();
  const std::size_t sign = s[0] == '-' ? 1 : 0;
  if (n < sign + 1 || (decimals > 0 && n < sign + decimals + 2)) return false;
  const std::size_t whole = decimals == 0 ? n : n - decimals - 1;
  if (s[sign] == '0' && whole > sign + 1) return false;
  if (decimals > 0 && s[whole] != '.') return false;
  const auto digit = [](char c) { return static_cast<unsigned>(static_cast<uint8_t>(c) - '0') <= 9u; };
  bool zero = true;
  for (std::size_t i = sign; i < whole; ++i) {
    if (!digit(s[i])) return false;
    zero = zero && s[i] == '0';
  }
  for (std::size_t i = whole + 1; i < n; ++i) {
    if (!digit(s[i])) return false;
    zero = zero && s[i] == '0';
  }
  // -0.00 is stored without its sign.
  return sign == 0 || !zero;
}

// Every other number: a sign, digits with a point, an exponent, blanks
// around it, taken as the exact decimal it is and rounded to the field's
// decimals digit by digit. Out of line: its buffers would weigh on every
// call of the common case.
[[gnu::noinline]] Fit StoreAnyNumber(const table::DbfField& field, std::string_view text, uint8_t* dest) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const std::size_t wholeFrom = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  const std::size_t wholeEnd = i;
  std::size_t fractionFrom = i, fractionEnd = i;
  if (i < text.size() && text[i] == '.') {
    fractionFrom = ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
    fractionEnd = i;
  }
  if (wholeEnd == wholeFrom && fractionEnd == fractionFrom) return Fit::NotNumber;
  // The exponent, as R, pandas and C's printf write one (1.111049E-01,
  // 1e-05): held to a size that no field's digits come near.
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool down = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) down = text[i++] == '-';
    const std::size_t from = i;
    while (i < text.size() && isDigit(text[i])) {
      if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == from) return Fit::NotNumber;
    if (down) exponent = -exponent;
  }
  if (i != text.size()) return Fit::NotNumber;
  // The digits without the point, the first significant one at `first`;
  // `point` is where the point stands among them, moved by the exponent.
  // Digit k of the value (0 the first after the point... negative before
  // it) is then the mantissa's digit point + k.
  const std::string_view whole = text.substr(wholeFrom, wholeEnd - wholeFrom);
  const std::string_view fraction = text.substr(fractionFrom, fractionEnd - fractionFrom);
  const auto mantissa = [&](int64_t k) -> char {
    if (k < 0 || k >= static_cast<int64_t>(whole.size() + fraction.size())) return '0';
    const auto u = static_cast<std::size_t>(k);
    return u < whole.size() ? whole[u] : fraction[u - whole.size()];
  };
  const int64_t count = static_cast<int64_t>(whole.size() + fraction.size());
  int64_t first = 0;
  while (first < count && mantissa(first) == '0') ++first;
  const int64_t point = static_cast<int64_t>(whole.size()) + exponent;
  // Digits before the point from the first significant one; no field holds
  // more than 255.
  const int64_t intDigits = first < count && point > first ? point - first : 0;
  if (intDigits > 255) return Fit::TooWide;
  const std::size_t decimals = field.Decimals;
  // The digits of the value at the field's decimals, one spare in front for
  // a carry.
  char digits[1 + 255 + 255];
  char* d = digits + 1;
  std::size_t n = 0;
  for (int64_t k = point - intDigits; k < point + static_cast<int64_t>(decimals); ++k) d[n++] = mantissa(k);
  const bool up = mantissa(point + static_cast<int64_t>(decimals)) >= '5';
  std::size_t intPart = static_cast<std::size_t>(intDigits);
  if (up) {
    std::size_t k = n;
    while (k > 0 && d[k - 1] == '9') d[--k] = '0';
    if (k == 0) {
      *--d = '1';
      ++n;
      ++intPart;
    } else {
      ++d[k - 1];
    }
  }
  bool zero = true;
  for (std::size_t k = 0; k < n && zero; ++k) zero = d[k] == '0';
  // The decimals the field has room for beside the integer part: fewer
  // than its own only where those left out are zeros, so that the value
  // stays what the rounding above made it (as GDAL stores large values in
  // its N(24,15) fields).
  // A value below 1 goes without its 0 before the point where only that
  // keeps its decimals (.50 in N(3,2), as dBASE writes it).
  const std::size_t sign = negative && !zero ? 1 : 0;
  bool lead = intPart == 0;
  std::size_t kept = decimals;
  const auto width = [&] { return sign + intPart + (lead ? 1 : 0) + (kept > 0 ? kept + 1 : 0); };
  if (lead && kept > 0 && width() > field.Length) lead = false;
  while (kept > 0 && width() > field.Length) --kept;
  if (kept == 0 && intPart == 0) lead = true;
  if (width() > field.Length) return Fit::TooWide;
  for (std::size_t k = intPart + kept; k < n; ++k)
    if (d[k] != '0') return Fit::TooWide;
  char out[1 + 256 + 1 + 255];
  std::size_t m = 0;
  if (sign != 0) out[m++] = '-';
  if (lead) out[m++] = '0';
  CopyShort(reinterpret_cast<uint8_t*>(out + m), d, intPart);
  m += intPart;
  if (kept > 0) {
    out[m++] = '.';
    CopyShort(reinterpret_cast<uint8_t*>(out + m), d + intPart, kept);
    m += kept;
  }
  BlankShort(dest, field.Length - m);
  CopyShort(dest + field.Length - m, out, m);
  return Fit::Ok;
}

// AsShown has already held the text to the field's width, so the subtraction below cannot wrap.
Fit StoreNumber(const table::DbfField& field, std::string_view text, uint8_t* dest) {
  if (!AsShown(field, text)) return StoreAnyNumber(field, text, dest);
  BlankShort(dest, field.Length - text.size());
  CopyShort(dest + field.Length - text.size(), text.data(), text.size());
  return Fit::Ok;
}

// The digits are gathered as YYYYMMDD and checked before dest is touched. Both separators must be
// the same, so 2024-01/02 is refused, and blanks around a date are not trimmed.
Fit StoreDate(const table::DbfField& field, std::string_view text, uint8_t* dest) {
  uint8_t d[8];
  // YYYY/MM/DD as GDAL writes dates.
  if (text.size() == 10 && text[4] == text[7] && (text[4] == '-' || text[4] == '/')) {
    std::memcpy(d, text.data(), 4);
    std::memcpy(d + 4, text.data() + 5, 2);
    std::memcpy(d + 6, text.data() + 8, 2);
  } else if (text.size() == 8) {
    std::memcpy(d, text.data(), 8);
  } else {
    return Fit::NotDate;
  }
  if (!IsCalendarDate(d)) return Fit::NotDate;
  if (field.Length < 8) return Fit::TooWide;
  std::memcpy(dest, d, 8);
  BlankShort(dest + 8, field.Length - 8u);
  return Fit::Ok;
}

// Only text is lowered, so word must be given in lower case.
bool SameWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

Fit StoreLogical(const table::DbfField& field, std::string_view text, uint8_t* dest) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // "?" is the unknown value, as dBASE shows it and GDAL writes it.
  if (text == "?") {
    BlankShort(dest, field.Length);
    return Fit::Ok;
  }
  // 1 and 0 as SQL databases (sqlite's booleans) write them.
  char v = 0;
  for (std::string_view w : {"t", "y", "true", "yes", "1"})
    if (SameWord(text, w)) v = 'T';
  for (std::string_view w : {"f", "n", "false", "no", "0"})
    if (SameWord(text, w)) v = 'F';
  if (v == 0) return Fit::NotLogical;
  BlankShort(dest, field.Length);
  dest[0] = static_cast<uint8_t>(v);
  return Fit::Ok;
}

// At most about 60 bytes of a value in a message, cut at a character.
std::string Shown(std::string_view text) {
  if (text.size() <= 60) return std::string(text);
  // Leaves room for the three dots. The byte at cut is the first one dropped; if it continues a
  // character, the cut moves back to that character's start, so none is split.
  std::size_t cut = 57;
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

}  // namespace

Quick QuickOf(const table::DbfField& field) {
  switch (field.Type) {
    case 'C': return Quick::Text;
    case 'N':
    case 'F': return Quick::Number;
    case 'D': return field.Length == 8 ? Quick::Date : Quick::None;
    case 'L': return field.Length == 1 ? Quick::Logical : Quick::None;
    default: return Quick::None;
  }
}

Fit StoreValue(const table::DbfField& field, std::string_view text, const CodePage& page, uint8_t* dest) {
  if (StoreQuick(QuickOf(field), field, text, dest)) return Fit::Ok;
  return StoreAnyValue(field, text, page, dest);
}

Fit StoreAnyValue(const table::DbfField& field, std::string_view text, const CodePage& page, uint8_t* dest) {
  if (field.Length == 0) return text.empty() ? Fit::Ok : Fit::TooLong;
  if (field.Type != 'C' && (text.empty() || text[0] == ' ') && text.find_first_not_of(' ') == std::string_view::npos) {
    std::memset(dest, ' ', field.Length);
    return Fit::Ok;
  }
  switch (field.Type) {
    case 'N':
    case 'F': return StoreNumber(field, text, dest);
    case 'D': return StoreDate(field, text, dest);
    case 'L': return StoreLogical(field, text, dest);
    default: return StoreText(field, text, page, dest);
  }
}

std::string FieldShape(const table::DbfField& field) {
  std::string s(1, field.Type);
  if (field.Type == 'D' || field.Type == 'L') return s;
  s += "(" + std::to_string(field.Length);
  if ((field.Type == 'N' || field.Type == 'F') && field.Decimals > 0) s += "," + std::to_string(field.Decimals);
  return s + ")";
}

std::string FitMessage(Fit fit, const table::DbfField& field, std::string_view text, const CodePage& page) {
  const std::string v = Shown(text);
  switch (fit) {
    case Fit::Ok: return "";
    case Fit::TooLong:
    case Fit::TooWide: return v + " does not fit " + FieldShape(field);
    case Fit::NotNumber: return v + " is not a number";
    case Fit::NotDate: return v + " is not a date (YYYY-MM-DD or YYYYMMDD)";
    case Fit::NotLogical: return v + " is not a logical value (T/F, Y/N, true/false, yes/no, 1/0)";
    case Fit::ControlCharacter: {
      static constexpr char Hex[] = "0123456789ABCDEF";
      const std::size_t at = ControlAt(text);
      if (at == std::string_view::npos) return v + " holds a control character";
      const auto b = static_cast<uint8_t>(text[at]);
      if (b == 0xC2) {
        const auto c = static_cast<uint8_t>(text[at + 1]);
        return v + " holds the control character U+00" + Hex[c >> 4] + Hex[c & 15] +
               ", which a character field does not take";
      }
      return v + " holds the control character 0x" + Hex[b >> 4] + Hex[b & 15] +
             ", which a character field does not take";
    }
    case Fit::NotUtf8: return v + " is not UTF-8 text";
    case Fit::NoCharacter:
      for (std::size_t i = 0; i < text.size();) {
        const auto d = Decode(text.substr(i));
        if (d.Status == platform::Utf8Status::Ok && FromUnicode(page, d.Ch) < 0)
          return v + " holds " + std::string(text.substr(i, d.Length)) + ", which " + page.Name + " lacks";
        i += d.Length == 0 ? 1 : d.Length;
      }
      return v + " holds a character " + page.Name + " lacks";
  }
  return v;
}

}  // namespace csv
