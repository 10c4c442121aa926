// Internal to the platform: whether one of the program's own files is its
// standard output (kivosdf T,/dev/stdout | sort), so that the final screen
// keeps out of the data.
#pragma once

namespace platform::detail {

// The file services call this for each file opened for writing.
void NoteWritableFile(int fd);
// A pipe or regular file that is standard output was opened for writing.
bool StandardOutputTakenByData();

}  // namespace platform::detail
