// DOS file services on POSIX file descriptors. Every host call of a file
// handle goes through the gateway functions at the top, so that tests can
// count them and make any one of them fail (dos_fault.h).
#include "platform/dos/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/fault.h"
#include "platform/dos/files_internal.h"
#include "platform/dos/host_names.h"
#include "platform/dos/names.h"
#include "platform/dos/runtime.h"
#include "platform/dos/streams.h"

namespace platform {
namespace {

using detail::DecideError;
using detail::GateFault;
using detail::Intent;
using detail::Resolve;
using detail::Resolved;

// ---------------------------------------------------------------------------
// The gateway.

struct Fault {
  uint32_t Nth = 0;  // 0: disarmed
  DosError Error = DosOk;
  uint32_t Limit = 0;
};
constexpr int Ops = static_cast<int>(FileOp::Count_);
Fault g_faults[Ops];
uint32_t g_counts[Ops];
FileLogger g_logger = nullptr;

// The host path an open descriptor reaches (links followed); empty when the
// host cannot tell or the file has no name left.
std::string FdPath(int fd) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return {};
  std::string host(path, static_cast<std::size_t>(n));
  if (host.empty() || host[0] != '/' || host.ends_with(" (deleted)")) return {};
  return host;
}

std::string DirOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  return slash == 0 ? std::string("/") : host.substr(0, slash);
}

void Log(FileEvent e) {
  if (g_logger != nullptr) g_logger(e);
}

void LogFile(FileOp op, int fd, uint64_t offset = 0, const void* bytes = nullptr, uint32_t count = 0) {
  if (g_logger == nullptr) return;
  const std::string path = FdPath(fd);
  FileEvent e;
  e.Op = op;
  e.Path = path.c_str();
  e.Offset = offset;
  e.Bytes = bytes;
  e.Count = count;
  g_logger(e);
}

// Counts the call; true when an armed fault fires for it.
bool FaultFires(FileOp op, Fault& fired) {
  int k = static_cast<int>(op);
  ++g_counts[k];
  Fault& f = g_faults[k];
  if (f.Nth == 0) return false;
  if (--f.Nth != 0) return false;
  fired = f;
  return true;
}

struct HostResult {
  DosError Forced = DosOk;  // a fault's error, used as is
  int Err = 0;              // the host's errno, for DecideError
  bool Ok = true;
};

// A pipe, terminal or device may keep a read waiting for ever, and a write
// too when its reader stops taking what it is sent. The wait (for `events`)
// is made with the interrupts let through only inside ppoll, so one that asks
// the job to stop (InterruptPending) ends it however it falls: before the
// wait, or during it. False when the job is to stop.
bool WaitUntilReady(int fd, short events) {
  sigset_t stops, old;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &old);
  bool ready = true;
  for (;;) {
    if (InterruptPending()) {
      ready = false;
      break;
    }
    pollfd p{fd, events, 0};
    if (::ppoll(&p, 1, nullptr, &old) >= 0 || errno != EINTR) break;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ready;
}

// The program's standard output, taken over for writing as the shell opened
// it: a second handle on the same open file, so its offset and its append
// mode are the shell's.
HostResult GateDupStandardOutput(int& fd) {
  fd = -1;
  if (DosError e = GateFault(FileOp::Open)) return {e, 0, false};
  fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) return {};
  return {DosOk, errno, false};
}

HostResult GateOpen(const std::string& path, int flags, int& fd) {
  if (DosError e = GateFault(FileOp::Open)) {
    fd = -1;
    return {e, 0, false};
  }
  struct stat was;
  const bool existed = g_logger != nullptr && ::lstat(path.c_str(), &was) == 0;
  for (;;) {
    // Opening a pipe waits for its other end; an interrupt that stops the
    // job ends the wait and the run.
    if (InterruptPending()) EndInterrupted();
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EINTR) return {DosOk, errno, false};
  }
  struct stat st;
  if (g_logger != nullptr && (flags & (O_CREAT | O_TRUNC)) != 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const std::string host = FdPath(fd);
    FileEvent e;
    e.Op = FileOp::Open;
    e.Path = host.c_str();
    e.Created = !existed;
    e.Emptied = existed && (flags & O_TRUNC) != 0;
    if (e.Created || e.Emptied) g_logger(e);
  }
  return {};
}

// How much a regular file gathers in the page cache before its write-out is
// started: large enough that each start is one long run of the disk, small
// enough that the disk works while the program does.
constexpr uint32_t WriteBackStep = 4u << 20;

