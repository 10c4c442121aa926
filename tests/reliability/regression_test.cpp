// Inputs the fuzz targets found faults with, kept as ordinary tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/term/key_decoder.h"

namespace {

std::vector<uint16_t> Keys(const std::string& bytes, std::size_t chunk) {
  platform::KeyDecoder d;
  std::vector<uint16_t> keys;
  uint16_t key;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    platform::KeyDecoderFeed(d, bytes.substr(at, chunk));
    while (platform::KeyDecoderNext(d, 0, key)) keys.push_back(key);
  }
  while (platform::KeyDecoderNext(d, platform::InputEnded, key)) keys.push_back(key);
  return keys;
}

// A run of parameters longer than any key's came out as different keys
// depending on where the reads cut it.
TEST(FuzzRegression, OverlongSequenceGivesTheSameKeysHoweverItArrives) {
  for (const std::string& bytes :
       {"\x1b[1" + std::string(44, ';') + "5A" + "x", "\x1b[" + std::string(40, '0') + "~ab"}) {
    const auto whole = Keys(bytes, bytes.size());
    for (std::size_t chunk : {1u, 3u, 8u, 33u}) EXPECT_EQ(Keys(bytes, chunk), whole) << chunk;
    EXPECT_EQ(whole.back(), bytes.back()) << "the key typed after it is kept";
  }
}

}  // namespace
