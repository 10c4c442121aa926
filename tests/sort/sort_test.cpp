#include "sort/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/fault.h"
#include "platform/dos/memory.h"
#include "sort/sort_internal.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Items: a 2-byte key (big-endian, so byte order is key order) followed by a
// 4-byte serial number and filler up to the item size; the comparison looks
// at the key only, so equal keys with different serials test that no item
// is lost, doubled or torn while pages travel through the work file.
int g_size = 15;
std::vector<std::string> g_in;
std::vector<std::string> g_out;
bool g_inputCalled = false;
bool g_outputCalled = false;
bool g_workFileSeen = false;
bool g_endedAtOnce = false;

bool KeyLess(const void* a, const void* b, void*) { return std::memcmp(a, b, 2) < 0; }
// The item size comes as the sort's context.
bool BytesLess(const void* a, const void* b, void* size) {
  return std::memcmp(a, b, std::size_t(*static_cast<const int*>(size))) < 0;
}

void Input(void*) {
  g_inputCalled = true;
  for (const auto& item : g_in) sort::SortRelease(item.data());
}

void Output(void*) {
  g_outputCalled = true;
  g_workFileSeen = fs::exists(fs::symlink_status(sort::WorkFileName));
  g_endedAtOnce = sort::SortEnded();
  std::string buffer(std::size_t(g_size), '\0');
  while (!sort::SortEnded()) {
    sort::SortReturn(buffer.data());
    g_out.push_back(buffer);
  }
}

// Output that arms a work-file fault first, so that it strikes while the
// items are handed back.
platform::FileOp g_outputFaultOp = platform::FileOp::Read;
void FaultyOutput(void*) {
  platform::SetFileFault(g_outputFaultOp, 1, platform::AccessDenied);
  Output(nullptr);
}

std::vector<std::string> MakeItems(int count, int size, int keys, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> items;
  for (int n = 0; n < count; ++n) {
    std::string item(std::size_t(size), '.');
    unsigned key = rng() % unsigned(keys);
    item[0] = char(key >> 8);
    if (size > 1) item[1] = char(key & 0xFF);
    for (int b = 0; b < 4 && 2 + b < size; ++b) item[std::size_t(2 + b)] = char((n >> (8 * b)) & 0xFF);
    items.push_back(item);
  }
  return items;
}

// Runs each test in its own current directory with a chosen largest free
// block, and puts both back afterwards.
class SortTest : public testing::Test {
 protected:
  void SetUp() override {
    Cwd.emplace(Dir.Path());
    g_in.clear();
    g_out.clear();
    g_inputCalled = g_outputCalled = g_workFileSeen = g_endedAtOnce = false;
  }
  void TearDown() override {
    platform::ClearFileFaults();
    Cwd.reset();
    platform::SetMemoryBudget(platform::DefaultMemoryBudget);
  }
  static void SetFree(uint32_t bytes) {
    platform::SetMemoryBudget(platform::MemoryBudget() - platform::MaxAvail() + bytes);
  }
  uint16_t Run(int size, std::vector<std::string> items, sort::LessFunc less = KeyLess) {
    g_size = size;
    g_in = std::move(items);
    uint32_t before = platform::MaxAvail();
    uint16_t result = sort::SortItems(int16_t(size), Input, less, Output, &g_size);
    EXPECT_EQ(platform::MaxAvail(), before) << "memory not given back";
    // (A directory of that name is one that a test planted.)
    auto left = fs::symlink_status(Dir.Path() / sort::WorkFileName).type();
    EXPECT_TRUE(left == fs::file_type::not_found || left == fs::file_type::directory) << "work file left behind";
    return result;
  }
  // The output is ordered by key and is a permutation of the input.
  void ExpectSortedPermutation() {
    ASSERT_EQ(g_out.size(), g_in.size());
    for (std::size_t n = 1; n < g_out.size(); ++n)
      ASSERT_FALSE(KeyLess(g_out[n].data(), g_out[n - 1].data(), nullptr)) << "out of order at " << n;
    auto a = g_in, b = g_out;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_TRUE(a == b) << "items lost or changed";
  }

  support::TempDir Dir;
  std::optional<support::ScopedCurrentDir> Cwd;
};

