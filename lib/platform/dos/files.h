// DOS file services over the host file system, with DOS error codes and the
// DOS view of names: matched without regard to ASCII case component by
// component (a name spelled exactly wins, several case variants and no exact
// one are refused), "\" and "/" both separate directories, C: is the only
// drive (the host's root), a file without write bits is read-only, NUL is the
// null device. Every file operation of the system goes through here, so that a
// fault-injecting test wrapper can stand in for any of them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

using DosError = uint16_t;
inline constexpr DosError DosOk = 0;
inline constexpr DosError FileNotFound = 2;
inline constexpr DosError PathNotFound = 3;
inline constexpr DosError TooManyOpenFiles = 4;
inline constexpr DosError AccessDenied = 5;
inline constexpr DosError InvalidHandle = 6;
inline constexpr DosError InvalidDrive = 15;
inline constexpr DosError NoMoreFiles = 18;
inline constexpr DosError SharingViolation = 32;
// A name that several host entries answer to, differing only in case, none
// of them spelled as given (a number DOS keeps reserved; DOS itself never
// saw two such names).
inline constexpr DosError AmbiguousName = 40;
// A write to a pipe whose reader has gone (the number later systems of the
// DOS family gave it). The checked write ends the program as a Unix filter
// ends then (EndBrokenPipe), not with a run-time error.
inline constexpr DosError BrokenPipeError = 109;
// A replacement that could not be made so that the file keeps everything it
// has (a folder that takes no new file, an owner or group only the superuser
// could give back, an ACL or extended attribute that cannot be set): the
// caller changes the file in place instead, and says that run was not safe
// against a power cut (DOS's "cannot make directory entry").
inline constexpr DosError CannotKeep = 82;
// A new file's name taken by a file that is there (DOS's "file exists").
inline constexpr DosError FileExists = 80;

// The longest name the host opens (PATH_MAX less its terminating NUL), in
// the host's bytes.
inline constexpr std::size_t MaxHostName = 4095;

enum class FileAccess : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// How a handle shares its file with other programs (DosLockFile).
enum class LockMode : uint8_t { None = 0, Shared = 1, Exclusive = 2 };

// An open file. `name` is the name as the program gave it, for reports.
// One owner per handle: a copy could be closed, locked or synced apart from
// the file it shares, so there is none. A move hands the handle on and
// leaves the file moved from closed. The normal way to close is DosClose,
// whose error the program checks; an owner that is destroyed or assigned
// over while still open releases its handle and its share of the lock
// quietly (an early return, an exception), so nothing leaks. At the end of
// the process nothing is released that way: the exit procedures may still
// need a file (a put-back, a work file removed), and the host closes what
// is left after them.
struct DosFile {
  DosFile() = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept { TakeFrom(other); }
  DosFile& operator=(DosFile&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }
  ~DosFile() { Release(); }

  int Fd = -1;
  bool NullDevice = false;
  // A regular file: only these are synced to the disk, and only the others
  // (a pipe, a terminal, a device) can keep a read or write waiting.
  bool Regular = false;
  // The program's standard output itself, taken over as the shell opened it
  // (kivosdf T,/dev/stdout >> LOG): written where the shell's offset stands,
  // appending if the shell appends, never emptied and never to be moved.
  bool StandardOutput = false;
  std::string Name;
  // This handle's share of the process's lock on the file (DosLockFile).
  LockMode Lock = LockMode::None;
  int LockSlot = -1;
  // Bytes written since the disk was last asked to start taking them (a
  // regular file only): see DosWrite.
  uint32_t UnsentBytes = 0;
  // A replacement's host path (DosCreateReplacement), to rename or remove it.
  std::string HostPath;
  // A regular file opened by name: the host path (absolute) and the open
  // flags, so that its first lock can be checked against the name and the
  // file opened again where the name now leads (DosLockFile). Empty for
  // anything else.
  std::string OpenedHost;
  int OpenFlags = 0;
  bool IsOpen() const { return Fd >= 0 || NullDevice; }

