// Shared set-up of the entry-form tests: a fresh colour machine, an empty
// key queue, default form settings, and screen cells read back as text.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "forms/checks.h"
#include "forms/form.h"
#include "forms/keys.h"
#include "platform/bios.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/video.h"
#include "screen/idle.h"
#include "screen/video.h"
#include "support/screen_harness.h"

namespace formstest {

inline uint32_t CellOffset(int row, int col) { return static_cast<uint32_t>(((row - 1) * 80 + (col - 1)) * 2); }
inline std::string ScreenText(int row, int col, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>(platform::VideoPeek(CellOffset(row, col + i)));
  return s;
}
inline uint8_t AttrAt(int row, int col) { return platform::VideoPeek(CellOffset(row, col) + 1); }
inline uint16_t CursorShape() { return platform::BiosPeekWord(platform::kBiosCursorShape); }
inline bool CursorHidden() { return (CursorShape() & 0x2000) != 0; }
inline int CursorRowNow() { return platform::BiosPeek(platform::kBiosCursorPos + 1) + 1; }
inline int CursorColNow() { return platform::BiosPeek(platform::kBiosCursorPos) + 1; }

inline void QueueKeys(std::initializer_list<uint16_t> keys) {
  for (uint16_t k : keys) platform::QueueKeyCode(k);
}
inline void QueueText(std::string_view text) {
  for (char c : text) platform::QueueKeyCode(static_cast<uint8_t>(c));
}

// The tones heard since the log was cleared, oldest first: 'F' for the
// falling error tone (from 750 Hz), 'R' for the rising one (from 440 Hz).
inline std::string Tones() {
  std::string tones;
  int first = 0;
  for (const auto& e : platform::SpeakerLog()) {
    if (e.kind == platform::SpeakerEvent::kSound && first == 0) first = e.value;
    if (e.kind == platform::SpeakerEvent::kNoSound && first != 0) {
      tones += first == 750 ? 'F' : first == 440 ? 'R' : '?';
      first = 0;
    }
  }
  return tones;
}

// A test that waits for a key it did not queue has gone wrong: it is told
// so, and F1 (an exit key of every form here) is fed to end the wait.
inline void OutOfKeys() {
  static int calls = 0;
  ADD_FAILURE() << "waited for a key that was never queued";
  if (++calls > 100) std::abort();
  platform::QueueKeyCode(forms::KeyF1);
}

// The keyboard tells "no key yet" from "no more keys" only while it reads an
// input that stays open: an empty pipe on standard input is one, and the
// idle hook then gets its turn whenever the queue is empty.
inline void OpenQuietInput() {
  static bool open = false;
  if (!open) {
    int fds[2];
    open = pipe(fds) == 0 && dup2(fds[0], STDIN_FILENO) >= 0;
  }
  platform::StartKeyInput(false);
}

class FormsTest : public testing::Test {
 protected:
  void SetUp() override {
    support::InitScreen();
    OpenQuietInput();
    screen::IdleHook = OutOfKeys;
    forms::FormSettings = {};
    forms::DefaultExt = "";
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
