// Test-only control of the file services' single host gateway: count the
// calls of each kind of operation, and make the Nth one fail with a chosen
// DOS error or transfer fewer bytes than asked (a full disk, a bad sector).
// Programs never include this header.
#pragma once
#include <cstdint>

#include "platform/dos.h"

namespace platform {

// Every call of the file services that reaches the host: Tell is the
// position asked for, Size the length, Lock a lock taken or changed (not one
// let go), Sync the write-through to the disk.
enum class FileOp : uint8_t { Open, Read, Write, Seek, Truncate, Close, Tell, Size, Delete, Lock, Sync, Count_ };

// Arms a fault for the nth call of op from now (1 = the next one). With an
// error of kDosOk the call succeeds but moves at most `limit` bytes (reads
// and writes only). A fault fires once; arming again replaces it.
void SetFileFault(FileOp op, uint32_t nth, DosError error, uint32_t limit = 0);
// Disarms every fault and zeroes the counters.
void ClearFileFaults();
// Calls of op since the last ClearFileFaults (faulted calls included).
uint32_t FileOpCount(FileOp op);

}  // namespace platform
