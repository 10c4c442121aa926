// The sort engine's working parts, open to its tests: the memory plan, the
// page fetching and the partitioning on item numbers.
#pragma once
#include <cstdint>

#include "sort/sort.h"

namespace sort {

inline constexpr int kMaxSlots = 11;
inline constexpr int kMinSlots = 3;
inline constexpr int kChunkSize = 128;
inline constexpr int kMaxChunks = 32767;  // chunk positions are 16-bit signed
inline constexpr int kMaxItems = 32767;
inline constexpr int kStackSize = 20;
inline constexpr const char* kWorkFileName = "SOWRK.$$$";

struct SortPlan {
  int slots = 0;
  int chunks = 0;  // per page
  uint16_t pageSize = 0;
  uint16_t itemsPerPage = 0;
  bool ok = false;  // false: a page cannot hold a single item (result 3)
};

// The plan for `freeBytes` of largest free block and items of `itemSize`.
SortPlan PlanSort(uint32_t freeBytes, int16_t itemSize);

// The plan of the last (or running) sort.
const SortPlan& CurrentPlan();
// Slot `slot`'s page number, or -1 when no sort has set the slots up.
int16_t SlotPage(int slot);
bool WorkFileOpen();
uint16_t SortErrorCode();

// Valid only while a sort runs (inside the input, comparison or output
// procedure).
void PartitionSort(LessFunc less, void* context);
void FetchPage(int32_t item, int32_t keepA, int32_t keepB);
void SwapItems(int32_t a, int32_t b);
uint8_t* ItemAddress(int32_t item);

}  // namespace sort
