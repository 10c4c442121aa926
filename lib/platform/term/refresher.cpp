// The refresher: like the PC's display hardware, which read screen memory on
// its own, a thread shows the picture the program drew about every 30 ms, also
// while the program works without asking for keys. While nothing changes it
// sleeps: a program waiting in its form costs no processor time.
#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/term/term_internal.h"

namespace platform {
namespace {

constexpr auto RefreshPeriod = std::chrono::milliseconds(30);

std::thread g_refresher;
std::mutex g_stopMutex;
std::condition_variable g_stopWake;
bool g_stopRefresher = false;  // under g_stopMutex
// Posted by a change of the screen and by the signal handlers (sem_post is
// safe there); counts are drained, one post is as good as many.
sem_t g_news;
std::atomic<bool> g_newsReady{false};
const ScreenSource* g_source = nullptr;

void DrainNews() {
  while (sem_trywait(&g_news) == 0) {
  }
}

// True when told to stop while waiting out the period.
bool WaitOnePeriod() {
  std::unique_lock<std::mutex> lock(g_stopMutex);
  return g_stopWake.wait_for(lock, RefreshPeriod, [] { return g_stopRefresher; });
}

// The first change after a quiet spell is sent one period later, not at
// once: a key's answer is usually drawn in well under that time, and the
// wait for the next key sends it whole, in one frame instead of two. Every
// frame compares the whole screen, and a period that found the change flag
// set is followed by another one, so a change that reached memory after its
// flag was taken is still sent; a period with no news ends the spell.
void RefresherLoop() {
  for (;;) {
    while (sem_wait(&g_news) != 0 && errno == EINTR) {
    }
    do {
      if (WaitOnePeriod()) return;
      DrainNews();
    } while (ViewCompareAndRender());
  }
}

}  // namespace

void StartRefresher(const ScreenSource& source) {
  sem_init(&g_news, 0, 0);
  g_newsReady.store(true);
  g_source = &source;
  g_source->NotifyChanges(WakeRefresher);
  // Signals go to the program's thread, never to the refresher.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  g_refresher = std::thread(RefresherLoop);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void StopRefresher() {
  if (!g_refresher.joinable()) return;
  g_source->NotifyChanges(nullptr);
  {
    std::lock_guard<std::mutex> lock(g_stopMutex);
    g_stopRefresher = true;
  }
  g_stopWake.notify_all();
  sem_post(&g_news);
  g_refresher.join();
}

void WakeRefresher() {
  if (g_newsReady.load()) sem_post(&g_news);
}

}  // namespace platform
