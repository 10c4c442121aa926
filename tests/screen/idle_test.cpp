/*
 * Checks that the idle hook runs and reports true only while a procedure is installed, and that
 * InitIdleHook empties it again.
 */
#include <gtest/gtest.h>

#include "screen/idle.h"

namespace {

int g_calls = 0;
void CountCall() { ++g_calls; }

TEST(IdleHook, CallsTheInstalledProcedureUntilEmptied) {
  screen::InitIdleHook();
  EXPECT_FALSE(screen::CallIdleHook());  // empty: nothing to do, the key reader may block
  screen::IdleHook = CountCall;
  EXPECT_TRUE(screen::CallIdleHook());
  EXPECT_TRUE(screen::CallIdleHook());
  // A key notice alone does not run the hook.
  screen::KeyNotify(1059);
  EXPECT_EQ(g_calls, 2);
  screen::InitIdleHook();
  EXPECT_FALSE(screen::CallIdleHook());
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(screen::IdleHook, nullptr);
}

}  // namespace
