// Another program with a table in use: opens the file, locks it shared or
// exclusive, prints the DOS result and keeps the lock until its standard
// input ends.
#include <cstdio>
#include <cstring>

#include "platform/dos/files.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const platform::LockMode mode =
      std::strcmp(argv[2], "exclusive") == 0 ? platform::LockMode::Exclusive : platform::LockMode::Shared;
  platform::DosFile file;
  platform::DosError e = platform::DosOpen(file, argv[1], platform::FileAccess::ReadWrite);
  if (e == platform::DosOk) e = platform::DosLockFile(file, mode);
  std::printf("%u\n", unsigned{e});
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  if (file.IsOpen()) platform::DosClose(file);
  return 0;
}