 private:
  // Closes the handle, if open, without a report (see above).
  void Release() noexcept;
  void TakeFrom(DosFile& other) noexcept {
    Fd = std::exchange(other.Fd, -1);
    NullDevice = std::exchange(other.NullDevice, false);
    Regular = std::exchange(other.Regular, false);
    StandardOutput = std::exchange(other.StandardOutput, false);
    Name = std::move(other.Name);
    other.Name.clear();
    Lock = std::exchange(other.Lock, LockMode::None);
    LockSlot = std::exchange(other.LockSlot, -1);
    UnsentBytes = std::exchange(other.UnsentBytes, 0);
    HostPath = std::move(other.HostPath);
    other.HostPath.clear();
    OpenedHost = std::move(other.OpenedHost);
    other.OpenedHost.clear();
    OpenFlags = std::exchange(other.OpenFlags, 0);
  }
};

// A name that is the very file of standard output (/dev/stdout, /dev/fd/1,
// its own path), when that is a regular file open for writing, is opened for
// writing as a copy of the shell's handle (StandardOutput). A pipe or device
// opened for writing is written without blocking the process: a write that
// waits for its reader to take more is ended by an interrupt like a read that
// waits (the process ends by it, EndInterrupted).
DosError DosOpen(DosFile& file, std::string_view name, FileAccess access);
// DosOpen for a regular file only, as a table must be: a directory, pipe,
// device, socket or NUL is refused with access denied, decided before the
// open, so nothing waits for a writer or reader that never comes.
DosError DosOpenRegular(DosFile& file, std::string_view name, FileAccess access);
// Creates the file, or empties it if it exists; opened for reading and writing.
// Standard output is taken over as it is, not emptied (see DosOpen).
DosError DosCreate(DosFile& file, std::string_view name);
// Creates a new file and fails (access denied) when an entry of that name
// exists, without following links: for work files in shared directories.
DosError DosCreateExclusive(DosFile& file, std::string_view name);
// A new version of an open file, made beside it and then put in its place
// whole (DosReplace): a crash or power cut at any moment leaves the file
// either as it was or as the new version, never part of each. The work file
// is hidden in the directory of the file itself (links followed), named
// ".NAME.kivo-XXXXXX" after it with six random letters, created exclusively
// without following links (whatever sits at a name is passed by for
// another), with the file's owner, group, mode and every extended attribute
// the user can read, its ACL among them. Call it holding the exclusive lock
// of the file, and before asking the disk for room: names of that shape
// that are regular files with one name owned by the file's owner are what
// runs that never finished left (their locks are gone with them) and are
// removed first; nothing else is. CannotKeep, with `whyNot` (when given)
// saying in a few words what could not be kept and nothing left behind,
// when the copy would not be the file's equal: a folder that takes no new
// file, an owner or group the user may not give, an attribute that cannot
// be set.
DosError DosCreateReplacement(DosFile& replacement, DosFile& original, std::string* whyNot = nullptr);
// Puts the replacement, written in full, in the original's place: it is
// synced, renamed over the original and the directory synced, so that when
// this returns the new version is on the disk under the original's name.
// The original's handle still reads the old version; both are to be closed.
DosError DosReplace(DosFile& replacement, DosFile& original);
// Closes a replacement that is not to be used and removes it.
DosError DosDiscardReplacement(DosFile& replacement);
// A new file that appears whole or not at all: it is written under a hidden
// work name beside `name` (".NAME.kivo-new-PID" in the directory `name` is
// to be in, created exclusively without following links), and DosPlaceNew
// gives it `name` once it is complete. FileExists when `name` is taken
// already. `workName` receives the work file's DOS name, to open it again
// by (a table is opened by its name). Until it is placed or discarded, the
// work file is removed when the process ends, however it ends short of a
// kill or a power cut; the work files of `name` that killed runs left
// (their process gone, the file this user's) are removed first.
DosError DosCreateNew(DosFile& work, std::string_view name, std::string& workName);
// The work file synced through (data and size), then given `name` in one
// step that never replaces a file which took the name meanwhile
// (FileExists, the work file left for DosDiscardNew), and the directory
// synced: when this returns the new file is on the disk under its name.
// The work file must be closed.
DosError DosPlaceNew(std::string_view workName, std::string_view name);
// Removes a work file of DosCreateNew that is not to be placed (closed).
DosError DosDiscardNew(std::string_view workName);
// How many names (hard links) the open file has.
DosError DosLinkCount(DosFile& file, uint32_t& links);
// How many bytes the file system holding the open file can still take.
DosError DosFreeSpace(DosFile& file, uint64_t& bytes);
// A hint that the file's bytes from `from` to `end` will not be read again:
// the host may let their cached pages go now rather than when the file goes.
// Never fails; a file that is not a regular one is left alone.
void DosForgetCached(DosFile& file, uint64_t from, uint64_t end);
// Writes the directory holding the open file through to the disk, so that a
// file just created there is still found after a power cut.
DosError DosSyncDirectory(DosFile& file);
// `done` receives the bytes transferred; fewer than asked is not an error here.
DosError DosRead(DosFile& file, void* buffer, uint32_t count, uint32_t& done);
// Writes to a regular file also start the disk writing them once a few
// megabytes have gathered, without waiting for it, so that a later sync finds
// most of the data written already. The bytes in the file are the same.
DosError DosWrite(DosFile& file, const void* buffer, uint32_t count, uint32_t& done);
// Positions are 64-bit: a table past 2 GiB is never addressed at a wrapped offset.
DosError DosSeek(DosFile& file, uint64_t position);
DosError DosTell(DosFile& file, uint64_t& position);
// Cuts the file at the current position.
DosError DosTruncate(DosFile& file);
DosError DosFileSize(DosFile& file, uint64_t& size);
// What was written reaches the disk before the call returns (a regular
// file; for anything else there is nothing to do).
DosError DosSync(DosFile& file);
// Closes the handle and gives up its lock (DosUnlockFile) after the close.
// A close the host reports as failed (its data may not have been written)
// is access denied; an unknown handle is InvalidHandle.
DosError DosClose(DosFile& file);
DosError DosDelete(std::string_view name);
// The attributes of what a name names, found without opening it (nothing
// waits): AttrDirectory, AttrReadOnly, and AttrDevice for anything that
// is neither a regular file nor a directory (a pipe, device, socket, NUL).
DosError DosGetAttributes(std::string_view name, uint8_t& attr);

