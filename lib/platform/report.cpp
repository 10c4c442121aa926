#include "platform/report.h"

#include <unistd.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
#include "platform/terminal.h"

namespace platform {
std::string ProgramName() {
  std::string name = ParamStr(0);
  const std::size_t cut = name.rfind('/');
  if (cut != std::string::npos) name.erase(0, cut + 1);
  return name;
}

bool ScreenOnTerminal() {
  if (QuietRun()) return false;
  if (ScreenStarted()) return TerminalAttached();
  if (ConsoleOnScreen()) return true;
  return isatty(STDOUT_FILENO) == 1;
}

void ReportToCaller(std::string_view message) {
  if (ScreenOnTerminal()) return;
  std::string line = ProgramName();
  line += ": ";
  for (char c : message) AppendUtf8(line, static_cast<uint8_t>(c));
  line += '\n';
  // After what the program wrote to standard output so far, in order.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
