/*
 * Ties the fuzz targets to the run time and keeps their files. A constant initialised before main
 * installs two hooks: one turns a process end into a thrown Ended, the other hands keys to OnKey.
 * The scratch directory is made on first request, and the file helpers build on its paths. Fail
 * aborts instead of throwing, so a target that catches Ended cannot swallow a broken invariant.
 */
#include "harness.h"

#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/runtime.h"
#include "screen/idle.h"

namespace fuzzing {

void (*OnKey)(uint16_t key) = nullptr;

namespace {

// The targets run the real code up to the point where the process would end,
// and take the run back there.
[[noreturn]] void ThrowEnded(int code, bool runError, std::string_view where) {
  throw Ended{code, runError, std::string(where)};
}

void NotifyKey(uint16_t key) {
  // The hook stays installed, so a target can set or clear OnKey at any time; null drops the key.
  if (OnKey != nullptr) OnKey(key);
}

// Before the fuzzer's (or the replay's) main: every target has both hooks
// from its first input on.
[[maybe_unused]] const bool g_hooked = [] {
  platform::SetProcessEndHook(ThrowEnded);
  screen::KeyNotifyHook = NotifyKey;
  return true;
}();

std::string g_scratch;
void RemoveScratch() {
  std::error_code ec;
  if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ec);
}
}  // namespace

const std::string& ScratchDir() {
  if (g_scratch.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivo-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    g_scratch = pattern;
    // Registered after g_scratch was constructed, so the removal runs before that string is
    // destroyed.
    std::atexit(RemoveScratch);
  }
  return g_scratch;
}

std::string ScratchPath(std::string_view name) { return ScratchDir() + "/" + std::string(name); }

void WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write the scratch file");
}

std::string ReadWholeFile(const std::string& path) {
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void SetCommandLine(int argc, char** argv) {
  static const int Signals[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,
                                SIGFPE, SIGILL,  SIGABRT, SIGPIPE, SIGALRM};
  struct sigaction saved[sizeof Signals / sizeof Signals[0]];
  // With a null new action sigaction only reads the handler, which must happen before InitRuntime.
  for (std::size_t i = 0; i < std::size(Signals); ++i) sigaction(Signals[i], nullptr, &saved[i]);
  platform::InitRuntime(argc, argv);
  for (std::size_t i = 0; i < std::size(Signals); ++i) sigaction(Signals[i], &saved[i], nullptr);
}

void Fail(const char* what) {
  std::fprintf(stderr, "invariant failed: %s\n", what);
  std::abort();
}

}  // namespace fuzzing