// Starts the write-out of what the file holds unwritten and returns at once;
// only the sync that follows waits. A hint: a host that refuses it loses
// nothing, the sync writes the data all the same.
void StartWriteBack(DosFile& file, uint32_t written) {
  file.UnsentBytes += written;
  if (file.UnsentBytes < WriteBackStep) return;
  file.UnsentBytes = 0;
  ::sync_file_range(file.Fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Reads or writes until `count` bytes moved, the file ends, or the host stops.
DosError GateTransfer(FileOp op, DosFile& file, void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  Fault f;
  if (FaultFires(op, f)) {
    if (f.Error != DosOk) return f.Error;
    if (f.Limit < count) count = f.Limit;
  }
  if (file.NullDevice) {
    done = op == FileOp::Write ? count : 0;
    return DosOk;
  }
  if (file.Fd < 0) return InvalidHandle;
  auto* p = static_cast<uint8_t*>(buffer);
  const bool logged = g_logger != nullptr && op == FileOp::Write && file.Regular;
  const off_t start = logged ? ::lseek(file.Fd, 0, SEEK_CUR) : 0;
  while (done < count) {
    // An interrupted read hands back what it has; the job, which asks after
    // every record, stops before it uses a line the read cut short.
    if (op == FileOp::Read && !file.Regular && !WaitUntilReady(file.Fd, POLLIN)) break;
    ssize_t n = op == FileOp::Read ? ::read(file.Fd, p + done, count - done) : ::write(file.Fd, p + done, count - done);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A pipe or device written without blocking (or handed over so)
        // takes no more for now. A write that waits on a reader who does
        // not read keeps no job from stopping: the run ends here, by the
        // signal. A read waits above.
        if (op == FileOp::Write && !WaitUntilReady(file.Fd, POLLOUT)) EndInterrupted();
        continue;
      }
      if (errno == EINTR) {
        if (op == FileOp::Write && InterruptPending()) EndInterrupted();
        continue;
      }
      if (op == FileOp::Write && errno == EPIPE) return BrokenPipeError;
      // A full disk or a file past the host's size limit leave the write
      // short, as DOS reports a full disk.
      if (op == FileOp::Write && (errno == ENOSPC || errno == EFBIG)) return DosOk;
      if (done > 0) return DosOk;
      return errno == EBADF ? InvalidHandle : AccessDenied;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  if (logged && done > 0) LogFile(FileOp::Write, file.Fd, static_cast<uint64_t>(start), p, done);
  if (op == FileOp::Write && file.Regular) StartWriteBack(file, done);
  return DosOk;
}

// The calls on an open handle that move no data. `value` carries the seek's
// position in, and the tell's position or the size out.
DosError GateSimple(FileOp op, DosFile& file, uint64_t& value) {
  if (DosError e = GateFault(op)) return e;
  if (file.NullDevice) {
    if (op == FileOp::Tell || op == FileOp::Size) value = 0;
    return DosOk;
  }
  if (file.Fd < 0) return InvalidHandle;
  switch (op) {
    case FileOp::Seek:
      if (value > static_cast<uint64_t>(INT64_MAX)) return AccessDenied;
      return ::lseek(file.Fd, static_cast<off_t>(value), SEEK_SET) < 0 ? InvalidHandle : DosOk;
    case FileOp::Tell: {
      off_t at = ::lseek(file.Fd, 0, SEEK_CUR);
      if (at < 0) return InvalidHandle;
      value = static_cast<uint64_t>(at);
      return DosOk;
    }
    case FileOp::Size: {
      struct stat st;
      if (::fstat(file.Fd, &st) != 0) return InvalidHandle;
      value = static_cast<uint64_t>(st.st_size);
      return DosOk;
    }
    case FileOp::Truncate: {
      off_t at = ::lseek(file.Fd, 0, SEEK_CUR);
      if (at < 0) return InvalidHandle;
      if (::ftruncate(file.Fd, at) != 0) return AccessDenied;
      if (file.Regular) LogFile(FileOp::Truncate, file.Fd, static_cast<uint64_t>(at));
      return DosOk;
    }
    case FileOp::Sync:
      while (::fdatasync(file.Fd) != 0) {
        if (errno == EINTR) continue;
        return errno == EBADF ? InvalidHandle : AccessDenied;
      }
      LogFile(FileOp::Sync, file.Fd);
      return DosOk;
    case FileOp::Close: {
      int r = ::close(file.Fd);
      file.Fd = -1;
      if (r == 0) return DosOk;
      // An interrupted close has still let the descriptor go on Linux, and
      // its data went as with any other; trying again could close a file
      // opened meanwhile. Anything else (an I/O error, a full disk or quota
      // on a network file system) means data written may be lost.
      if (errno == EINTR) return DosOk;
      return errno == EBADF ? InvalidHandle : AccessDenied;
    }
    default: return InvalidHandle;
  }
}

// ---------------------------------------------------------------------------

void Reset(DosFile& file, std::string_view name) {
  file.Fd = -1;
  file.NullDevice = false;
  file.Regular = false;
  file.StandardOutput = false;
  file.UnsentBytes = 0;
  file.OpenedHost.clear();
  file.OpenFlags = 0;
  // Reports name the file as the screen shows it.
  file.Name = DosShownName(name);
}

// What an open descriptor is: a regular file or something else.
bool IsRegular(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Whether `st` is the regular file that standard output writes to. Opening
// it anew would empty what the shell's file holds (>> LOG) or write over it
// from the start.
bool IsStandardOutputFile(const struct stat& st) {
  struct stat out;
  if (!S_ISREG(st.st_mode) || ::fstat(STDOUT_FILENO, &out) != 0) return false;
  if (out.st_dev != st.st_dev || out.st_ino != st.st_ino) return false;
  int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// A pipe or device this program opened for writing, on its own open file
// description (nobody else's handle sees the flag): written without
// blocking, so that a wait for its reader is made where an interrupt ends
// it. A description that refuses the flag is written blocking, as before.
void WriteWithoutBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

DosError OpenResolved(DosFile& file, std::string_view name, Intent intent, int flags, bool regularOnly = false) {
  Reset(file, name);
  if (name.empty()) return intent == Intent::Create ? PathNotFound : FileNotFound;
  Resolved r = Resolve(name);
  if (r.DirError == DosOk && r.NullDevice) {
    if (regularOnly) return AccessDenied;  // NUL is no regular file
    if (DosError e = GateFault(FileOp::Open)) return e;
    file.NullDevice = true;
    return DosOk;
  }
  // Refusals DOS would give whatever the host allows: a missing directory,
  // a directory opened as a file, writing a read-only file (also as root).
  DosError pre = DecideError(intent, r, 0);
  if (pre != DosOk) return pre;
  if (regularOnly) {
    if (!S_ISREG(r.St.st_mode)) return AccessDenied;
    // Should a pipe take the file's place after the look, the open must
    // still not wait for its other end; O_NONBLOCK does nothing to a
    // regular file.
    flags |= O_NONBLOCK;
  }
  // A pipe held open for reading as well would be its own reader: once the
  // real reader has gone, a write would wait for ever instead of failing.
  if (r.Exists && S_ISFIFO(r.St.st_mode) && (flags & O_ACCMODE) == O_RDWR) flags = (flags & ~O_ACCMODE) | O_WRONLY;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  const bool takeOver = writing && !regularOnly && r.Exists && IsStandardOutputFile(r.St);
  int fd = -1;
  HostResult h = takeOver ? GateDupStandardOutput(fd) : GateOpen(r.Host, flags, fd);
  if (!h.Ok) return h.Forced != DosOk ? h.Forced : DecideError(intent, r, h.Err == 0 ? EACCES : h.Err);
  file.Fd = fd;
  file.Regular = IsRegular(fd);
  file.StandardOutput = takeOver;
  if (regularOnly && !file.Regular) {
    ::close(fd);
    file.Fd = -1;
    return AccessDenied;
  }
  if (writing) {
    if (!file.Regular) WriteWithoutBlocking(fd);
    detail::NoteWritableFile(fd);
  }
  if (file.Regular && !takeOver) {
    file.OpenedHost = r.Host;
    if (file.OpenedHost[0] != '/') {
      char cwd[PATH_MAX];
      if (::getcwd(cwd, sizeof cwd) != nullptr) file.OpenedHost = detail::Join(cwd, r.Host);
    }
    file.OpenFlags = flags;
  }
  return DosOk;
}

// An existing file opened for reading, writing or both.
DosError OpenExisting(DosFile& file, std::string_view name, FileAccess access, bool regularOnly) {
  int flags = access == FileAccess::Read ? O_RDONLY : access == FileAccess::Write ? O_WRONLY : O_RDWR;
  return OpenResolved(file, name, access == FileAccess::Read ? Intent::OpenRead : Intent::OpenWrite, flags,
                      regularOnly);
}

[[noreturn]] void Fail(DosError code, std::string_view op, std::string_view name) {
  std::string where(op);
  where += ' ';
  where += DosShownName(name);
  RunError(code, where);
}

// A failure on the way out to the disk: a disk write error, unless the file
// was never open.
[[noreturn]] void FailWrite(DosError code, std::string_view op, std::string_view name) {
  Fail(code == InvalidHandle ? code : DiskWriteError, op, name);
}

}  // namespace

void SetFileLogger(FileLogger logger) { g_logger = logger; }

void SetFileFault(FileOp op, uint32_t nth, DosError error, uint32_t limit) {
  g_faults[static_cast<int>(op)] = Fault{nth, error, limit};
}

void ClearFileFaults() {
  for (int k = 0; k < Ops; ++k) {
    g_faults[k] = Fault{};
    g_counts[k] = 0;
  }
}

uint32_t FileOpCount(FileOp op) { return g_counts[static_cast<int>(op)]; }

DosError DosOpen(DosFile& file, std::string_view name, FileAccess access) {
  return OpenExisting(file, name, access, false);
}

DosError DosOpenRegular(DosFile& file, std::string_view name, FileAccess access) {
  return OpenExisting(file, name, access, true);
}

DosError DosCreate(DosFile& file, std::string_view name) {
  return OpenResolved(file, name, Intent::Create, O_RDWR | O_CREAT | O_TRUNC);
}

DosError DosCreateExclusive(DosFile& file, std::string_view name) {
  Reset(file, name);
  if (name.empty()) return PathNotFound;
  Resolved r = Resolve(name);
  // A NUL "work file" would swallow the data it is meant to keep.
  if (r.DirError == DosOk && r.NullDevice) return AccessDenied;
  DosError pre = DecideError(Intent::CreateNew, r, 0);
  if (pre != DosOk) return pre;
  int fd = -1;
  HostResult h = GateOpen(r.Host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, fd);
  if (!h.Ok) return h.Forced != DosOk ? h.Forced : DecideError(Intent::CreateNew, r, h.Err == 0 ? EACCES : h.Err);
  file.Fd = fd;
  file.Regular = IsRegular(fd);
  return DosOk;
}

DosError DosRead(DosFile& file, void* buffer, uint32_t count, uint32_t& done) {
  return GateTransfer(FileOp::Read, file, buffer, count, done);
}

DosError DosWrite(DosFile& file, const void* buffer, uint32_t count, uint32_t& done) {
  return GateTransfer(FileOp::Write, file, const_cast<void*>(buffer), count, done);
}

DosError DosSeek(DosFile& file, uint64_t position) { return GateSimple(FileOp::Seek, file, position); }

DosError DosTell(DosFile& file, uint64_t& position) {
  position = 0;
  return GateSimple(FileOp::Tell, file, position);
}

DosError DosTruncate(DosFile& file) {
  uint64_t unused = 0;
  return GateSimple(FileOp::Truncate, file, unused);
}

DosError DosFileSize(DosFile& file, uint64_t& size) {
  size = 0;
  return GateSimple(FileOp::Size, file, size);
}

DosError DosSync(DosFile& file) {
  // A pipe or device has no disk to reach; the host would refuse the call.
  if (!file.Regular || file.NullDevice) return file.IsOpen() ? DosOk : InvalidHandle;
  uint64_t unused = 0;
  return GateSimple(FileOp::Sync, file, unused);
}

DosError DosClose(DosFile& file) {
  if (!file.IsOpen()) return InvalidHandle;
  uint64_t unused = 0;
  DosError e = GateSimple(FileOp::Close, file, unused);
  file.Fd = -1;
  file.NullDevice = false;
  DosUnlockFile(file);
  return e;
}

void DosFile::Release() noexcept {
  if (!IsOpen() || ProcessEnding() != ProcessEnd::Running) return;
  if (Fd >= 0) (void)::close(Fd);
  Fd = -1;
  NullDevice = false;
  (void)DosUnlockFile(*this);
}

DosError DosDelete(std::string_view name) {
  Resolved r = Resolve(name);
  if (r.DirError == DosOk && r.NullDevice) return AccessDenied;
  DosError pre = DecideError(Intent::Delete, r, 0);
  if (pre != DosOk) return pre;
  if (DosError e = GateFault(FileOp::Delete)) return e;
  if (::unlink(r.Host.c_str()) != 0) return DecideError(Intent::Delete, r, errno);
  FileEvent e;
  e.Op = FileOp::Delete;
  e.Path = r.Host.c_str();
  Log(e);
  return DosOk;
}

namespace {

DosError HostError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return PathNotFound;
    case EMFILE:
    case ENFILE: return TooManyOpenFiles;
    case EBADF: return InvalidHandle;
    default: return AccessDenied;
  }
}

// The directory's entries written through: a new name, a rename or a removal
// in it is on the disk when this returns.
DosError SyncDir(const std::string& dir) {
  if (DosError e = GateFault(FileOp::DirSync)) return e;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return HostError(errno);
  int r;
  while ((r = ::fsync(fd)) != 0 && errno == EINTR) {
  }
  const int err = errno;
  ::close(fd);
  // A file system that cannot sync a directory (EINVAL) writes its entries
  // through as it goes.
  if (r != 0 && err != EINVAL) return AccessDenied;
  FileEvent e;
  e.Op = FileOp::DirSync;
  e.Path = dir.c_str();
  Log(e);
  return DosOk;
}

// Removes a name of our own; one already gone is no failure.
DosError Unlink(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return DosOk;
  if (DosError e = GateFault(FileOp::Delete)) return e;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return HostError(errno);
  FileEvent e;
  e.Op = FileOp::Delete;
  e.Path = path.c_str();
  Log(e);
  return DosOk;
}

// The replacement written through in full, its mode and owner included.
DosError SyncWhole(DosFile& file) {
  if (DosError e = GateFault(FileOp::Sync)) return e;
  while (::fsync(file.Fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EBADF ? InvalidHandle : AccessDenied;
  }
  LogFile(FileOp::Sync, file.Fd);
  return DosOk;
}

DosError RenameOver(DosFile& replacement, DosFile& original) {
  const std::string target = FdPath(original.Fd);
  if (target.empty()) return FileNotFound;
  if (DosError e = GateFault(FileOp::Rename)) return e;
  if (::rename(replacement.HostPath.c_str(), target.c_str()) != 0) return HostError(errno);
  FileEvent e;
  e.Op = FileOp::Rename;
  e.Path = replacement.HostPath.c_str();
  e.To = target.c_str();
  Log(e);
  // The work name is gone: nothing may remove the table under it now.
  replacement.HostPath.clear();
  return DosOk;
}

}  // namespace

namespace {

// The random part of a replacement's name, and the letters it is made of: a
// leftover is known by a name of exactly this shape.
constexpr std::size_t RandomLetters = 6;
constexpr char NameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string RandomPart() {
  unsigned char bytes[RandomLetters] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No kernel source of randomness: the time and the process still make
    // names that differ from run to run, and O_EXCL settles any clash.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t mix = uint64_t(ts.tv_nsec) * 0x9E3779B97F4A7C15ull ^ uint64_t(::getpid()) << 20 ^ uint64_t(ts.tv_sec);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string part(RandomLetters, 'x');
  for (std::size_t i = 0; i < RandomLetters; ++i) part[i] = NameLetters[bytes[i] % (sizeof NameLetters - 1)];
  return part;
}

bool IsRandomPart(std::string_view part) {
  if (part.size() != RandomLetters) return false;
  for (char c : part)
    if (std::string_view(NameLetters).find(c) == std::string_view::npos) return false;
  return true;
}

// Removes what earlier runs that never finished left beside the file: names
// of the replacement's shape only, and of those only regular files with one
// name owned by the file's owner, as the runs made them. Anything else found
// there (a link, a pipe, another user's file) is not ours and stays. One the
// user may not remove (a sticky folder, another member's run) stays too:
// it is no reason to refuse this run, which takes another name.
void RemoveLeftovers(const std::string& dir, const std::string& prefix, uid_t owner) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> ours;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(prefix) || !IsRandomPart(name.substr(prefix.size()))) continue;
    const std::string path = (dir == "/" ? std::string() : dir) + "/" + std::string(name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == owner) ours.push_back(path);
  }
  ::closedir(d);
  for (const std::string& path : ours) (void)Unlink(path);
}

