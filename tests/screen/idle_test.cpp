#include <gtest/gtest.h>

#include "screen/idle.h"

namespace {

int g_calls = 0;
void CountCall() { ++g_calls; }

TEST(IdleHook, CallsTheInstalledProcedureUntilEmptied) {
  screen::InitIdleHook();
  screen::CallIdleHook();  // empty: returns at once
  screen::IdleHook = CountCall;
  screen::CallIdleHook();
  screen::CallIdleHook();
  screen::KeyNotify(1059);
  EXPECT_EQ(g_calls, 2);
  screen::InitIdleHook();
  screen::CallIdleHook();
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(screen::IdleHook, nullptr);
}

}  // namespace
