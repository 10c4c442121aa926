/*
 * Turns the bytes of one stored field into the text of a CSV cell, and a cell's text back into a
 * field's bytes. FormatField picks a converter by the field's type letter; each writes at the
 * caller's out without a terminator and gives back the length, so 0 stands for an empty cell.
 * StoreValue settles blank text itself and hands the rest to one converter per type, which fills
 * the field or names the reason for a refusal. FitMessage later words that reason from the same
 * text and code page. Nothing is remembered between calls, and both directions share
 * IsCalendarDate.
 */
#include "csv/values.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/dos/cp437.h"

namespace csv {

namespace {

bool IsBlankOrNul(uint8_t b) { return b == ' ' || b == 0; }

// Put together from single bytes, so neither the host's byte order nor the alignment of p matters:
// a field may start at any offset of its record.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t Le64(const uint8_t* p) { return uint64_t{Le32(p)} | uint64_t{Le32(p + 4)} << 32; }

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

// A Visual FoxPro date-time: the Julian day number, then milliseconds.
std::size_t DateTime(const uint8_t* p, uint8_t* out) {
  const int64_t jdn = Le32(p);
  const uint32_t ms = Le32(p + 4);
  // Day number 0 is an empty date-time, whatever the milliseconds hold.
  if (jdn == 0) return 0;
  // Gregorian date by whole-number division, in years that begin in March so that the leap day
  // comes last. Day 2451545 gives a 2483589, b 67, c 36465, d 99, e 306, m 10, and so 2000-01-01.
  // In 32 bits 4 * a could overflow, hence int64_t.
  const int64_t a = jdn + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
  const int64_t d = (4 * c + 3) / 1461, e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
  const int64_t day = e - (153 * m + 2) / 5 + 1, month = m + 3 - 12 * (m / 10), year = 100 * b + d - 4800 + m / 10;
  // Part of a second is dropped, not rounded, so 86399999 ms stays 23:59:59 and cannot spill into
  // the next day.
  const uint32_t s = ms / 1000;
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02u:%02u:%02u", static_cast<long long>(year),
                              static_cast<long long>(month), static_cast<long long>(day), s / 3600, s / 60 % 60, s % 60);
  return Put(out, text, static_cast<std::size_t>(n));
}

// The eight bytes are a signed count of ten-thousandths. The sign is written apart from the digits
// because the whole part may be 0: -5000 becomes -0.5000, where a signed division would lose the
// minus.
std::size_t Currency(const uint8_t* p, uint8_t* out) {
  const auto v = static_cast<int64_t>(Le64(p));
  // Negated as unsigned, since the most negative int64_t has no positive counterpart.
  const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%s%llu.%04llu", v < 0 ? "-" : "",
                              static_cast<unsigned long long>(u / 10000), static_cast<unsigned long long>(u % 10000));
  return Put(out, text, static_cast<std::size_t>(n));
}

// Without a format or precision to_chars writes the shortest text that reads back as the same
// double, at most 24 characters.
std::size_t Double(const uint8_t* p, uint8_t* out) {
  const uint64_t bits = Le64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return Put(out, text, static_cast<std::size_t>(r.ptr - text));
}