// The extended attributes of a descriptor, by name; false when they cannot
// be listed (a file system without them has none).
bool ListAttributes(int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<std::size_t>(size) + 1);
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty()) names.push_back(name);
      }
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// One attribute's value; false with errno when it cannot be read.
bool ReadAttribute(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// The copy given the original's owner, group, extended attributes (its ACL
// among them, system.posix_acl_access) and mode, exactly, or "" when it has
// them; otherwise what it could not be given.
std::string KeepWhatTheFileHas(int copy, int original, const struct stat& st) {
  // The owner first: a change of owner clears the set-user bits and the
  // file capabilities, which the mode and the attributes then put back.
  struct stat now;
  if (::fstat(copy, &now) != 0) return "the copy cannot be examined";
  if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) && ::fchown(copy, st.st_uid, st.st_gid) != 0) {
    // Only the superuser may give a file away, or a group its user is not in.
    if (::fchown(copy, static_cast<uid_t>(-1), st.st_gid) != 0) return "its group cannot be kept";
    return "its owner cannot be kept";
  }
  std::vector<std::string> had, got;
  if (!ListAttributes(original, had)) return "its extended attributes cannot be listed";
  // What the copy got by itself (a directory's default ACL, a label the
  // host gives new files) goes unless the original has it too.
  if (!ListAttributes(copy, got)) return had.empty() ? "" : "the copy takes no extended attributes";
  for (const std::string& name : got) {
    bool wanted = false;
    for (const std::string& h : had) wanted = wanted || h == name;
    if (!wanted && ::fremovexattr(copy, name.c_str()) != 0 && errno != ENODATA)
      return "the attribute " + name + " cannot be removed from the copy";
  }
  for (const std::string& name : had) {
    std::string value, present;
    if (!ReadAttribute(original, name, value)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return "the attribute " + name + " cannot be read";
    }
    if (ReadAttribute(copy, name, present) && present == value) continue;
    if (::fsetxattr(copy, name.c_str(), value.data(), value.size(), 0) != 0)
      return "the attribute " + name + " cannot be set";
  }
  // An ACL set above has made the mode from its entries; this sets the same
  // bits and the ones an ACL has no word for (set-user, set-group, sticky).
  if (::fchmod(copy, st.st_mode & 07777) != 0) return "its mode cannot be kept";
  // The host may drop a bit without a word (set-group of a group the user
  // is not in): what the copy has is compared, not what was asked.
  if (::fstat(copy, &now) != 0) return "the copy cannot be examined";
  if (now.st_uid != st.st_uid) return "its owner cannot be kept";
  if (now.st_gid != st.st_gid) return "its group cannot be kept";
  if ((now.st_mode & 07777) != (st.st_mode & 07777)) return "its mode cannot be kept";
  return "";
}

}  // namespace