struct PlanCase {
  uint32_t Free;
  int16_t ItemSize;
  int Slots;
  uint16_t PageSize;
  uint16_t ItemsPerPage;
};

TEST(SortPlan, PagesAndSlotsFromTheLargestFreeBlock) {
  const PlanCase cases[] = {
      {300000, 15, 5, 59392, 3959},
      {100000, 15, 3, 32256, 2150},
      {20000, 15, 3, 5632, 375},
      {300000, 100, 5, 59392, 593},
      {655360, 15, 10, 65024, 4334},
      // More memory than 11 slots of 65534 bytes: the slots stay at 11 and
      // a page never outgrows one 16-bit allocation.
      {720874 + 2030, 15, 11, 65024, 4334},
      {4000000, 15, 11, 65024, 4334},
  };
  for (const auto& c : cases) {
    sort::SortPlan p = sort::PlanSort(c.Free, c.ItemSize);
    SCOPED_TRACE(testing::Message() << c.Free << " free, items of " << c.ItemSize);
    EXPECT_TRUE(p.Ok);
    EXPECT_EQ(p.Slots, c.Slots);
    EXPECT_EQ(p.PageSize, c.PageSize);
    EXPECT_EQ(p.ItemsPerPage, c.ItemsPerPage);
  }
  EXPECT_FALSE(sort::PlanSort(2000 + 30 + 127 * 3, 15).Ok);  // less than a chunk per slot
  EXPECT_FALSE(sort::PlanSort(1000, 15).Ok);                 // below the reserve
  EXPECT_FALSE(sort::PlanSort(20000, 6000).Ok);              // an item larger than a page
}

// The plan follows the largest free block at the call: exactly the items of
// all slots stay in memory, one more opens the work file.
TEST_F(SortTest, RunsOnThePlanOfTheFreeMemory) {
  const PlanCase cases[] = {
      {300000, 15, 5, 59392, 3959},
      {100000, 15, 3, 32256, 2150},
      {20000, 15, 3, 5632, 375},
      {300000, 100, 5, 59392, 593},
  };
  for (const auto& c : cases) {
    int inMemory = c.Slots * c.ItemsPerPage;
    for (int count : {inMemory, inMemory + 1}) {
      SCOPED_TRACE(testing::Message() << c.Free << " free, " << count << " items of " << c.ItemSize);
      SetFree(c.Free);
      g_out.clear();
      EXPECT_EQ(Run(c.ItemSize, MakeItems(count, c.ItemSize, 1000, unsigned(count))), sort::SortOk);
      EXPECT_EQ(sort::CurrentPlan().Slots, c.Slots);
      EXPECT_EQ(sort::CurrentPlan().PageSize, c.PageSize);
      EXPECT_EQ(sort::CurrentPlan().ItemsPerPage, c.ItemsPerPage);
      EXPECT_EQ(g_workFileSeen, count > inMemory);
      ExpectSortedPermutation();
    }
  }
}

TEST_F(SortTest, ItemSizeBelowTwoIsRefusedBeforeInput) {
  for (int size : {1, 0, -5}) {
    g_inputCalled = g_outputCalled = false;
    EXPECT_EQ(Run(size, {}), sort::SortItemTooSmall) << size;
    EXPECT_FALSE(g_inputCalled);
    EXPECT_FALSE(g_outputCalled);
  }
}

TEST_F(SortTest, TooLittleMemoryIsRefusedBeforeInput) {
  SetFree(2100);
  EXPECT_EQ(Run(15, MakeItems(3, 15, 5, 1)), sort::SortNoMemory);
  EXPECT_FALSE(g_inputCalled);
  EXPECT_FALSE(g_outputCalled);
}

TEST_F(SortTest, NoItemsCallsOutputThatEndsAtOnce) {
  EXPECT_EQ(Run(15, {}), sort::SortOk);
  EXPECT_TRUE(g_outputCalled);
  EXPECT_TRUE(g_endedAtOnce);
  EXPECT_TRUE(g_out.empty());
}

