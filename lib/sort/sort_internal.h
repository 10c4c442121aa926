// The sort engine's working parts, open to its tests: the memory plan, the
// page fetching and the partitioning on item numbers.
#pragma once
#include <cstdint>

#include "sort/sort.h"

namespace sort {

inline constexpr int MaxSlots = 11;
inline constexpr int MinSlots = 3;
inline constexpr int ChunkSize = 128;
inline constexpr int MaxChunks = 32767;  // chunk positions are 16-bit signed
inline constexpr int MaxItems = 32767;
inline constexpr int StackSize = 20;
inline constexpr const char* WorkFileName = "SOWRK.$$$";

struct SortPlan {
  int Slots = 0;
  int Chunks = 0;  // per page
  uint16_t PageSize = 0;
  uint16_t ItemsPerPage = 0;
  bool Ok = false;  // false: a page cannot hold a single item (result 3)
};

// The plan for `freeBytes` of largest free block and items of `ItemSize`.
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