DosError DosCreateReplacement(DosFile& replacement, DosFile& original, std::string* whyNot) {
  if (whyNot != nullptr) whyNot->clear();
  Reset(replacement, "");
  if (!original.Regular || original.Fd < 0) return AccessDenied;
  const std::string host = FdPath(original.Fd);
  if (host.empty()) return FileNotFound;
  struct stat st;
  if (::fstat(original.Fd, &st) != 0) return InvalidHandle;
  const std::string dir = DirOf(host);
  const std::string leaf = host.substr(host.rfind('/') + 1);
  // A name too long to take the marks is told apart by the file's number
  // instead, which no other file in the directory has.
  std::string prefix = "." + leaf + ".kivo-";
  if (prefix.size() + RandomLetters > NAME_MAX) prefix = ".kivo-" + std::to_string(st.st_ino) + "-";
  // Before anything else, the room asked of the disk included: a copy a
  // killed run left would otherwise count against the new one.
  RemoveLeftovers(dir, prefix, st.st_uid);
  auto cannotKeep = [&](const std::string& why) {
    if (whyNot != nullptr) *whyNot = why;
    return CannotKeep;
  };
  // A name nobody can have made ready: anything planted at one (a file, a
  // link, a pipe) is passed by for another.
  std::string own, work;
  int fd = -1;
  for (int tries = 0;; ++tries) {
    own = prefix + RandomPart();
    work = (dir == "/" ? std::string() : dir) + "/" + own;
    HostResult h = GateOpen(work, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, fd);
    if (h.Ok) break;
    Reset(replacement, own);
    if (h.Forced != DosOk) return h.Forced;
    if (h.Err == EEXIST && tries < 100) continue;
    // A folder the user may not write still lets the table itself be
    // changed, in place.
    if (h.Err == EACCES || h.Err == EPERM) return cannotKeep("its folder takes no new file");
    return HostError(h.Err);
  }
  Reset(replacement, own);
  replacement.Fd = fd;
  replacement.Regular = true;
  replacement.HostPath = work;
  detail::NoteWritableFile(fd);
  DosError e = GateFault(FileOp::Mode);
  std::string why;
  if (e == DosOk) why = KeepWhatTheFileHas(fd, original.Fd, st);
  if (e != DosOk || !why.empty()) {
    (void)DosDiscardReplacement(replacement);
    Reset(replacement, own);
    if (e == DosOk) return cannotKeep(why);
  }
  return e;
}

