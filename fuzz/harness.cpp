#include "harness.h"

#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime.h"

namespace fuzzing {

void (*OnKey)(uint16_t key) = nullptr;

namespace {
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
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void SetCommandLine(int argc, char** argv) {
  static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,
                                 SIGFPE, SIGILL,  SIGABRT, SIGPIPE, SIGALRM};
  struct sigaction saved[sizeof kSignals / sizeof kSignals[0]];
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &saved[i]);
  platform::InitRuntime(argc, argv);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved[i], nullptr);
}

void Fail(const char* what) {
  std::fprintf(stderr, "invariant failed: %s\n", what);
  std::abort();
}

}  // namespace fuzzing

// The linker sends the library's calls of these here (--wrap): the fuzz
// targets run the real code up to the point where the process would end.
extern "C" {
[[noreturn]] void __wrap__ZN8platform4HaltEi(int code) { throw fuzzing::Ended{code, false, {}}; }
[[noreturn]] void __wrap__ZN8platform8RunErrorEtSt17basic_string_viewIcSt11char_traitsIcEE(uint16_t code,
                                                                                           std::string_view where) {
  throw fuzzing::Ended{code, true, std::string(where)};
}
void __wrap__ZN6screen9KeyNotifyEt(uint16_t key) {
  if (fuzzing::OnKey != nullptr) fuzzing::OnKey(key);
}
}