// Advisory whole-file locks between programs, never waiting: Shared for a
// file only read, Exclusive for one being changed; a conflict with another
// program's lock gives SharingViolation and leaves this handle's lock as it
// was. A process holds one lock per file, however many handles it has open
// on it: the lock is the strongest mode any of them asked for and goes when
// the last one unlocks or closes, so two handles of one program never shut
// each other out. Calling again with another mode changes this handle's
// share (an upgrade, or back down). Exclusive needs a handle open for
// writing. Where the file system keeps no locks the call succeeds unlocked.
// A lock guards the file the handle has open, which need not be the file
// its name leads to by then: another program may have put a new file in
// its place (a pack's copy, renamed over it) between the open and the lock.
// So the first lock of a file opened by name is checked against the name
// (the same device and inode); where the name leads elsewhere, the handle
// is opened again there and locked again, up to NameTries times in all,
// then refused with SharingViolation (FileNotFound when the name has gone).
// An upgrade to Exclusive whose name leads elsewhere is refused with
// SharingViolation, the shared lock kept.
inline constexpr int NameTries = 5;
DosError DosLockFile(DosFile& file, LockMode mode);
DosError DosUnlockFile(DosFile& file);

// Checked forms: a failure ends the process with the run-time error report,
// e.g. "Runtime error 2 at open CUST.TXT." A short read (ReadExact) is error
// 100, a short or failed write 101; a write to a pipe whose reader has gone
// ends the program quietly by SIGPIPE (EndBrokenPipe).
void CheckedOpen(DosFile& file, std::string_view name, FileAccess access);
void CheckedCreate(DosFile& file, std::string_view name);
uint32_t CheckedRead(DosFile& file, void* buffer, uint32_t count);
void CheckedReadExact(DosFile& file, void* buffer, uint32_t count);
void CheckedWrite(DosFile& file, const void* buffer, uint32_t count);
void CheckedSeek(DosFile& file, uint64_t position);
void CheckedTruncate(DosFile& file);
uint64_t CheckedFileSize(DosFile& file);
// A failed sync or close is error 101, like a failed write: what was written
// may not be in the file.
void CheckedSync(DosFile& file);
void CheckedSyncDirectory(DosFile& file);
// A failed create is its DOS error ("Runtime error 4 at create
// .T.DBF.kivo-Ab3xYz." when no descriptor is left, 82 when the copy could
// not be the file's equal); a failed sync of the replacement or its
// directory is 101, a refused rename the DOS error.
void CheckedCreateReplacement(DosFile& replacement, DosFile& original);
void CheckedReplace(DosFile& replacement, DosFile& original);
uint32_t CheckedLinkCount(DosFile& file);
uint64_t CheckedFreeSpace(DosFile& file);
void CheckedClose(DosFile& file);
// "Runtime error 32 at lock CUSTOMER.DBF." when another program holds it.
void CheckedLock(DosFile& file, LockMode mode);