DosError DosReplace(DosFile& replacement, DosFile& original) {
  if (DosError e = SyncWhole(replacement)) return e;
  const std::string dir = DirOf(replacement.HostPath);
  if (DosError e = RenameOver(replacement, original)) return e;
  return SyncDir(dir);
}

DosError DosDiscardReplacement(DosFile& replacement) {
  DosError e = replacement.IsOpen() ? DosClose(replacement) : DosOk;
  if (!replacement.HostPath.empty()) {
    const DosError gone = Unlink(replacement.HostPath);
    if (e == DosOk) e = gone;
    replacement.HostPath.clear();
  }
  return e;
}

namespace {

// The work file of DosCreateNew not yet placed or discarded (host path), and
// the shutdown hook that removes it: a run that ends short of its end (a
// run-time error, an interrupt, a refusal) leaves no hidden file behind.
std::string g_pendingNew;
bool g_pendingHooked = false;

// Work files of DosCreateNew that a run killed outright left behind
// (".NAME.kivo-new-PID" or "...-PID-N"): of those only regular files with
// one name, owned by this user, whose process is gone. A live process of
// that number may be a run making the same table, and its file stays.
void RemoveDeadNewFiles(const std::string& dir, const std::string& prefix) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    const std::string_view number = rest.substr(0, dash);
    if (dash != std::string_view::npos) {
      const std::string_view attempt = rest.substr(dash + 1);
      if (attempt.empty() || attempt.find_first_not_of("0123456789") != std::string_view::npos) continue;
    }
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const auto pid = static_cast<pid_t>(std::stol(std::string(number)));
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = (dir == "/" ? std::string() : dir) + "/" + std::string(name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid()) dead.push_back(path);
  }
  ::closedir(d);
  for (const std::string& path : dead) (void)Unlink(path);
}

