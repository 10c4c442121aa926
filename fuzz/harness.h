// What every fuzz target shares: the ends of the process taken back as
// exceptions, so one process can run millions of inputs, and a scratch
// directory of its own.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

// Thrown where the program would have ended: Halt (RunError false) or the
// run-time error report (RunError true, code the error number).
struct Ended {
  int Code;
  bool RunError;
  std::string Where;
};

// Called with every key the forms read, before it is acted on; empty by
// default.
extern void (*OnKey)(uint16_t key);

// A directory made once per process removed at exit.
const std::string& ScratchDir();
std::string ScratchPath(std::string_view name);
void WriteWholeFile(const std::string& path, const void* data, std::size_t size);
std::string ReadWholeFile(const std::string& path);

// A failed invariant: prints what was wrong and aborts, so the fuzzer keeps
// the input.
[[noreturn]] void Fail(const char* what);
#define FUZZ_CHECK(cond)                               \
  do {                                                 \
    if (!(cond)) ::fuzzing::Fail(__FILE__ ": " #cond); \
  } while (0)

}  // namespace fuzzing

namespace fuzzing {
// Gives the run time this command line (InitRuntime) and puts the fuzzer's
// own signal handlers back afterwards.
void SetCommandLine(int argc, char** argv);
}  // namespace fuzzing
