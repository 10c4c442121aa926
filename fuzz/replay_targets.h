// The fuzz targets of the replay program (replay.cpp). Each target's source
// is compiled with its two entry points renamed after it, and the build
// writes the table of them.
#pragma once
#include <cstddef>
#include <cstdint>

struct ReplayTarget {
  const char* Name;  // "table" for fuzz_table.cpp
  int (*TestOneInput)(const uint8_t* data, size_t size);
  int (*Initialize)(int* argc, char*** argv);  // null where the target has none
};

extern const ReplayTarget ReplayTargets[];
extern const std::size_t ReplayTargetCount;