void RemovePendingNew() {
  if (g_pendingNew.empty()) return;
  (void)Unlink(g_pendingNew);
  g_pendingNew.clear();
}

// The DOS name's directory part ("DATA\", "C:", "") and its last part.
std::size_t LeafStart(std::string_view name) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (name[i] == '/' || name[i] == '\\' || (i == 1 && name[i] == ':')) at = i + 1;
  return at;
}

// The host path a DOS name of a work file reaches; empty when its directory
// cannot be found.
std::string WorkHostPath(std::string_view workName) {
  Resolved r = Resolve(workName);
  if (r.DirError != DosOk || r.Leaf.empty()) return {};
  return r.Host;
}

}  // namespace

DosError DosCreateNew(DosFile& work, std::string_view name, std::string& workName) {
  Reset(work, name);
  workName.clear();
  if (name.empty()) return PathNotFound;
  const std::size_t leafAt = LeafStart(name);
  if (leafAt == name.size()) return PathNotFound;
  Resolved r = Resolve(name);
  if (r.DirError == DosOk && r.NullDevice) return AccessDenied;
  if (DosError pre = DecideError(Intent::Create, r, 0)) return pre;
  // A name that answers to a file already (in any case, or a link, even
  // one that leads nowhere) is taken.
  struct stat st;
  if (r.Exists || r.Ambiguous || ::lstat(r.Host.c_str(), &st) == 0) return FileExists;
  // The process number tells this run's work file from another's; one
  // that a killed run of the same number left is passed over.
  RemoveDeadNewFiles(r.Dir, "." + r.Leaf + ".kivo-new-");
  const std::string tag = ".kivo-new-" + std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix = attempt == 0 ? tag : tag + "-" + std::to_string(attempt);
    const std::string hostLeaf = "." + r.Leaf + suffix;
    if (hostLeaf.size() > NAME_MAX) return AccessDenied;
    const std::string host = detail::Join(r.Dir, hostLeaf);
    int fd = -1;
    HostResult h = GateOpen(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, fd);
    if (!h.Ok && h.Forced == DosOk && h.Err == EEXIST) continue;
    if (!h.Ok) return h.Forced != DosOk ? h.Forced : DecideError(Intent::CreateNew, r, h.Err == 0 ? EACCES : h.Err);
    std::string dosName(name.substr(0, leafAt));
    dosName += ".";
    dosName += name.substr(leafAt);
    dosName += suffix;
    Reset(work, dosName);
    work.Fd = fd;
    work.Regular = true;
    work.HostPath = host;
    detail::NoteWritableFile(fd);
    workName = dosName;
    if (!g_pendingHooked) {
      g_pendingHooked = true;
      AddShutdownHook(RemovePendingNew);
    }
    RemovePendingNew();
    g_pendingNew = host;
    return DosOk;
  }
  return AccessDenied;
}

