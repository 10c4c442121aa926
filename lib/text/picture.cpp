/*
 * Turns a number into text through an edit mask, one output character for each mask code kept.
 * FormatPicture first translates and checks the mask from left to right, then has DigitText write
 * the magnitude as plain digits, and at last walks the codes from right to left through Filler.
 * Going from the right uses up the digits units first, and the flags in Filler tell the positions
 * further left whether the sign, $ or ( already stands, so that it floats just ahead of the
 * leading digit.
 */
#include "text/picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace text {
namespace {

// Position codes are places in this table, counting from 1; B stands twice
// (blank, and the B of DB).
constexpr std::string_view MaskChars = "9BSZ*+-.$,/()CRDB";

// The numbers must keep step with MaskChars: FormatPicture stores the place it finds plus 1, and
// TableChar turns the code back. The search stops at the first B, so DbB is never found by it; it
// is set when a B follows a D.
enum Code : uint8_t {
  None = 0,
  Digit = 1,
  Blank = 2,
  Sign = 3,
  Zero = 4,
  Star = 5,
  Plus = 6,
  Minus = 7,
  Point = 8,
  Dollar = 9,
  Comma = 10,
  Slash = 11,
  Open = 12,
  Close = 13,
  C = 14,
  R = 15,
  D = 16,
  DbB = 17
};

// Characters of a mask past this are ignored unchecked. It equals the capacity of the result, so
// nothing is clipped there.
constexpr std::size_t MaskLimit = 32;
constexpr int MaxDecimals = 11;
constexpr int Significant = 11;
constexpr std::size_t DigitField = 40;

char TableChar(uint8_t code) { return MaskChars[code - 1]; }

// The magnitude in fixed point with `decimals` places, at most 11
// significant digits (the rest become 0), right-aligned in 40 characters.
std::string DigitText(double magnitude, int decimals) {
  std::string s;
  if (std::isfinite(magnitude)) {
    char sci[64];
    std::snprintf(sci, sizeof sci, "%.*e", Significant - 1, magnitude);
    int exponent = std::atoi(std::string(sci).substr(std::string(sci).find('e') + 1).c_str());
    // Take 1234567890.123 with 2 decimals: exponent 9 leaves room for 10 - 9 = 1 decimal, so the
    // other branch cuts the mantissa 12345678901 into 1234567890 and 1, and the padding makes
    // 1234567890.10.
    if (decimals <= Significant - 1 - exponent) {
      // Rounding at the decimals is no finer than the 11th digit.
      int n = std::snprintf(nullptr, 0, "%.*f", decimals, magnitude);
      s.resize(static_cast<std::size_t>(n) + 1);
      std::snprintf(s.data(), s.size(), "%.*f", decimals, magnitude);
      s.resize(static_cast<std::size_t>(n));
    } else {
      // Digits below the 11th significant one are lost; exponent >= 0 here.
      std::string mantissa;
      for (char c : std::string(sci)) {
        if (c == 'e') break;
        if (c >= '0' && c <= '9') mantissa += c;
      }
      std::string whole, fraction;
      if (exponent >= Significant - 1) {
        whole = mantissa + std::string(static_cast<std::size_t>(exponent - (Significant - 1)), '0');
      } else {
        whole = mantissa.substr(0, static_cast<std::size_t>(exponent) + 1);
        fraction = mantissa.substr(static_cast<std::size_t>(exponent) + 1);
      }
      fraction.resize(static_cast<std::size_t>(decimals), '0');
      s = whole;
      if (decimals > 0) s += "." + fraction;
    }
  }
  // An infinite or NaN value arrives here as an empty text and becomes all blanks, which TakeDigit
  // reads as a number that has run out.
  if (s.size() < DigitField) s.insert(0, DigitField - s.size(), ' ');
  return s;
}

struct Filler {
  const uint8_t* Codes;  // 1-based
  int Count;
  bool Negative;
  std::string Digits;
  int Cursor;
  char SignChar;
  bool OutOfDigits = false;
  bool SignShown = false;
  bool DollarShown = false;
  bool ParenShown = false;

  char Under() const { return Cursor >= 0 ? Digits[static_cast<std::size_t>(Cursor)] : ' '; }

  // On entry c holds the fill character of the position. A digit replaces it; at the first blank
  // the digits are over and the fill stays. A fill that survives as a sign, $ or ( is what marks
  // that symbol as shown.
  void TakeDigit(char& c) {
    if (!OutOfDigits) {
      // The point of the digit text is passed over: the mask has its own.
      while (Cursor >= 0 && Under() != ' ' && (Under() < '0' || Under() > '9')) --Cursor;
      char d = Under();
      --Cursor;
      if (d == ' ') {
        OutOfDigits = true;
      } else {
        c = d;
      }
    }
    if (c == SignChar) SignShown = true;
    if (c == '$') DollarShown = true;
    if (c == '(') ParenShown = true;
  }