TEST_F(SortTest, PickerSizedListSortsInMemory) {
  // 255 file names of 15 bytes, compared as whole byte strings.
  auto names = MakeItems(255, 15, 40, 7);
  EXPECT_EQ(Run(15, names, BytesLess), sort::SortOk);
  EXPECT_FALSE(g_workFileSeen);
  auto expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(g_out, expected);
}

TEST_F(SortTest, ItemCountLimit) {
  // 32767 items of 2 bytes fit in memory under the default budget.
  EXPECT_EQ(Run(2, MakeItems(32767, 2, 65536, 3)), sort::SortOk);
  ExpectSortedPermutation();

  g_out.clear();
  g_outputCalled = false;
  EXPECT_EQ(Run(2, MakeItems(32768, 2, 65536, 3)), sort::SortTooManyItems);
  EXPECT_FALSE(g_outputCalled);
}

// 20000 bytes free: 3 slots of 375 items of 15 bytes, 1125 in memory.
TEST_F(SortTest, ItemsBeyondTheSlotsGoThroughTheWorkFile) {
  for (int count : {5000, 20000}) {
    SCOPED_TRACE(count);
    SetFree(20000);
    g_out.clear();
    EXPECT_EQ(Run(15, MakeItems(count, 15, 300, unsigned(count))), sort::SortOk);
    EXPECT_TRUE(g_workFileSeen);
    ExpectSortedPermutation();
  }
}

TEST_F(SortTest, AlreadyOrderedAndReversedInputThroughTheWorkFile) {
  auto items = MakeItems(3000, 15, 65536, 9);
  std::sort(items.begin(), items.end());
  SetFree(20000);
  EXPECT_EQ(Run(15, items), sort::SortOk);
  ExpectSortedPermutation();
  std::reverse(items.begin(), items.end());
  g_out.clear();
  SetFree(20000);
  EXPECT_EQ(Run(15, items), sort::SortOk);
  ExpectSortedPermutation();
}

TEST_F(SortTest, TooManyItemsAfterTheWorkFileWasMadeStillRemovesIt) {
  SetFree(20000);
  EXPECT_EQ(Run(15, MakeItems(32768, 15, 300, 5)), sort::SortTooManyItems);
  EXPECT_FALSE(g_outputCalled);
}

// Items of 1000 bytes with 20000 free: 3 slots of 5120 bytes (40 chunks,
// 5 items); 819 pages end at chunk 32760, a 820th would pass chunk 32767.
TEST_F(SortTest, WorkFileBeyondItsChunkRangeIsAWriteError) {
  SetFree(20000);
  EXPECT_EQ(Run(1000, MakeItems(4095, 1000, 500, 11)), sort::SortOk);
  EXPECT_EQ(sort::CurrentPlan().Chunks, 40);
  ExpectSortedPermutation();

  g_out.clear();
  g_outputCalled = false;
  SetFree(20000);
  EXPECT_EQ(Run(1000, MakeItems(4096, 1000, 500, 11)), sort::SortWriteFailed);
  EXPECT_FALSE(g_outputCalled);

  SetFree(20000);
  EXPECT_EQ(Run(1000, MakeItems(6000, 1000, 500, 11)), sort::SortWriteFailed);
}

