// The fuzz targets' main without libFuzzer: every file of the folders given,
// in name order, goes through the target named first once. A seed that
// breaks one of the target's invariants aborts, as it would under the
// fuzzer, so the ordinary test build catches it with its own compiler and
// sanitizers. All targets are linked into one program (replay_targets.h).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "replay_targets.h"

namespace {

const char* g_seed = nullptr;  // the input being run, until all have run

// A target whose run ends the process (an end not taken back by the harness)
// fails, as under the fuzzer, instead of passing with the seeds after it
// never run.
void EndedInsideASeed() {
  if (g_seed == nullptr) return;
  std::fprintf(stderr, "the process ended inside seed %s\n", g_seed);
  std::fflush(stderr);
  _exit(70);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s target corpus-folder ...\n", argv[0]);
    return 64;
  }
  const ReplayTarget* target = nullptr;
  for (std::size_t i = 0; i < ReplayTargetCount; ++i)
    if (std::string_view(argv[1]) == ReplayTargets[i].Name) target = &ReplayTargets[i];
  if (target == nullptr) {
    std::fprintf(stderr, "%s: no such fuzz target\n", argv[1]);
    return 64;
  }
  std::vector<std::filesystem::path> seeds;
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec))
      if (entry.is_regular_file()) seeds.push_back(entry.path());
    if (ec) {
      std::fprintf(stderr, "%s: %s\n", argv[i], ec.message().c_str());
      return 66;
    }
  }
  // An empty corpus would make the test pass without running anything.
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds in the folders given\n");
    return 66;
  }
  std::sort(seeds.begin(), seeds.end());

  std::atexit(EndedInsideASeed);
  if (target->Initialize != nullptr) target->Initialize(&argc, &argv);
  for (const auto& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "%s: cannot read\n", seed.c_str());
      return 66;
    }
    // A buffer of exactly the input's size, as the fuzzer gives it, so that
    // the address sanitizer sees a read past its end.
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    std::fprintf(stderr, "seed %s (%zu bytes)\n", seed.c_str(), bytes.size());
    g_seed = seed.c_str();
    target->TestOneInput(data.get(), bytes.size());
  }
  g_seed = nullptr;
  std::printf("%zu seeds\n", seeds.size());
  return 0;
}