DosError DosPlaceNew(std::string_view workName, std::string_view name) {
  const std::string work = WorkHostPath(workName);
  if (work.empty()) return PathNotFound;
  Resolved r = Resolve(name);
  if (DosError pre = DecideError(Intent::Create, r, 0)) return pre;
  if (r.Exists) return FileExists;
  // Synced whole, its size included, before the name can show it.
  {
    DosFile file;
    if (DosError e = OpenExisting(file, workName, FileAccess::Read, true)) return e;
    const DosError e = SyncWhole(file);
    const DosError closed = DosClose(file);
    if (e != DosOk) return e;
    if (closed != DosOk) return closed;
  }
  if (DosError e = GateFault(FileOp::Rename)) return e;
  // A rename that refuses to replace; where the file system has none, a
  // second name made (which never replaces either) and the work name
  // removed.
  bool linked = false;
  if (::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, r.Host.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return FileExists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return HostError(errno);
    if (::link(work.c_str(), r.Host.c_str()) != 0) return errno == EEXIST ? FileExists : HostError(errno);
    linked = true;
  }
  FileEvent e;
  e.Op = FileOp::Rename;
  e.Path = work.c_str();
  e.To = r.Host.c_str();
  Log(e);
  if (g_pendingNew == work) g_pendingNew.clear();
  if (linked) (void)::unlink(work.c_str());
  return SyncDir(r.Dir);
}

DosError DosDiscardNew(std::string_view workName) {
  const std::string work = WorkHostPath(workName);
  if (work.empty()) return PathNotFound;
  if (g_pendingNew == work) g_pendingNew.clear();
  return Unlink(work);
}

DosError DosLinkCount(DosFile& file, uint32_t& links) {
  links = 1;
  if (DosError e = GateFault(FileOp::Links)) return e;
  if (file.NullDevice) return DosOk;
  struct stat st;
  if (file.Fd < 0 || ::fstat(file.Fd, &st) != 0) return InvalidHandle;
  links = static_cast<uint32_t>(st.st_nlink);
  return DosOk;
}

void DosForgetCached(DosFile& file, uint64_t from, uint64_t end) {
  if (file.Fd < 0 || !file.Regular || end <= from || end > static_cast<uint64_t>(INT64_MAX)) return;
  (void)::posix_fadvise(file.Fd, static_cast<off_t>(from), static_cast<off_t>(end - from), POSIX_FADV_DONTNEED);
}

DosError DosFreeSpace(DosFile& file, uint64_t& bytes) {
  bytes = 0;
  Fault f;
  const bool fired = FaultFires(FileOp::Space, f);
  if (fired && f.Error != DosOk) return f.Error;
  if (file.Fd < 0) return InvalidHandle;
  struct statvfs vfs;
  if (::fstatvfs(file.Fd, &vfs) != 0) return HostError(errno);
  bytes = uint64_t{vfs.f_bavail} * (vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize);
  if (fired && bytes > f.Limit) bytes = f.Limit;
  return DosOk;
}

DosError DosSyncDirectory(DosFile& file) {
  if (!file.Regular || file.NullDevice || file.StandardOutput) return file.IsOpen() ? DosOk : InvalidHandle;
  const std::string host = FdPath(file.Fd);
  if (host.empty()) return FileNotFound;
  return SyncDir(DirOf(host));
}