std::size_t Text(const CodePage& page, const uint8_t* p, std::size_t n, uint8_t* out) {
  return static_cast<std::size_t>(ToUtf8(page, p, n, out, false) - out);
}

}  // namespace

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
                        const CodePage& page, uint8_t* out) {
  // Asked before the bytes are looked at, so whatever a NULL field still holds is not shown.
  if (xbase::IsNull(table, field, record)) return 0;
  const uint8_t* p = record + field.Offset;
  std::size_t n = field.Length;
  switch (field.Type) {
    case 'N':
    case 'F': {
      std::size_t i = 0;
      while (i < n && IsBlankOrNul(p[i])) ++i;
      while (n > i && IsBlankOrNul(p[n - 1])) --n;
      // A field of asterisks holds no number: GDAL writes NULL so, and
      // dBASE showed an overflow so.
      std::size_t stars = i;
      while (stars < n && p[stars] == '*') ++stars;
      // True for a blank field too, where i has already reached n. "  ***" comes out empty, while
      // "*12" is shown as it stands.
      if (stars == n) return 0;
      return Text(page, p + i, n - i, out);
    }
    case 'D': {
      if (n != 8) break;
      // Zeros count as blank here, so 00000000 is an empty cell and not a bad date.
      bool blank = true;
      for (std::size_t i = 0; i < 8; ++i)
        if (p[i] != ' ' && p[i] != '0' && p[i] != 0) blank = false;
      if (blank) return 0;
      // Eight bytes that are no date, such as 20230230, are shown as they are rather than lost;
      // StoreDate would refuse them on the way back.
      if (!IsCalendarDate(p)) return Text(page, p, 8, out);
      const uint8_t date[10] = {p[0], p[1], p[2], p[3], '-', p[4], p[5], '-', p[6], p[7]};
      std::memcpy(out, date, 10);
      return 10;
    }
    case 'L':
      switch (p[0]) {
        case 'T': case 't': case 'Y': case 'y':
          out[0] = 'T';
          return 1;
        case 'F': case 'f': case 'N': case 'n':
          out[0] = 'F';
          return 1;
        case ' ': case '?': case 0:
          return 0;
        default:
          return Text(page, p, 1, out);
      }
    case 'I':
      if (n != 4) break;
      // Visual FoxPro's integers are little-endian two's complement. In the other form the bytes
      // 80 00 00 05 are 5 and 7F FF FF FF are -1.
      if (xbase::IsVisualFoxPro(table.Version)) return Integer(out, static_cast<int32_t>(Le32(p)));
      // dBASE 7 keeps integers big-endian with the sign bit flipped, so that
      // their bytes sort as their values.
      return Integer(out, static_cast<int32_t>((uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
                                                uint32_t{p[3]}) ^ 0x80000000u));
    case 'B':
      if (n == 8) return Double(p, out);
      break;
    case 'Y':
      if (n == 8) return Currency(p, out);
      break;
    case 'T':
      if (n == 8) return DateTime(p, out);
      break;
    // VarLength tells how many bytes are in use, and blanks among them are data, so nothing is
    // trimmed as it is for character fields.
    case 'V':
      return Text(page, p, xbase::VarLength(table, field, record), out);
    case 'Q':
      return static_cast<std::size_t>(ToHex(p, xbase::VarLength(table, field, record), out) - out);
    default:
      break;
  }
  // Character fields, and any type not known here, as their text.
  while (n > 0 && IsBlankOrNul(p[n - 1])) --n;
  // Leading blanks stay: they belong to the text, not to the padding.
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

bool Ascii(std::string_view text) {
  // In words, the last one overlapping the one before where the text is
  // not a whole number of them.
  const std::size_t n = text.size();
  const char* s = text.data();
  if (n >= 8) {
    uint64_t any = 0, w;
    // With n of 20 the loop reads at 0 and 8 and the last word at 12; with n of 8 it does not run,
    // and the last word is the whole text.
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&w, s + i, sizeof w);
      any |= w;
    }
    std::memcpy(&w, s + n - 8, sizeof w);
    return ((any | w) & 0x8080808080808080ull) == 0;
  }
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, sizeof a);
    std::memcpy(&b, s + n - 4, sizeof b);
    return ((a | b) & 0x80808080u) == 0;
  }
  uint8_t any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= static_cast<uint8_t>(s[i]);
  return (any & 0x80) == 0;
}

