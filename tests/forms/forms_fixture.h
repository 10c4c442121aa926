// Shared set-up of the entry-form tests: a fresh colour machine, an empty
// key queue, default form settings; the screen and keys through the harness.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms/checks.h"
#include "forms/colours.h"
#include "forms/cursor.h"
#include "forms/form.h"
#include "forms/keys.h"
#include "forms/message_line.h"
#include "forms/session.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"
#include "screen/idle.h"
#include "screen/video.h"
#include "support/screen_harness.h"

namespace formstest {

// The default extension the file-name checks' fields are given.
inline text::ShortString<3> DefaultExt;

// A test that waits for a key it did not queue has gone wrong: it is told
// so, and F1 (an exit key of every form here) is fed to end the wait.
inline void OutOfKeys() {
  static int calls = 0;
  ADD_FAILURE() << "waited for a key that was never queued";
  if (++calls > 100) std::abort();
  platform::QueueKeyCode(forms::KeyF1);
}

class FormsTest : public testing::Test {
 protected:
  void SetUp() override {
    support::InitScreen();
    support::OpenQuietInput();
    screen::IdleHook = OutOfKeys;
    forms::FormSettings = {};
    DefaultExt = "";
    forms::ClearMessage();
    platform::RecordSpeaker(true);
    platform::ClearSpeakerLog();
  }
  void TearDown() override {
    forms::ClearMessage();
    screen::IdleHook = OutOfKeys;
    platform::ClearKeyQueue();
    platform::RecordSpeaker(false);
  }
};

}  // namespace formstest
