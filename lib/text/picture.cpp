#include "text/picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace text {
namespace {

// Position codes are places in this table, counting from 1; B stands twice
// (blank, and the B of DB).
constexpr std::string_view kMaskChars = "9BSZ*+-.$,/()CRDB";

enum Code : uint8_t {
  kNone = 0,
  kDigit = 1,
  kBlank = 2,
  kSign = 3,
  kZero = 4,
  kStar = 5,
  kPlus = 6,
  kMinus = 7,
  kPoint = 8,
  kDollar = 9,
  kComma = 10,
  kSlash = 11,
  kOpen = 12,
  kClose = 13,
  kC = 14,
  kR = 15,
  kD = 16,
  kDbB = 17
};

constexpr std::size_t kMaskLimit = 32;
constexpr int kMaxDecimals = 11;
constexpr int kSignificant = 11;
constexpr std::size_t kDigitField = 40;

char TableChar(uint8_t code) { return kMaskChars[code - 1]; }

// The magnitude in fixed point with `decimals` places, at most 11
// significant digits (the rest become 0), right-aligned in 40 characters.
std::string DigitText(double magnitude, int decimals) {
  std::string s;
  if (std::isfinite(magnitude)) {
    char sci[64];
    std::snprintf(sci, sizeof sci, "%.*e", kSignificant - 1, magnitude);
    int exponent = std::atoi(std::string(sci).substr(std::string(sci).find('e') + 1).c_str());
    if (decimals <= kSignificant - 1 - exponent) {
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
      if (exponent >= kSignificant - 1) {
        whole = mantissa + std::string(static_cast<std::size_t>(exponent - (kSignificant - 1)), '0');
      } else {
        whole = mantissa.substr(0, static_cast<std::size_t>(exponent) + 1);
        fraction = mantissa.substr(static_cast<std::size_t>(exponent) + 1);
      }
      fraction.resize(static_cast<std::size_t>(decimals), '0');
      s = whole;
      if (decimals > 0) s += "." + fraction;
    }
  }
  if (s.size() < kDigitField) s.insert(0, kDigitField - s.size(), ' ');
  return s;
}

struct Filler {
  const uint8_t* codes;  // 1-based
  int count;
  bool negative;
  std::string digits;
  int cursor;
  char sign;
  bool outOfDigits = false;
  bool signShown = false;
  bool dollarShown = false;
  bool parenShown = false;

  char Under() const { return cursor >= 0 ? digits[static_cast<std::size_t>(cursor)] : ' '; }

  void TakeDigit(char& c) {
    if (!outOfDigits) {
      // The point of the digit text is passed over: the mask has its own.
      while (cursor >= 0 && Under() != ' ' && (Under() < '0' || Under() > '9')) --cursor;
      char d = Under();
      --cursor;
      if (d == ' ') {
        outOfDigits = true;
      } else {
        c = d;
      }
    }
    if (c == sign) signShown = true;
    if (c == '$') dollarShown = true;
    if (c == '(') parenShown = true;
  }

