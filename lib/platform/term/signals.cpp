// Suspend, resume and resize: the handlers only restore or re-apply the
// modes and leave flags; the view acts on the flags at its next frame.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/term/term_internal.h"

namespace platform {
namespace {

// std::atomic, not volatile sig_atomic_t: the refresher thread reads them.
static_assert(std::atomic<int>::is_always_lock_free, "flags are set in signal handlers");
std::atomic<int> g_resized{0};
std::atomic<int> g_repaint{0};

void InstallHandler(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sigaction(sig, &sa, nullptr);
}

void OnStop(int) {
  int savedErrno = errno;
  RestoreTerminalNow();
  // Stop for real, with the default action, and pick up here on SIGCONT.
  InstallHandler(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  InstallHandler(SIGTSTP, OnStop);
  ReapplyRawMode();
  g_repaint.store(1);
  WakeRefresher();
  errno = savedErrno;
}

// Also after SIGSTOP, which no handler sees: the shell may have reset the
// terminal meanwhile.
void OnContinue(int) {
  int savedErrno = errno;
  ReapplyRawMode();
  g_repaint.store(1);
  WakeRefresher();
  errno = savedErrno;
}

void OnResize(int) {
  int savedErrno = errno;
  g_resized.store(1);
  WakeRefresher();
  errno = savedErrno;
}

}  // namespace

void InstallSuspendHandlers() {
  // A shell without job control (or nohup) ignores the stop signal for us;
  // keep it that way.
  struct sigaction old;
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  InstallHandler(SIGTSTP, OnStop);
  InstallHandler(SIGCONT, OnContinue);
}

void InstallResizeHandler() { InstallHandler(SIGWINCH, OnResize); }

void RemoveTerminalHandlers(bool resize) {
  struct sigaction old;
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == OnStop) {
    InstallHandler(SIGTSTP, SIG_DFL);
    InstallHandler(SIGCONT, SIG_DFL);
  }
  if (resize) InstallHandler(SIGWINCH, SIG_DFL);
}

bool TakeResized() { return g_resized.exchange(0) != 0; }
bool TakeRepaint() { return g_repaint.exchange(0) != 0; }

}  // namespace platform
