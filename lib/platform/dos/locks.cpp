// Locks on files in use, between programs.
//
// The host lock is an open-file-description lock (F_OFD_SETLK) over the
// whole file. Classic fcntl record locks belong to the process and vanish
// when any descriptor of the file is closed, so kivoPACK closing its reading
// handle would drop the lock its writing handle still needs; flock locks
// belong to a descriptor's open file, so two handles of one program would
// shut each other out, and turning a shared flock into an exclusive one
// drops the shared lock first, so a refused upgrade would leave the file
// unguarded. An open-file-description lock has none of these faults: it
// changes mode in one step (a refusal keeps the old lock), it lasts as long
// as the descriptor it was taken on, and it also holds on network file
// systems. The process takes it on a descriptor of its own, one per file
// (by device and inode), shared by every handle the program has open there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/files.h"
#include "platform/dos/names.h"
#include "platform/dos/runtime.h"

namespace platform {
namespace {

struct LockEntry {
  bool used = false;
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;  // the descriptor whose open file holds the lock
  uint32_t shared = 0;
  uint32_t exclusive = 0;
  LockMode held = LockMode::None;
};

// DOS itself gave a program only 20 handles; this is ample.
constexpr int kLockSlots = 32;
LockEntry g_locks[kLockSlots];

LockMode Strongest(const LockEntry& e) {
  if (e.exclusive > 0) return LockMode::Exclusive;
  if (e.shared > 0) return LockMode::Shared;
  return LockMode::None;
}

void Count(LockEntry& e, LockMode mode, int delta) {
  if (mode == LockMode::Shared) e.shared += static_cast<uint32_t>(delta);
  if (mode == LockMode::Exclusive) e.exclusive += static_cast<uint32_t>(delta);
}

DosError SetHostLock(int fd, LockMode mode) {
  struct flock fl = {};
  fl.l_type = mode == LockMode::Exclusive ? F_WRLCK : mode == LockMode::Shared ? F_RDLCK : F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end, wherever the end gets to
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return kSharingViolation;
    if (errno == EBADF) return kAccessDenied;  // exclusive on a handle not open for writing
    // ENOLCK, EOPNOTSUPP, EINVAL: a file system (or kernel) that keeps no
    // such locks; the tables there are used as they always were, unguarded.
    return kDosOk;
  }
  return kDosOk;
}

void FreeEntry(LockEntry& e) {
  if (e.held != LockMode::None) SetHostLock(e.fd, LockMode::None);
  // Released before the close so that a child between fork and exec,
  // which shares the descriptor for a moment, cannot keep it.
  ::close(e.fd);
  e = LockEntry{};
}

}  // namespace

DosError DosLockFile(DosFile& file, LockMode mode) {
  if (mode == LockMode::None) return DosUnlockFile(file);
  if (file.lockMode == mode) return kDosOk;
  if (file.nullDevice) {
    file.lockMode = mode;
    return kDosOk;
  }
  int slot = file.lockSlot;
  if (slot < 0) {
    if (file.fd < 0) return kInvalidHandle;
    struct stat st;
    if (::fstat(file.fd, &st) != 0) return kInvalidHandle;
    int free = -1;
    for (int k = 0; k < kLockSlots && slot < 0; ++k) {
      if (g_locks[k].used && g_locks[k].dev == st.st_dev && g_locks[k].ino == st.st_ino) slot = k;
      if (!g_locks[k].used && free < 0) free = k;
    }
    if (slot < 0) {
      if (free < 0) return kTooManyOpenFiles;
      int fd = ::fcntl(file.fd, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) return kTooManyOpenFiles;
      g_locks[free] = LockEntry{true, st.st_dev, st.st_ino, fd, 0, 0, LockMode::None};
      slot = free;
    }
  }
  LockEntry& e = g_locks[slot];
  Count(e, file.lockMode, -1);
  Count(e, mode, +1);
  const LockMode want = Strongest(e);
  if (want != e.held) {
    DosError r = detail::GateFault(FileOp::Lock);
    if (r == kDosOk) r = SetHostLock(e.fd, want);
    if (r != kDosOk) {
      Count(e, mode, -1);
      Count(e, file.lockMode, +1);
      if (Strongest(e) == LockMode::None) FreeEntry(e);
      return r;
    }
    e.held = want;
  }
  file.lockSlot = slot;
  file.lockMode = mode;
  return kDosOk;
}

DosError DosUnlockFile(DosFile& file) {
  const int slot = file.lockSlot;
  const LockMode had = file.lockMode;
  file.lockSlot = -1;
  file.lockMode = LockMode::None;
  if (slot < 0) return kDosOk;
  LockEntry& e = g_locks[slot];
  Count(e, had, -1);
  const LockMode want = Strongest(e);
  if (want == LockMode::None) {
    FreeEntry(e);
  } else if (want != e.held && SetHostLock(e.fd, want) == kDosOk) {
    // The last writer is done while a reader of this program stays.
    e.held = want;
  }
  return kDosOk;
}

void CheckedLock(DosFile& file, LockMode mode) {
  if (DosError e = DosLockFile(file, mode)) {
    std::string where = "lock ";
    where += file.name;
    RunError(e, where);
  }
}

}  // namespace platform
