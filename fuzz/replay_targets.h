// The fuzz targets of the replay program (replay.cpp). Each target's source
// is compiled with its two entry points renamed after it, and the build
// writes the table of them.
#pragma once
#include <cstddef>
#include <cstdint>

struct ReplayTarget {
  const char* name;  // "table" for fuzz_table.cpp
  int (*testOneInput)(const uint8_t* data, size_t size);
  int (*initialize)(int* argc, char*** argv);  // null where the target has none
};

extern const ReplayTarget kReplayTargets[];
extern const std::size_t kReplayTargetCount;
