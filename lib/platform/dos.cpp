// Placeholder until the DOS file services land: every call fails.
#include "platform/dos.h"

#include "platform/runtime.h"

namespace platform {

// Answers the DOS file calls without reaching the host. The Dos functions for files hand back an
// error code, while their Checked counterparts raise one through RunError with the file's name.
// The current directory, the drive test and the date get fixed answers instead.
DosError DosOpen(DosFile&, std::string_view, FileAccess) { return kFileNotFound; }
DosError DosCreate(DosFile&, std::string_view) { return kPathNotFound; }
DosError DosCreateExclusive(DosFile&, std::string_view) { return kPathNotFound; }
// Zeroing the count keeps a caller that looks only at it from using bytes never read.
DosError DosRead(DosFile&, void*, uint32_t, uint32_t& done) { done = 0; return kInvalidHandle; }
DosError DosWrite(DosFile&, const void*, uint32_t, uint32_t& done) { done = 0; return kInvalidHandle; }
DosError DosSeek(DosFile&, uint64_t) { return kInvalidHandle; }
// The position is left unset, so the error must be checked first.
DosError DosTell(DosFile&, uint64_t&) { return kInvalidHandle; }
DosError DosTruncate(DosFile&) { return kInvalidHandle; }
DosError DosFileSize(DosFile&, uint64_t&) { return kInvalidHandle; }
DosError DosClose(DosFile&) { return kInvalidHandle; }
DosError DosDelete(std::string_view) { return kFileNotFound; }
void CheckedOpen(DosFile&, std::string_view name, FileAccess) { RunError(kFileNotFound, name); }
void CheckedCreate(DosFile&, std::string_view name) { RunError(kPathNotFound, name); }
// With no return statement, this relies on RunError never coming back.
uint32_t CheckedRead(DosFile& f, void*, uint32_t) { RunError(kInvalidHandle, f.name); }
void CheckedReadExact(DosFile& f, void*, uint32_t) { RunError(kInvalidHandle, f.name); }
void CheckedWrite(DosFile& f, const void*, uint32_t) { RunError(kInvalidHandle, f.name); }
void CheckedSeek(DosFile& f, uint64_t) { RunError(kInvalidHandle, f.name); }
void CheckedTruncate(DosFile& f) { RunError(kInvalidHandle, f.name); }
uint64_t CheckedFileSize(DosFile& f) { RunError(kInvalidHandle, f.name); }
void CheckedClose(DosFile& f) { RunError(kInvalidHandle, f.name); }
// One copy of the character, giving the root path.
DosError DosGetCurrentDir(std::string& d) { d.assign(1, '/'); return kDosOk; }
DosError DosChangeDir(std::string_view) { return kPathNotFound; }
bool DosDriveExists(char letter) { return letter == 'C' || letter == 'c'; }
// A search loop ends at once, as for an empty directory.
DosError DosFindFirst(std::string_view, uint8_t, DosSearch&) { return kNoMoreFiles; }
DosError DosFindNext(DosSearch&) { return kNoMoreFiles; }
void DosFindClose(DosSearch&) {}
// Nothing is consumed and the control block keeps its old contents.
uint8_t DosParseFileName(std::string_view, FileControlBlock&, std::size_t& consumed) { consumed = 0; return 0; }
std::string DosHostPath(std::string_view) { return {}; }
DosDate DosToday() { return {1980, 1, 1}; }

}  // namespace platform
