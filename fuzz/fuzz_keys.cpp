// The key decoder over arbitrary byte streams: every key it gives is a DOS
// key code, it never gives more keys than bytes, nothing is left waiting
// once the input has ended, and how the bytes were cut into reads does not
// change the keys (a terminal's sequence may arrive split over two reads).
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "platform/term/key_decoder.h"

namespace {

void Drain(platform::KeyDecoder& d, int idleMs, std::vector<uint16_t>& keys) {
  uint16_t key = 0;
  while (platform::KeyDecoderNext(d, idleMs, key)) {
    FUZZ_CHECK(key != 0 && (key <= 255 || (key > 1000 && key <= 1255)));
    keys.push_back(key);
    FUZZ_CHECK(keys.size() <= 1u << 20);
  }
}

std::vector<uint16_t> Decode(std::string_view bytes, bool altKeys, uint32_t seed, bool whole) {
  platform::KeyDecoder d;
  d.AltKeys = altKeys;
  std::vector<uint16_t> keys;
  if (whole) {
    platform::KeyDecoderFeed(d, bytes);
    Drain(d, 0, keys);
  } else {
    std::minstd_rand rng(seed);
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t n = 1 + rng() % 8;
      platform::KeyDecoderFeed(d, bytes.substr(at, n));
      at += n;
      Drain(d, 0, keys);
    }
  }
  Drain(d, platform::InputEnded, keys);
  FUZZ_CHECK(!platform::KeyDecoderWaiting(d));
  FUZZ_CHECK(keys.size() <= bytes.size());
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool altKeys = (data[0] & 1) != 0;
  const uint32_t seed = data[1];
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  FUZZ_CHECK(Decode(bytes, altKeys, seed, true) == Decode(bytes, altKeys, seed, false));
  return 0;
}
