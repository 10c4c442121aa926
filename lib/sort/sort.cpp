#include "sort/sort.h"

#include <cmath>
#include <cstring>

#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "sort/sort_internal.h"

namespace sort {
namespace {

struct Slot {
  platform::MemBlock Buffer;
  int16_t Page = -1;
  bool Changed = false;
};

// One sort at a time: the input and output procedures call back into it.
SortPlan g_plan;
int16_t g_itemSize = 0;
Slot g_slot[MaxSlots];
platform::MemBlock g_swap;
platform::MemBlock g_pivot;
int32_t g_pagesFilled = 0;
int32_t g_itemsInPage = 0;
int32_t g_count = 0;
int32_t g_next = 0;
uint16_t g_sortError = 0;
platform::DosFile g_workFile;
bool g_workOpen = false;
bool g_active = false;  // from allocation to release inside SortItems

int32_t PageOf(int32_t item) { return item / g_plan.ItemsPerPage; }

int FindSlot(int32_t page) {
  for (int s = 0; s < g_plan.Slots; ++s)
    if (g_slot[s].Page == page) return s;
  return -1;
}

// Page p lies at chunk p * chunks; a chunk position past 32767 cannot be
// expressed, so such a page is refused as unwritable instead of wrapping
// onto the pages at the start of the file.
void WritePage(int slot) {
  if (g_sortError != 0) return;
  int32_t first = int32_t{g_slot[slot].Page} * g_plan.Chunks;
  if (first + g_plan.Chunks > MaxChunks) {
    g_sortError = SortWriteFailed;
    return;
  }
  // Every page goes out whole; a short write (a full disk) would come back
  // later as a page of stale items, so it fails the sort like no write.
  uint32_t done = 0;
  if (platform::DosSeek(g_workFile, uint64_t(first) * ChunkSize) != platform::DosOk ||
      platform::DosWrite(g_workFile, g_slot[slot].Buffer.Data(), g_plan.PageSize, done) != platform::DosOk ||
      done != g_plan.PageSize)
    g_sortError = SortWriteFailed;
}

void ReadPage(int slot, int32_t page) {
  if (g_sortError != 0) return;
  uint32_t done = 0;
  if (platform::DosSeek(g_workFile, uint64_t(page) * g_plan.Chunks * ChunkSize) != platform::DosOk ||
      platform::DosRead(g_workFile, g_slot[slot].Buffer.Data(), g_plan.PageSize, done) != platform::DosOk ||
      done != g_plan.PageSize) {
    g_sortError = SortReadFailed;
    return;
  }
  g_slot[slot].Page = static_cast<int16_t>(page);
  g_slot[slot].Changed = false;
}

// An entry of the work file's name is removed without following it and the
// file is made new, so a link planted in a shared directory cannot turn the
// sort into a writer of some other file.
bool CreateWorkFile() {
  platform::DosDelete(WorkFileName);
  return platform::DosCreateExclusive(g_workFile, WorkFileName) == platform::DosOk;
}

void CloseWorkFile() {
  if (!g_workOpen) return;
  platform::DosClose(g_workFile);
  platform::DosDelete(WorkFileName);
  g_workOpen = false;
}

}  // namespace

SortPlan PlanSort(uint32_t freeBytes, int16_t itemSize) {
  SortPlan plan;
  double budget = double(freeBytes) - 2.0 * itemSize - 2000.0;
  double slots = std::trunc(budget / 65534.0 + 1.0);
  if (slots < MinSlots) slots = MinSlots;
  // The slot tables hold 11; beyond that the pages grow instead.
  if (slots > MaxSlots) slots = MaxSlots;
  plan.Slots = static_cast<int>(slots);
  double wholeChunks = std::trunc(budget / ChunkSize);
  // Clamp before converting: a huge free block must not overflow the int.
  if (wholeChunks > 1e9) wholeChunks = 1e9;
  int chunks = static_cast<int>(wholeChunks) / plan.Slots;
  if (chunks > 20) chunks = chunks / 4 * 4;
  // One page is one allocation of at most 65024 bytes; with the slot count
  // held at 11 a larger memory would otherwise give pages that do not fit
  // the 16-bit page size.
  if (chunks > 508) chunks = 508;
  plan.Chunks = chunks;
  plan.PageSize = chunks > 0 ? static_cast<uint16_t>(chunks * ChunkSize) : 0;
  plan.ItemsPerPage = itemSize > 0 ? static_cast<uint16_t>(plan.PageSize / itemSize) : 0;
  plan.Ok = chunks > 0 && plan.ItemsPerPage > 0;
  return plan;
}

const SortPlan& CurrentPlan() { return g_plan; }
int16_t SlotPage(int slot) { return slot >= 0 && slot < g_plan.Slots ? g_slot[slot].Page : -1; }
bool WorkFileOpen() { return g_workOpen; }
uint16_t SortErrorCode() { return g_sortError; }

uint8_t* ItemAddress(int32_t item) {
  int s = FindSlot(PageOf(item));
  if (s < 0) return nullptr;
  return g_slot[s].Buffer.Data() + std::size_t(item % g_plan.ItemsPerPage) * g_itemSize;
}

void FetchPage(int32_t item, int32_t keepA, int32_t keepB) {
  int32_t page = PageOf(item);
  if (FindSlot(page) >= 0 || g_sortError != 0) return;
  int32_t pa = PageOf(keepA), pb = PageOf(keepB);
  int reuse = 0;
  while (reuse < g_plan.Slots && (g_slot[reuse].Page == pa || g_slot[reuse].Page == pb)) ++reuse;
  if (g_slot[reuse].Changed) WritePage(reuse);
  ReadPage(reuse, page);
}

void SwapItems(int32_t a, int32_t b) {
  uint8_t* pa = ItemAddress(a);
  uint8_t* pb = ItemAddress(b);
  std::memcpy(g_swap.Data(), pa, g_itemSize);
  std::memcpy(pa, pb, g_itemSize);
  std::memcpy(pb, g_swap.Data(), g_itemSize);
  g_slot[FindSlot(PageOf(a))].Changed = true;
  g_slot[FindSlot(PageOf(b))].Changed = true;
}

void PartitionSort(LessFunc less, void* context) {
  if (g_count == 0) return;
  struct Range {
    int32_t L, R;
  } stack[StackSize];
  int top = 0;
  stack[top++] = {0, g_count - 1};
  // The larger part waits on the stack while the smaller is sorted, so the
  // stack stays below 16 ranges for 32767 items.
  while (top > 0) {
    Range range = stack[--top];
    int32_t l = range.L, r = range.R;
    do {
      int32_t i = l, j = r, m = (i + j) / 2;
      FetchPage(m, i, j);
      if (g_sortError != 0) return;
      std::memcpy(g_pivot.Data(), ItemAddress(m), g_itemSize);
      do {
        FetchPage(i, j, m);
        if (g_sortError != 0) return;
        while (less(ItemAddress(i), g_pivot.Data(), context)) {
          ++i;
          FetchPage(i, j, m);
          if (g_sortError != 0) return;
        }
        FetchPage(j, i, m);
        if (g_sortError != 0) return;
        while (less(g_pivot.Data(), ItemAddress(j), context)) {
          --j;
          FetchPage(j, i, m);
          if (g_sortError != 0) return;
        }
        if (i <= j) {
          if (i != j) SwapItems(i, j);
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - l < r - i) {
        if (i < r) stack[top++] = {i, r};
        r = j;
      } else {
        if (l < j) stack[top++] = {l, j};
        l = i;
      }
    } while (l < r);
  }
}

void SortRelease(const void* item) {
  if (!g_active || g_sortError != 0) return;
  if (g_count >= MaxItems) {
    // Nothing more is taken in; the sort and the output are skipped.
    g_sortError = SortTooManyItems;
    return;
  }
  int last = g_plan.Slots - 1;
  if (g_itemsInPage == 0 && g_pagesFilled >= g_plan.Slots) {
    if (g_pagesFilled == g_plan.Slots) {
      if (!CreateWorkFile()) {
        g_sortError = SortCreateFailed;
        return;
      }
      g_workOpen = true;
      // Pages 0 to slots - 2 stay in memory; their places in the file are
      // taken now so that every later page lands past them.
      for (int s = 0; s < last; ++s) WritePage(s);
    }
    WritePage(last);
    if (g_sortError != 0) return;
    g_slot[last].Page = static_cast<int16_t>(g_pagesFilled);
  }
  int target = g_pagesFilled < g_plan.Slots ? int(g_pagesFilled) : last;
  std::memcpy(g_slot[target].Buffer.Data() + std::size_t(g_itemsInPage) * g_itemSize, item, g_itemSize);
  ++g_count;
  if (++g_itemsInPage == g_plan.ItemsPerPage) {
    g_itemsInPage = 0;
    ++g_pagesFilled;
  }
}

void SortReturn(void* buffer) {
  if (!g_active || g_sortError != 0) return;
  FetchPage(g_next, g_count - 1, g_count - 1);
  if (g_sortError != 0) return;
  std::memcpy(buffer, ItemAddress(g_next), g_itemSize);
  ++g_next;
}

bool SortEnded() { return g_next >= g_count || g_sortError != 0; }

uint16_t SortItems(int16_t itemSize, InputProc input, LessFunc less, OutputProc output, void* context) {
  if (itemSize < 2) return SortItemTooSmall;
  SortPlan plan = PlanSort(platform::MaxAvail(), itemSize);
  if (!plan.Ok) return SortNoMemory;
  g_plan = plan;
  g_itemSize = itemSize;

  g_swap = platform::MemBlock(uint32_t(itemSize));
  g_pivot = platform::MemBlock(uint32_t(itemSize));
  for (int s = 0; s < g_plan.Slots; ++s) {
    g_slot[s].Buffer = platform::MemBlock(g_plan.PageSize);
    g_slot[s].Page = static_cast<int16_t>(s);
    g_slot[s].Changed = false;
  }
  g_pagesFilled = g_itemsInPage = g_count = g_next = 0;
  g_sortError = 0;
  g_workOpen = false;
  g_active = true;

  if (input != nullptr) input(context);
  if (g_sortError == 0) {
    // The last slot's page and the placeholders in the file are not yet
    // the pages' true bytes on disk.
    for (int s = 0; s < g_plan.Slots; ++s) g_slot[s].Changed = true;
    if (less != nullptr) PartitionSort(less, context);
  }
  g_next = 0;
  if (g_sortError == 0 && output != nullptr) output(context);

  CloseWorkFile();
  g_active = false;
  for (int s = g_plan.Slots - 1; s >= 0; --s) {
    g_slot[s].Buffer.Free();
    g_slot[s].Page = -1;
  }
  g_pivot.Free();
  g_swap.Free();
  return g_sortError;
}

}  // namespace sort
