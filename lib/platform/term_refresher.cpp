// The refresher: like the PC's display hardware, which read screen memory on
// its own, a thread shows what the program drew about every 30 ms, also
// while the program works without asking for keys.
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/term_internal.h"

namespace platform {
namespace {

constexpr auto kRefreshPeriod = std::chrono::milliseconds(30);

std::thread g_refresher;
std::mutex g_wakeMutex;
std::condition_variable g_wake;
bool g_stopRefresher = false;  // under g_wakeMutex

// The first change after a quiet spell is sent one period later, not at
// once: a key's answer is usually drawn in well under that time, and the
// wait for the next key sends it whole, in one frame instead of two.
void RefresherLoop() {
  bool drawing = false;
  std::unique_lock<std::mutex> lock(g_wakeMutex);
  while (!g_stopRefresher) {
    g_wake.wait_for(lock, kRefreshPeriod);
    if (g_stopRefresher) break;
    lock.unlock();
    drawing = drawing ? ViewRender(false) : ViewHasNews();
    lock.lock();
  }
}

}  // namespace

void StartRefresher() {
  // Signals go to the program's thread, never to the refresher.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  g_refresher = std::thread(RefresherLoop);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void StopRefresher() {
  if (!g_refresher.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    g_stopRefresher = true;
  }
  g_wake.notify_all();
  g_refresher.join();
}

}  // namespace platform