  char Apply(uint8_t code, int k) {
    char c = TableChar(code);
    bool first = k == 1;
    bool last = k == count;
    uint8_t left = k > 1 ? codes[k - 1] : uint8_t{kNone};
    switch (code) {
      case kDigit:
        c = '0';
        TakeDigit(c);
        break;
      case kBlank: c = ' '; break;
      case kSign:
        c = sign;
        if (last) {
          signShown = true;
        } else if (first) {
          if (signShown) c = ' ';
          signShown = true;
        } else if (left == kSign || left == kComma || left == kMinus) {
          if (signShown) c = ' ';
          TakeDigit(c);
        }
        break;
      case kZero:
        c = ' ';
        TakeDigit(c);
        break;
      case kStar: TakeDigit(c); break;
      case kPlus:
        c = sign;
        if (last) {
          signShown = true;
          if (negative) c = ' ';
        } else if (first) {
          if (signShown) c = ' ';
          signShown = true;
        } else if (left == kPlus || left == kComma || left == kMinus) {
          if (signShown) c = ' ';
          TakeDigit(c);
        } else {
          c = '+';
        }
        break;
      case kMinus:
        c = sign;
        if (last) {
          signShown = true;
          if (!negative) c = ' ';
        } else if (first) {
          c = !signShown && negative ? sign : ' ';
          signShown = true;
        } else if (left == kMinus || left == kComma || left == kPlus) {
          if (signShown) c = ' ';
          TakeDigit(c);
        } else {
          c = '-';
        }
        break;
      case kPoint: c = '.'; break;
      case kDollar:
        if (dollarShown) {
          c = ' ';
        } else {
          TakeDigit(c);
        }
        break;
      case kComma: {
        char under = Under();
        if (under >= '0' && under <= '9') {
          c = ',';
        } else if (left == kDigit) {
          c = ',';
        } else {
          // Inside a run of Z, *, $ or a floating sign the separator turns
          // into whatever its neighbours show.
          c = Apply(left, k);
        }
        break;
      }
      case kSlash: c = outOfDigits ? ' ' : '/'; break;
      case kOpen:
        if (parenShown) {
          c = ' ';
        } else {
          TakeDigit(c);
        }
        break;
      case kClose: c = negative ? ')' : ' '; break;
      case kC:
      case kR:
      case kD:
      case kDbB:
        if (!negative) c = ' ';
        signShown = true;
        break;
      default: break;
    }
    return c;
  }
};

}  // namespace

ShortString<32> FormatPicture(double value, std::string_view mask, int16_t& status) {
  status = 0;
  const bool negative = value < 0;
  const bool positive = value > 0;
  std::size_t n = std::min(mask.size(), kMaskLimit);

  uint8_t codes[81] = {};
  int count = 0;
  uint8_t before = kNone;
  bool pointSeen = false;
  int pointPos = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    char ch = mask[i - 1];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    std::size_t at = ch == '\0' ? std::string_view::npos : kMaskChars.find(ch);
    if (at == std::string_view::npos) {
      status = 2;
      return {};
    }
    uint8_t code = static_cast<uint8_t>(at + 1);
    switch (code) {
      case kZero:
        if (pointSeen) code = kDigit;
        break;
      case kComma:
        if (i == 1 || i == n || before == kComma || pointSeen) {
          status = 2;
          return {};
        }
        break;
      case kPoint:
        if (pointSeen) {
          status = 3;
          return {};
        }
        pointSeen = true;
        pointPos = count + 1;
        break;
      case kOpen:
        if (positive) code = kZero;
        break;
      case kClose:
        if (i != n) {
          status = 2;
          return {};
        }
        if (positive) code = kNone;
        break;
      case kR:
        if (before != kC) {
          status = 2;
          return {};
        }
        break;
      case kBlank:
        if (before == kD) code = kDbB;
        break;
      default: break;
    }
    if (code != kNone) {
      codes[++count] = code;
      before = code;
    }
  }

  int decimals = 0;
  if (pointSeen && pointPos < count) {
    for (int k = pointPos + 1; k <= count; ++k)
      if (codes[k] == kDigit || codes[k] == kZero) ++decimals;
  }
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;

  Filler f{codes, count, negative, DigitText(std::fabs(value), decimals), 0, negative ? '-' : '+'};
  f.cursor = static_cast<int>(f.digits.size()) - 1;
  f.parenShown = !negative;

  ShortString<32> result;
  char out[kMaskLimit];
  int made = 0;
  for (int k = count; k >= 1; --k) out[kMaskLimit - 1 - made++] = f.Apply(codes[k], k);
  result.assign(std::string_view(out + kMaskLimit - made, static_cast<std::size_t>(made)));

  if (negative && !f.signShown) status = 1;
  return result;
}

}  // namespace text
