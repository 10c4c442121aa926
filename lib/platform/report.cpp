#include "platform/report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
#include "platform/streams.h"
#include "platform/terminal.h"

namespace platform {
namespace {

bool g_stdoutTaken = false;

}  // namespace

std::string ProgramName() {
  std::string name = ParamStr(0);
  const std::size_t cut = name.rfind('/');
  if (cut != std::string::npos) name.erase(0, cut + 1);
  return name;
}

bool ScreenOnTerminal() {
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

namespace detail {

void NoteWritableFile(int fd) {
  if (g_stdoutTaken) return;
  struct stat file, out;
  if (fstat(fd, &file) != 0 || fstat(STDOUT_FILENO, &out) != 0) return;
  // A terminal or /dev/null as standard output carries no data to keep
  // apart; a pipe or a file does.
  if (!S_ISFIFO(out.st_mode) && !S_ISREG(out.st_mode) && !S_ISSOCK(out.st_mode)) return;
  g_stdoutTaken = file.st_dev == out.st_dev && file.st_ino == out.st_ino;
}

bool StandardOutputTakenByData() { return g_stdoutTaken; }

}  // namespace detail
}  // namespace platform