// A work-file transfer that fails, or moves only part of a page, ends the
// sort with its code; the output is skipped or cut short, and the work file
// is removed all the same.
TEST_F(SortTest, WorkFileFaultsEndTheSortWithTheirCode) {
  using platform::FileOp;
  struct {
    const char* what;
    FileOp op;
    uint32_t nth;
    platform::DosError error;
    uint32_t limit;
    uint16_t result;
  } const cases[] = {
      {"first write during input", FileOp::Write, 1, platform::AccessDenied, 0, sort::SortWriteFailed},
      {"later write during input", FileOp::Write, 6, platform::AccessDenied, 0, sort::SortWriteFailed},
      {"short write", FileOp::Write, 6, platform::DosOk, 100, sort::SortWriteFailed},
      {"seek", FileOp::Seek, 3, platform::AccessDenied, 0, sort::SortWriteFailed},
      {"read while sorting", FileOp::Read, 1, platform::AccessDenied, 0, sort::SortReadFailed},
      {"short read while sorting", FileOp::Read, 4, platform::DosOk, 5000, sort::SortReadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ClearFileFaults();
    platform::SetFileFault(c.op, c.nth, c.error, c.limit);
    g_outputCalled = false;
    SetFree(20000);
    EXPECT_EQ(Run(15, MakeItems(5000, 15, 300, 8)), c.result);
    EXPECT_FALSE(g_outputCalled);
  }
}

TEST_F(SortTest, WorkFileFaultDuringOutputEndsIt) {
  g_size = 15;
  g_in = MakeItems(5000, 15, 300, 8);
  SetFree(20000);
  EXPECT_EQ(sort::SortItems(15, Input, KeyLess, FaultyOutput, nullptr), sort::SortReadFailed);
  EXPECT_TRUE(g_outputCalled);
  EXPECT_LT(g_out.size(), g_in.size());
  EXPECT_TRUE(sort::SortEnded());
  EXPECT_FALSE(fs::exists(fs::symlink_status(Dir.Path() / sort::WorkFileName)));
}

TEST_F(SortTest, WorkFileThatCannotBeCreatedMattersOnlyWhenItemsOverflow) {
  // An entry of the work file's name that cannot be removed or replaced.
  fs::create_directory(Dir.Path() / sort::WorkFileName);
  SetFree(20000);
  EXPECT_EQ(Run(15, MakeItems(1125, 15, 300, 2)), sort::SortOk);
  ExpectSortedPermutation();

  g_in = MakeItems(1126, 15, 300, 2);
  g_outputCalled = false;
  SetFree(20000);
  EXPECT_EQ(sort::SortItems(15, Input, KeyLess, Output, nullptr), sort::SortCreateFailed);
  EXPECT_FALSE(g_outputCalled);
  EXPECT_TRUE(fs::is_directory(Dir.Path() / sort::WorkFileName));
}

// A removed current directory holds no new file; the file services still
// resolve a relative name there from the root, so this stays off until they
// refuse it.
TEST_F(SortTest, RemovedCurrentDirectoryGivesCreateError) {
  fs::path gone = Dir.Path() / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  SetFree(20000);
  g_size = 15;
  g_in = MakeItems(1125, 15, 300, 4);
  EXPECT_EQ(sort::SortItems(15, Input, KeyLess, Output, nullptr), sort::SortOk);
  g_in = MakeItems(1126, 15, 300, 4);
  g_outputCalled = false;
  SetFree(20000);
  EXPECT_EQ(sort::SortItems(15, Input, KeyLess, Output, nullptr), sort::SortCreateFailed);
  EXPECT_FALSE(g_outputCalled);
}

// Nothing is ever written through a link at the work file's name. A link to
// an ordinary file is removed and the sort runs; one that the file services
// will not remove (to a read-only file, or dangling) may leave the sort
// without a work file, but its target stays as it was.
TEST_F(SortTest, LinkPlantedAtTheWorkFileNameIsNotFollowed) {
  fs::path victim = Dir.Path() / "victim.dat";
  fs::path locked = Dir.Path() / "locked.dat";
  fs::path dangling = Dir.Path() / "never-made";
  fs::path work = Dir.Path() / sort::WorkFileName;
  support::WriteFile(victim.string(), "precious");
  support::WriteFile(locked.string(), "fixed");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  g_size = 15;
  for (const fs::path& target : {victim, locked, dangling}) {
    SCOPED_TRACE(target.string());
    fs::create_symlink(target, work);
    g_in = MakeItems(3000, 15, 300, 6);
    g_out.clear();
    SetFree(20000);
    uint16_t result = sort::SortItems(15, Input, KeyLess, Output, nullptr);
    if (target == victim) {
      EXPECT_EQ(result, sort::SortOk);
    }
    if (result == sort::SortOk) {
      EXPECT_TRUE(g_workFileSeen);
      ExpectSortedPermutation();
      EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    } else {
      EXPECT_EQ(result, sort::SortCreateFailed);
      EXPECT_TRUE(fs::is_symlink(work));
      fs::remove(work);
    }
  }
  EXPECT_EQ(support::ReadFile(victim.string()), "precious");
  EXPECT_EQ(support::ReadFile(locked.string()), "fixed");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
}

}  // namespace