DosError DosGetAttributes(std::string_view name, uint8_t& attr) {
  attr = 0;
  if (name.empty()) return FileNotFound;
  Resolved r = Resolve(name);
  if (r.DirError != DosOk || r.Ambiguous) return DecideError(Intent::OpenRead, r, 0);
  if (r.NullDevice) {
    attr = AttrDevice;
    return DosOk;
  }
  if (!r.Exists) return FileNotFound;
  if (S_ISDIR(r.St.st_mode)) {
    attr = AttrDirectory;
  } else {
    attr = S_ISREG(r.St.st_mode) ? AttrArchive : AttrDevice;
    if (detail::IsReadOnly(r.St)) attr |= AttrReadOnly;
  }
  return DosOk;
}

namespace detail {
bool NameStillLeadsToFile(const DosFile& file) {
  if (file.OpenedHost.empty()) return true;
  struct stat named, held;
  if (file.Fd < 0 || ::fstat(file.Fd, &held) != 0) return false;
  return ::stat(file.OpenedHost.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

DosError ReopenByName(DosFile& file) {
  if (file.OpenedHost.empty() || file.NullDevice) return InvalidHandle;
  // The new file is opened first: should that fail, the handle stays open
  // on the old one, for its owner to close as after any refused lock.
  int fd = -1;
  HostResult h = GateOpen(file.OpenedHost, file.OpenFlags, fd);
  if (!h.Ok) return h.Forced != DosOk ? h.Forced : h.Err == ENOENT ? FileNotFound : HostError(h.Err);
  if (!IsRegular(fd)) {
    ::close(fd);
    return AccessDenied;
  }
  if (file.Fd >= 0) {
    // Nothing was written through the handle: its close loses nothing.
    uint64_t unused = 0;
    (void)GateSimple(FileOp::Close, file, unused);
  }
  file.UnsentBytes = 0;
  file.Fd = fd;
  if ((file.OpenFlags & O_ACCMODE) != O_RDONLY) NoteWritableFile(fd);
  return DosOk;
}

DosError GateFault(FileOp op) {
  Fault f;
  return FaultFires(op, f) ? f.Error : DosOk;
}
}  // namespace detail

// ---------------------------------------------------------------------------

void CheckedOpen(DosFile& file, std::string_view name, FileAccess access) {
  if (DosError e = DosOpen(file, name, access)) Fail(e, "open", name);
}

void CheckedCreate(DosFile& file, std::string_view name) {
  if (DosError e = DosCreate(file, name)) Fail(e, "create", name);
}

uint32_t CheckedRead(DosFile& file, void* buffer, uint32_t count) {
  uint32_t done = 0;
  if (DosError e = DosRead(file, buffer, count, done)) Fail(e == InvalidHandle ? e : DiskReadError, "read", file.Name);
  return done;
}

void CheckedReadExact(DosFile& file, void* buffer, uint32_t count) {
  if (CheckedRead(file, buffer, count) != count) Fail(DiskReadError, "read", file.Name);
}

void CheckedWrite(DosFile& file, const void* buffer, uint32_t count) {
  uint32_t done = 0;
  DosError e = DosWrite(file, buffer, count, done);
  if (e == BrokenPipeError) EndBrokenPipe();
  if (e == InvalidHandle) Fail(e, "write", file.Name);
  if (e != DosOk || done != count) Fail(DiskWriteError, "write", file.Name);
}

void CheckedSeek(DosFile& file, uint64_t position) {
  if (DosError e = DosSeek(file, position)) Fail(e, "seek", file.Name);
}

void CheckedTruncate(DosFile& file) {
  if (DosError e = DosTruncate(file)) FailWrite(e, "truncate", file.Name);
}

uint64_t CheckedFileSize(DosFile& file) {
  uint64_t size = 0;
  if (DosError e = DosFileSize(file, size)) Fail(e, "size", file.Name);
  return size;
}

void CheckedSync(DosFile& file) {
  if (DosError e = DosSync(file)) FailWrite(e, "sync", file.Name);
}

void CheckedCreateReplacement(DosFile& replacement, DosFile& original) {
  if (DosError e = DosCreateReplacement(replacement, original)) Fail(e, "create", replacement.Name);
}

void CheckedReplace(DosFile& replacement, DosFile& original) {
  if (DosError e = SyncWhole(replacement)) FailWrite(e, "sync", replacement.Name);
  const std::string dir = DirOf(replacement.HostPath);
  if (DosError e = RenameOver(replacement, original)) Fail(e, "rename", replacement.Name);
  if (DosError e = SyncDir(dir)) FailWrite(e, "sync", original.Name);
}

uint32_t CheckedLinkCount(DosFile& file) {
  uint32_t links = 1;
  if (DosError e = DosLinkCount(file, links)) Fail(e, "links", file.Name);
  return links;
}

uint64_t CheckedFreeSpace(DosFile& file) {
  uint64_t bytes = 0;
  if (DosError e = DosFreeSpace(file, bytes)) Fail(e, "space", file.Name);
  return bytes;
}

void CheckedSyncDirectory(DosFile& file) {
  if (DosError e = DosSyncDirectory(file)) FailWrite(e, "sync", file.Name);
}

void CheckedClose(DosFile& file) {
  if (DosError e = DosClose(file)) FailWrite(e, "close", file.Name);
}

}  // namespace platform
