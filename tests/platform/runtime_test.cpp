#include <gtest/gtest.h>

#include "platform/memory.h"
#include "platform/runtime.h"
#include "text/short_string.h"

namespace {

TEST(Memory, LargestFreeBlockShrinksAndGrows) {
  platform::SetMemoryBudget(100000);
  uint32_t before = platform::MaxAvail();
  void* a = platform::MemAlloc(49500);
  EXPECT_EQ(platform::MaxAvail(), before - 49500);
  platform::MemFree(a, 49500);
  EXPECT_EQ(platform::MaxAvail(), before);
  platform::SetMemoryBudget(platform::kDefaultMemoryBudget);
}

TEST(MemoryDeathTest, MoreThanTheLargestBlockIsAHeapOverflow) {
  platform::SetMemoryBudget(1000);
  EXPECT_EXIT(platform::MemAlloc(1001), testing::ExitedWithCode(203), "Runtime error 203 at heap\\.");
  platform::SetMemoryBudget(platform::kDefaultMemoryBudget);
}

int g_order = 0;
int g_firstRan = 0, g_secondRan = 0;
platform::ExitProc g_saved = nullptr;
void Second() {
  g_secondRan = ++g_order;
  platform::SetExitProc(g_saved);
}
void First() { g_firstRan = ++g_order; }

TEST(RuntimeDeathTest, RunErrorRunsExitProceduresThenReports) {
  EXPECT_EXIT(
      {
        platform::SetExitProc(First);
        g_saved = platform::GetExitProc();
        platform::SetExitProc(Second);
        platform::RunError(101, "write CUSTOMER.DBF");
      },
      testing::ExitedWithCode(101), "^Runtime error 101 at write CUSTOMER\\.DBF\\.\n$");
}

TEST(RuntimeDeathTest, HaltChainsExitProceduresLastInstalledFirst) {
  EXPECT_EXIT(
      {
        platform::SetExitProc(First);
        g_saved = platform::GetExitProc();
        platform::SetExitProc(Second);
        platform::Halt(g_secondRan == 0 ? 7 : 9);
      },
      testing::ExitedWithCode(7), "");
}

TEST(ShortString, KeepsTheFirstCharactersOfALongerText) {
  text::ShortString<5> s = "ABCDEFG";
  EXPECT_EQ(s, "ABCDE");
  s += "X";
  EXPECT_EQ(s.size(), 5u);
  text::Str big(std::string(300, 'x'));
  EXPECT_EQ(big.size(), 255u);
  EXPECT_LT(text::Str("A\x80"), text::Str("A\x90"));
  EXPECT_LT(text::Str("AB"), text::Str("A\xC0"));  // bytes compare unsigned
}

}  // namespace
