// First cut: batch mode only (nothing drawn during the run, the final screen
// printed as plain text at exit).
#include "platform/terminal.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace platform {
namespace {

void PrintFinalScreen() {
  int cols = BiosPeekWord(kBiosColumns);
  int rows = BiosPeek(kBiosRows) + 1;
  std::string out;
  for (int r = 0; r < rows; ++r) {
    std::string line;
    for (int c = 0; c < cols; ++c) AppendUtf8(line, VideoPeek(static_cast<uint32_t>((r * cols + c) * 2)));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  std::fflush(stdout);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void StartScreen() {
  InitMachine(GetEnv("NO_COLOR").empty() ? Machine::VgaColor : Machine::VgaMono);
  ConsoleUseScreen(true);
  AddShutdownHook(PrintFinalScreen);
}

bool TerminalAttached() { return false; }
void TerminalBell() {}
void TerminalRefresh() {}

}  // namespace platform
