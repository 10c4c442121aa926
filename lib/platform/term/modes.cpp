// The terminal's modes: raw input while the program runs, and the restore on
// every way out, the signal paths included (only write() and tcsetattr()
// there).
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/term/term_internal.h"

namespace platform {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "read in signal handlers");

// Written once before any handler or thread can read them.
termios g_savedModes;
termios g_rawModes;
std::atomic<bool> g_rawApplied{false};

// Worked out before a signal can need them, and again when the terminal is
// resized. Two buffers: a handler that comes while the bytes change writes
// the ones before, whole.
struct RestoreBytes {
  char Bytes[96];
  std::atomic<std::size_t> Length{0};
};
RestoreBytes g_restore[2];
std::atomic<int> g_restoreShown{0};

// With the interrupt key on and handlers installed without SA_RESTART, a
// signal while output drains fails the call before the modes change; try
// again, or the shell is left raw. Only tcsetattr() and errno: safe in a
// handler.
bool SetModes(int when, const termios& modes) {
  int result;
  while ((result = tcsetattr(STDIN_FILENO, when, &modes)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

}  // namespace

void EnterRawMode() {
  if (tcgetattr(STDIN_FILENO, &g_savedModes) != 0) return;
  g_rawModes = g_savedModes;
  cfmakeraw(&g_rawModes);
  // Output processing stays on: a message written to the terminal while
  // the program runs must not come out as a staircase.
  g_rawModes.c_oflag = g_savedModes.c_oflag;
  // The interrupt, quit and suspend keys stay the terminal's own, as in
  // every full-screen program a Unix user knows: the driver turns them into
  // SIGINT, SIGQUIT and SIGTSTP at any moment, also while a batch run reads
  // no keys or waits on a pipe, and nothing has to read the input for them
  // (which would eat keys typed ahead for the shell). The characters are
  // the user's own settings (c_cc is as found); NOFLSH keeps the driver from
  // dropping a frame half sent.
  g_rawModes.c_lflag |= ISIG | NOFLSH;
  g_rawModes.c_cc[VMIN] = 1;
  g_rawModes.c_cc[VTIME] = 0;
  if (SetModes(TCSADRAIN, g_rawModes)) g_rawApplied.store(true);
}

void ReapplyRawMode() {
  if (g_rawApplied.load()) SetModes(TCSANOW, g_rawModes);
}

void RestoreTerminalNow() {
  int savedErrno = errno;
  const RestoreBytes& restore = g_restore[g_restoreShown.load()];
  if (std::size_t length = restore.Length.load(); length > 0) {
    ssize_t ignored = write(STDOUT_FILENO, restore.Bytes, length);
    (void)ignored;
  }
  if (g_rawApplied.load()) SetModes(TCSANOW, g_savedModes);
  errno = savedErrno;
}

void EmergencyRestore() {
  RestoreTerminalNow();
  g_rawApplied.store(false);
}

void LeaveRawMode() {
  if (g_rawApplied.exchange(false)) SetModes(TCSADRAIN, g_savedModes);
}

void SetRestoreBytes(std::string_view bytes) {
  RestoreBytes& next = g_restore[1 - g_restoreShown.load()];
  std::size_t length = std::min(bytes.size(), sizeof next.Bytes);
  next.Length.store(0);
  if (length > 0) std::memcpy(next.Bytes, bytes.data(), length);
  next.Length.store(length);
  g_restoreShown.store(1 - g_restoreShown.load());
}

}  // namespace platform