// Directories. The current directory is reported as the host path in upper
// case with "/", e.g. "/HOME/ME/DATA".
DosError DosGetCurrentDir(std::string& directory);
DosError DosChangeDir(std::string_view directory);
// The current directory kept to come back to (a check that must not move
// the program). It is kept by its exact host spelling: the upper-case DOS
// name of it may also match a sibling that differs only in case. `shown`
// spells it in code page 437, for a report.
struct DosSavedDir {
  std::string Host;
  std::string Shown;
};
// PathNotFound when the current directory cannot be found.
DosError DosSaveCurrentDir(DosSavedDir& saved);
DosError DosReturnToDir(const DosSavedDir& saved);
// Whether a drive letter names a drive (only C).
bool DosDriveExists(char letter);

// File attributes for searches.
inline constexpr uint8_t AttrReadOnly = 0x01;
inline constexpr uint8_t AttrHidden = 0x02;
inline constexpr uint8_t AttrSystem = 0x04;
inline constexpr uint8_t AttrDirectory = 0x10;
inline constexpr uint8_t AttrArchive = 0x20;
inline constexpr uint8_t AttrDevice = 0x40;

// Resolves a DOS name to the host path it names (for the few host calls that
// need one, such as locks); empty when a directory of the path is missing.
std::string DosHostPath(std::string_view name);
// The entries an ambiguous name could mean (see AmbiguousName), in byte
// order, joined by ", ": "CC.DBF, cc.dbf"; empty for a name that is not
// ambiguous. The first ambiguous component counts, a directory included.
std::string DosAmbiguousMatches(std::string_view name);
// Whether two names reach the same existing file (by any path, case or link).
bool DosSameFile(std::string_view a, std::string_view b);
// Whether a name reaches one of standard input, output or error through the
// host's names for them (/dev/stdout, /dev/fd/2, /proc/self/fd/1) while that
// stream was closed when the program started: the name then leads to the
// /dev/null that holds its place, and what is written there would be lost.
bool DosNamesClosedStandardStream(std::string_view name);
// Whether an entry other than a directory, named as the file that `name`
// reaches but with the extension `extension` (both matched in any case),
// lies beside that file: in the directory of the file itself, every link on
// the way followed as an open follows it. False when the name reaches no file.
bool DosSiblingBesideFile(std::string_view name, std::string_view extension);

}  // namespace platform
