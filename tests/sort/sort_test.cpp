#include "sort/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/memory.h"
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

bool KeyLess(const void* a, const void* b) { return std::memcmp(a, b, 2) < 0; }
bool BytesLess(const void* a, const void* b) { return std::memcmp(a, b, std::size_t(g_size)) < 0; }

void Input() {
  g_inputCalled = true;
  for (const auto& item : g_in) sort::SortRelease(item.data());
}

void Output() {
  g_outputCalled = true;
  g_workFileSeen = fs::exists(fs::symlink_status(sort::kWorkFileName));
  g_endedAtOnce = sort::SortEnded();
  std::string buffer(std::size_t(g_size), '\0');
  while (!sort::SortEnded()) {
    sort::SortReturn(buffer.data());
    g_out.push_back(buffer);
  }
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
    saved_ = fs::current_path();
    fs::current_path(dir_.path());
    g_in.clear();
    g_out.clear();
    g_inputCalled = g_outputCalled = g_workFileSeen = g_endedAtOnce = false;
  }
  void TearDown() override {
    fs::current_path(saved_);
    platform::SetMemoryBudget(platform::kDefaultMemoryBudget);
  }
  static void SetFree(uint32_t bytes) {
    platform::SetMemoryBudget(platform::MemoryBudget() - platform::MaxAvail() + bytes);
  }
  uint16_t Run(int size, std::vector<std::string> items, sort::LessFunc less = KeyLess) {
    g_size = size;
    g_in = std::move(items);
    uint32_t before = platform::MaxAvail();
    uint16_t result = sort::SortItems(int16_t(size), Input, less, Output);
    EXPECT_EQ(platform::MaxAvail(), before) << "memory not given back";
    // (A directory of that name is one that a test planted.)
    auto left = fs::symlink_status(dir_.path() / sort::kWorkFileName).type();
    EXPECT_TRUE(left == fs::file_type::not_found || left == fs::file_type::directory) << "work file left behind";
    return result;
  }
  // The output is ordered by key and is a permutation of the input.
  void ExpectSortedPermutation() {
    ASSERT_EQ(g_out.size(), g_in.size());
    for (std::size_t n = 1; n < g_out.size(); ++n)
      ASSERT_FALSE(KeyLess(g_out[n].data(), g_out[n - 1].data())) << "out of order at " << n;
    auto a = g_in, b = g_out;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_TRUE(a == b) << "items lost or changed";
  }

  support::TempDir dir_;
  fs::path saved_;
};

struct PlanCase {
  uint32_t free;
  int16_t itemSize;
  int slots;
  uint16_t pageSize;
  uint16_t itemsPerPage;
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
    sort::SortPlan p = sort::PlanSort(c.free, c.itemSize);
    SCOPED_TRACE(testing::Message() << c.free << " free, items of " << c.itemSize);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.slots, c.slots);
    EXPECT_EQ(p.pageSize, c.pageSize);
    EXPECT_EQ(p.itemsPerPage, c.itemsPerPage);
  }
  EXPECT_FALSE(sort::PlanSort(2000 + 30 + 127 * 3, 15).ok);  // less than a chunk per slot
  EXPECT_FALSE(sort::PlanSort(1000, 15).ok);                  // below the reserve
  EXPECT_FALSE(sort::PlanSort(20000, 6000).ok);               // an item larger than a page
}

TEST_F(SortTest, RunsOnThePlanOfTheFreeMemory) {
  SetFree(300000);
  EXPECT_EQ(Run(15, MakeItems(10, 15, 5, 1)), sort::SortOk);
  EXPECT_EQ(sort::CurrentPlan().slots, 5);
  EXPECT_EQ(sort::CurrentPlan().pageSize, 59392);
  EXPECT_EQ(sort::CurrentPlan().itemsPerPage, 3959);
  ExpectSortedPermutation();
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
  struct {
    int count;
    bool workFile;
  } const cases[] = {{1125, false}, {1126, true}, {5000, true}, {20000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    SetFree(20000);
    g_out.clear();
    EXPECT_EQ(Run(15, MakeItems(c.count, 15, 300, unsigned(c.count))), sort::SortOk);
    EXPECT_EQ(g_workFileSeen, c.workFile);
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
  EXPECT_EQ(sort::CurrentPlan().chunks, 40);
  ExpectSortedPermutation();

  g_out.clear();
  g_outputCalled = false;
  SetFree(20000);
  EXPECT_EQ(Run(1000, MakeItems(4096, 1000, 500, 11)), sort::SortWriteFailed);
  EXPECT_FALSE(g_outputCalled);

  SetFree(20000);
  EXPECT_EQ(Run(1000, MakeItems(6000, 1000, 500, 11)), sort::SortWriteFailed);
}

TEST_F(SortTest, WorkFileThatCannotBeCreatedMattersOnlyWhenItemsOverflow) {
  // An entry of the work file's name that cannot be removed or replaced.
  fs::create_directory(dir_.path() / sort::kWorkFileName);
  SetFree(20000);
  EXPECT_EQ(Run(15, MakeItems(1125, 15, 300, 2)), sort::SortOk);
  ExpectSortedPermutation();

  g_in = MakeItems(1126, 15, 300, 2);
  g_outputCalled = false;
  SetFree(20000);
  EXPECT_EQ(sort::SortItems(15, Input, KeyLess, Output), sort::SortCreateFailed);
  EXPECT_FALSE(g_outputCalled);
  EXPECT_TRUE(fs::is_directory(dir_.path() / sort::kWorkFileName));
}

TEST_F(SortTest, RemovedCurrentDirectoryGivesCreateError) {
  fs::path gone = dir_.path() / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  SetFree(20000);
  g_size = 15;
  g_in = MakeItems(1125, 15, 300, 4);
  EXPECT_EQ(sort::SortItems(15, Input, KeyLess, Output), sort::SortOk);
  g_in = MakeItems(1126, 15, 300, 4);
  g_outputCalled = false;
  SetFree(20000);
  EXPECT_EQ(sort::SortItems(15, Input, KeyLess, Output), sort::SortCreateFailed);
  EXPECT_FALSE(g_outputCalled);
}

TEST_F(SortTest, LinkPlantedAtTheWorkFileNameIsNotFollowed) {
  fs::path victim = dir_.path() / "victim.dat";
  support::WriteFile(victim.string(), "precious");
  fs::path dangling = dir_.path() / "never-made";
  for (const fs::path& target : {victim, dangling}) {
    SCOPED_TRACE(target.string());
    fs::create_symlink(target, dir_.path() / sort::kWorkFileName);
    SetFree(20000);
    g_out.clear();
    EXPECT_EQ(Run(15, MakeItems(3000, 15, 300, 6)), sort::SortOk);
    EXPECT_TRUE(g_workFileSeen);
    ExpectSortedPermutation();
  }
  EXPECT_EQ(support::ReadFile(victim.string()), "precious");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
}

}  // namespace
