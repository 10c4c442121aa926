// A general sort of fixed-size items that pages to the work file "SOWRK.$$$"
// in the current directory when the items do not fit in memory.
#pragma once
#include <cstdint>

namespace sort {

// Each procedure gets the context its caller handed to SortItems (the list
// being filled, the search that fills it), so no caller keeps its state
// where the procedures can find it.
using InputProc = void (*)(void* context);
using LessFunc = bool (*)(const void* a, const void* b, void* context);
using OutputProc = void (*)(void* context);

// Result codes.
inline constexpr uint16_t SortOk = 0;
inline constexpr uint16_t SortNoMemory = 3;
inline constexpr uint16_t SortItemTooSmall = 8;
inline constexpr uint16_t SortTooManyItems = 9;
inline constexpr uint16_t SortWriteFailed = 10;
inline constexpr uint16_t SortReadFailed = 11;
inline constexpr uint16_t SortCreateFailed = 12;

uint16_t SortItems(int16_t itemSize, InputProc input, LessFunc less, OutputProc output, void* context);
void SortRelease(const void* item);
void SortReturn(void* buffer);
bool SortEnded();

}  // namespace sort
