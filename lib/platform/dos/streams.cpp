#include "platform/dos/streams.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {
namespace {

bool g_stdoutTaken = false;

}  // namespace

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

}  // namespace platform::detail