  char Apply(uint8_t code, int k) {
    char c = TableChar(code);
    bool first = k == 1;
    bool last = k == Count;
    uint8_t left = k > 1 ? Codes[k - 1] : uint8_t{None};
    switch (code) {
      case Digit:
        c = '0';
        TakeDigit(c);
        break;
      case Blank: c = ' '; break;
      case Sign:
        c = SignChar;
        if (last) {
          SignShown = true;
        } else if (first) {
          if (SignShown) c = ' ';
          SignShown = true;
        } else if (left == Sign || left == Comma || left == Minus) {
          // Under "SSS9", -5 gives "  -5": the 9 takes the 5, the third S finds no digit and keeps
          // its minus, and the two before it turn blank. The first S takes no digit, so the run
          // holds one digit fewer than its length.
          if (SignShown) c = ' ';
          TakeDigit(c);
        }
        break;
      case Zero:
        c = ' ';
        TakeDigit(c);
        break;
      case Star: TakeDigit(c); break;
      case Plus:
        c = SignChar;
        if (last) {
          SignShown = true;
          if (Negative) c = ' ';
        } else if (first) {
          if (SignShown) c = ' ';
          SignShown = true;
        } else if (left == Plus || left == Comma || left == Minus) {
          if (SignShown) c = ' ';
          TakeDigit(c);
        } else {
          c = '+';
        }
        break;
      case Minus:
        c = SignChar;
        if (last) {
          SignShown = true;
          if (!Negative) c = ' ';
        } else if (first) {
          c = !SignShown && Negative ? SignChar : ' ';
          SignShown = true;
        } else if (left == Minus || left == Comma || left == Plus) {
          if (SignShown) c = ' ';
          TakeDigit(c);
        } else {
          c = '-';
        }
        break;
      case Point: c = '.'; break;
      case Dollar:
        if (DollarShown) {
          c = ' ';
        } else {
          TakeDigit(c);
        }
        break;
      // With "ZZ,ZZ9", 1234 still has its 1 under the cursor here and gets a comma, giving "
      // 1,234", while 12 gives four blanks and 12. The recursion is one level deep, since a comma
      // right after a comma is refused.
      case Comma: {
        char under = Under();
        if (under >= '0' && under <= '9') {
          c = ',';
        } else if (left == Digit) {
          c = ',';
        } else {
          // Inside a run of Z, *, $ or a floating sign the separator turns
          // into whatever its neighbours show.
          c = Apply(left, k);
        }
        break;
      }
      case Slash: c = OutOfDigits ? ' ' : '/'; break;
      case Open:
        if (ParenShown) {
          c = ' ';
        } else {
          TakeDigit(c);
        }
        break;
      case Close: c = Negative ? ')' : ' '; break;
      case C:
      case R:
      case D:
      case DbB:
        if (!Negative) c = ' ';
        SignShown = true;
        break;
      default: break;
    }
    return c;
  }
};

}  // namespace

ShortString<32> FormatPicture(double value, std::string_view mask, int16_t& status) {
  status = 0;
  // The sign is taken before rounding: -0.001 under "ZZ9-" comes out as "  0-".
  const bool negative = value < 0;
  const bool positive = value > 0;
  std::size_t n = std::min(mask.size(), MaskLimit);

  uint8_t codes[81] = {};
  int count = 0;
  uint8_t before = None;
  bool pointSeen = false;
  int pointPos = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    char ch = mask[i - 1];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    std::size_t at = ch == '\0' ? std::string_view::npos : MaskChars.find(ch);
    if (at == std::string_view::npos) {
      status = 2;
      return {};
    }
    uint8_t code = static_cast<uint8_t>(at + 1);
    switch (code) {
      case Zero:
        if (pointSeen) code = Digit;
        break;
      case Comma:
        if (i == 1 || i == n || before == Comma || pointSeen) {
          status = 2;
          return {};
        }
        break;
      case Point:
        if (pointSeen) {
          status = 3;
          return {};
        }
        pointSeen = true;
        pointPos = count + 1;
        break;
      case Open:
        if (positive) code = Zero;
        break;
      case Close:
        if (i != n) {
          status = 2;
          return {};
        }
        // A positive value loses the ) altogether, so its text is one shorter than that of a
        // negative one; zero keeps the place as a blank.
        if (positive) code = None;
        break;
      case R:
        if (before != C) {
          status = 2;
          return {};
        }
        break;
      case Blank:
        if (before == D) code = DbB;
        break;
      default: break;
    }
    if (code != None) {
      codes[++count] = code;
      before = code;
    }
  }

  int decimals = 0;
  if (pointSeen && pointPos < count) {
    for (int k = pointPos + 1; k <= count; ++k)
      if (codes[k] == Digit || codes[k] == Zero) ++decimals;
  }
  if (decimals > MaxDecimals) decimals = MaxDecimals;

  Filler f{codes, count, negative, DigitText(std::fabs(value), decimals), 0, negative ? '-' : '+'};
  f.Cursor = static_cast<int>(f.Digits.size()) - 1;
  f.ParenShown = !negative;

  ShortString<32> result;
  char out[MaskLimit];
  int made = 0;
  for (int k = count; k >= 1; --k) out[MaskLimit - 1 - made++] = f.Apply(codes[k], k);
  result.assign(std::string_view(out + MaskLimit - made, static_cast<std::size_t>(made)));

  if (negative && !f.SignShown) status = 1;
  return result;
}

}  // namespace text
