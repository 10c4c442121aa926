// The picture formatter over arbitrary masks and values: the status is one
// of the four, the result has one character per used mask position, nothing
// past the 32nd mask character counts, and a mask of digit positions shows
// a whole number that fits it exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "harness.h"
#include "text/picture.h"

namespace {

double PickValue(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
      uint64_t bits = in.ConsumeIntegral<uint64_t>();
      double v;
      std::memcpy(&v, &bits, sizeof v);
      return v;  // NaN, infinities and subnormals included
    }
    case 1: return in.ConsumeIntegral<int32_t>();
    case 2: return in.ConsumeIntegral<int32_t>() / std::pow(10.0, in.ConsumeIntegralInRange<int>(0, 12));
    default: return in.ConsumeIntegralInRange<int64_t>(-999999999999LL, 999999999999LL);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const double value = PickValue(in);
  const std::string mask = in.ConsumeRemainingBytesAsString().substr(0, 255);

  int16_t status = -1;
  const text::ShortString<32> result = text::FormatPicture(value, mask, status);
  FUZZ_CHECK(status >= 0 && status <= 3);

  int16_t status32 = -1;
  const std::string used = mask.substr(0, 32);
  FUZZ_CHECK(text::FormatPicture(value, used, status32).view() == result.view() && status32 == status);

  if (status >= 2) {
    FUZZ_CHECK(result.empty());
    return 0;
  }
  if (status == 1) FUZZ_CHECK(value < 0);
  std::size_t expected = used.size();
  if (!used.empty() && used.back() == ')' && value > 0) --expected;
  FUZZ_CHECK(result.size() == expected);

  // A mask of digit positions alone: the number itself, when it fits.
  bool digitsOnly = !used.empty();
  for (char c : used) digitsOnly = digitsOnly && (c == '9' || c == 'Z' || c == 'z');
  if (digitsOnly && value >= 0 && value == std::floor(value) && used.size() <= 11 &&
      value < std::pow(10.0, static_cast<double>(used.size()))) {
    FUZZ_CHECK(status == 0);
    // A "Z" left of the digits is a blank, a "9" there a 0.
    std::string shown = result.str();
    std::erase(shown, ' ');
    if (shown.empty()) {
      FUZZ_CHECK(value == 0);
    } else {
      FUZZ_CHECK(std::stoll(shown) == static_cast<long long>(value));
    }
  }
  return 0;
}