Fit StoreText(const table::DbfField& field, std::string_view text, const CodePage& page, uint8_t* dest) {
  // Trailing blanks and NULs are a field's padding, whichever a writer used.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  std::size_t n = 0;
  const std::size_t length = field.Length;
  // Plain ASCII is the same bytes in every code page.
  if (Ascii(text)) {
    // The room is measured in bytes after the padding is gone, so "abc" with blanks behind it fits
    // a field of three.
    if (text.size() > length) return Fit::TooLong;
    CopyShort(dest, text.data(), text.size());
    BlankShort(dest + text.size(), length - text.size());
    return Fit::Ok;
  }
  // The whole text is decoded before its size is tested, so a long malformed text is reported as
  // NotUtf8, not TooLong. The limit counts bytes, not characters.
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
    // TooLong is only noted here and the walk goes on, so that a malformed sequence or a character
    // the page lacks further along is reported instead. n keeps counting, but nothing is written
    // past the field.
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

// Digits as the field shows them: no sign, blank or leading zero, exactly
// its decimals, no wider than the field. Most values of a file are written
// so, and are laid as they are.
bool AsShown(const table::DbfField& field, std::string_view text) {
  const std::size_t n = text.size(), decimals = field.Decimals;
  // With two decimals the shortest form is 0.00, four characters. This keeps whole at 1 or more
  // below; .50 is left to StoreAnyNumber.
  if (n == 0 || n > field.Length || (decimals > 0 && n < decimals + 2)) return false;
  const char* s = text.data();
  const std::size_t whole = decimals == 0 ? n : n - decimals - 1;
  if (s[0] == '0' && whole > 1) return false;
  if (decimals > 0 && s[whole] != '.') return false;
  const auto digit = [](char c) { return static_cast<unsigned>(static_cast<uint8_t>(c) - '0') <= 9u; };
  for (std::size_t i = 0; i < whole; ++i)
    if (!digit(s[i])) return false;
  // Without decimals this starts past the end and does nothing.
  for (std::size_t i = whole + 1; i < n; ++i)
    if (!digit(s[i])) return false;
  return true;
}

// Every other number, rounded to the field's decimals digit by digit. Out
// of line: its buffers would weigh on every call of the common case.
[[gnu::noinline]] Fit StoreAnyNumber(const table::DbfField& field, std::string_view text, uint8_t* dest) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::size_t wholeFrom = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  const std::size_t wholeEnd = i;
  std::size_t fractionFrom = i, fractionEnd = i;
  if (i < text.size() && text[i] == '.') {
    fractionFrom = ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
    fractionEnd = i;
  }
  // Everything must be used up and at least one digit seen: "5." and ".5" are numbers, while ".",
  // "-" and "1e5" are not.
  if (i != text.size() || (wholeEnd == wholeFrom && fractionEnd == fractionFrom)) return Fit::NotNumber;
  // A digit string as long as any field: more would be too wide anyway, and
  // held here it bounds what one cell takes.
  while (wholeFrom < wholeEnd && text[wholeFrom] == '0') ++wholeFrom;
  const std::size_t whole = wholeEnd - wholeFrom;
  if (whole > 255) return Fit::TooWide;
  const std::size_t decimals = field.Decimals;
  const std::size_t fraction = fractionEnd - fractionFrom;
  // The first dropped digit alone decides. The sign is kept apart, so rounding the digits up is
  // rounding away from zero: at two decimals 2.345 becomes 2.35 and -2.345 becomes -2.35.
  const bool up = fraction > decimals && text[fractionFrom + decimals] >= '5';
  // The digits of the value at the field's decimals, one spare in front for
  // a carry.
  char digits[1 + 255 + 255];
  char* d = digits + 1;
  CopyShort(reinterpret_cast<uint8_t*>(d), text.data() + wholeFrom, whole);
  const std::size_t kept = fraction < decimals ? fraction : decimals;
  CopyShort(reinterpret_cast<uint8_t*>(d + whole), text.data() + fractionFrom, kept);
  for (std::size_t k = kept; k < decimals; ++k) d[whole + k] = '0';
  std::size_t count = whole + decimals;
  if (up) {
    // Nines turn to zeros until a digit can take the carry. 9.996 at two decimals starts as 999,
    // runs out of digits, and the spare place makes it 1000, written 10.00. With no digits at all,
    // as for 0.7 at no decimals, the carry is the whole result, 1.
    std::size_t k = count;
    while (k > 0 && d[k - 1] == '9') d[--k] = '0';
    if (k == 0) {
      *--d = '1';
      ++count;
    } else {
      ++d[k - 1];
    }
  }
  // Tested after rounding, so that -0.004 at two decimals is written 0.00 without a minus.
  bool zero = true;
  for (std::size_t k = 0; k < count && zero; ++k) zero = d[k] == '0';
  const std::size_t intPart = count - decimals;
  char out[1 + 256 + 1 + 255];
  std::size_t n = 0;
  if (negative && !zero) out[n++] = '-';
  // The leading zeros were dropped above, so a value below one needs its zero back.
  if (intPart == 0) out[n++] = '0';
  CopyShort(reinterpret_cast<uint8_t*>(out + n), d, intPart);
  n += intPart;
  if (decimals > 0) {
    out[n++] = '.';
    CopyShort(reinterpret_cast<uint8_t*>(out + n), d + intPart, decimals);
    n += decimals;
  }
  // Only the finished text tells the width, since rounding may add a digit: 99.995 becomes 100.00
  // and no longer fits N(5,2).
  if (n > field.Length) return Fit::TooWide;
  BlankShort(dest, field.Length - n);
  CopyShort(dest + field.Length - n, out, n);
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
  // "?" is the unknown value, as dBASE shows it and GDAL writes it.
  if (text == "?") {
    BlankShort(dest, field.Length);
    return Fit::Ok;
  }
  char v = 0;
  for (std::string_view w : {"t", "y", "true", "yes"})
    if (SameWord(text, w)) v = 'T';
  for (std::string_view w : {"f", "n", "false", "no"})
    if (SameWord(text, w)) v = 'F';
  // dest is written only once a word has matched. Its first byte exists because StoreValue turns
  // fields of length 0 away.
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

Fit StoreValue(const table::DbfField& field, std::string_view text, const CodePage& page, uint8_t* dest) {
  // Settled first, because the converters below count on a field of at least one byte.
  if (field.Length == 0) return text.empty() ? Fit::Ok : Fit::TooLong;
  // The look at the first character spares most values the search. Character fields are left out
  // since StoreText trims and blanks them itself.
  if (field.Type != 'C' && (text.empty() || text[0] == ' ') && text.find_first_not_of(' ') == std::string_view::npos) {
    std::memset(dest, ' ', field.Length);
    return Fit::Ok;
  }
  switch (field.Type) {
    case 'N':
    case 'F':
      return StoreNumber(field, text, dest);
    case 'D':
      return StoreDate(field, text, dest);
    case 'L':
      return StoreLogical(field, text, dest);
    default:
      return StoreText(field, text, page, dest);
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
    case Fit::Ok:
      return "";
    case Fit::TooLong:
    case Fit::TooWide:
      return v + " does not fit " + FieldShape(field);
    case Fit::NotNumber:
      return v + " is not a number";
    case Fit::NotDate:
      return v + " is not a date (YYYY-MM-DD or YYYYMMDD)";
    case Fit::NotLogical:
      return v + " is not a logical value (T/F, Y/N, true/false, yes/no)";
    case Fit::NotUtf8:
      return v + " is not UTF-8 text";
    case Fit::NoCharacter:
      // Fit carries only the reason, so the character is looked for again, in the full text: it is
      // named even where v was cut before it.
      for (std::size_t i = 0; i < text.size();) {
        const auto d = Decode(text.substr(i));
        if (d.Status == platform::Utf8Status::Ok && FromUnicode(page, d.Ch) < 0)
          return v + " holds " + std::string(text.substr(i, d.Length)) + ", which " + page.Name + " lacks";
        // Moves on by at least one byte, so the loop ends even on a sequence decoded with length
        // 0.
        i += d.Length == 0 ? 1 : d.Length;
      }
      return v + " holds a character " + page.Name + " lacks";
  }
  return v;
}

}  // namespace csv
