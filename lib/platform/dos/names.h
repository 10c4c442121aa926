// Internal to the file services: how a DOS name maps onto the host tree
// (names.cpp), shared by the searches, the name parse and the locks.
#pragma once
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/dos/fault.h"
#include "platform/dos/files.h"

namespace platform::detail {

// What a DOS name names on the host, looked up component by component.
struct Resolved {
  // PathNotFound / InvalidDrive when the directory part fails,
  // AmbiguousName when a directory of it is ambiguous, AccessDenied when a
  // directory on the way cannot be searched, FileNotFound when a
  // replacement mark fits several remembered host names.
  DosError DirError = DosOk;
  std::string Dir;          // host directory holding the entry
  std::string Leaf;         // the last component in host spelling ("" when the name ends in a separator)
  std::string Host;         // host path: the matching entry, else dir + leaf
  bool Exists = false;      // an entry matched (stat of it in `st`, links followed)
  bool Ambiguous = false;   // several entries could be the last component (MatchEntry)
  bool NullDevice = false;  // NUL, with any extension
  struct stat St {};
};

// With `candidates`, the entries of an ambiguous component are listed there.
Resolved Resolve(std::string_view name, std::string* candidates = nullptr);

// Which entry of the host directory `dir` a name component means (the rule
// is at the definition). On Ambiguous, `candidates` (when given) lists the
// entries that could be meant, in byte order, joined by ", ". Denied: `dir`
// cannot be searched (no search permission), so nothing in it can be found.
enum class EntryMatch : uint8_t { Found, Missing, Ambiguous, Denied };
EntryMatch MatchEntry(const std::string& dir, std::string_view name, std::string& found, std::string* candidates);

// What an operation was refused with, decided from what exists rather than
// from the host's errno alone.
enum class Intent : uint8_t { OpenRead, OpenWrite, Create, CreateNew, Delete };
DosError DecideError(Intent intent, const Resolved& r, int hostErrno);

bool IsReadOnly(const struct stat& st);

// DOS compares names in ASCII upper case; other bytes stand for themselves.
char Upper(char c);
bool EqualNoCase(std::string_view a, std::string_view b);
// A character that ends a name or an extension (a blank, a control
// character, or one of ." / \ [ ] : | < > + = ; ,).
bool IsTerminator(char c);
// A host directory and an entry of it as one host path.
std::string Join(const std::string& dir, std::string_view name);

// The gateway's count and armed fault for a host call made outside dos.cpp
// (the locks): the fault's error, or DosOk when the call is to go ahead.
DosError GateFault(FileOp op);

}  // namespace platform::detail
