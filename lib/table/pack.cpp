// Packing a table into a copy that then takes its place whole.
#include <cstring>

#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "platform/dos/runtime.h"
#include "table/internal.h"
#include "table/table.h"

namespace table {

namespace {

constexpr uint8_t EndOfFile = 0x1A;
// What a file system takes beyond the bytes of a file: its last block
// rounded up, and the blocks that map it.
constexpr uint64_t RoomMargin = 64 * 1024;

uint64_t RecordsEnd(const DbfTable& table, int64_t count) {
  return uint64_t{table.HeaderLength} + uint64_t(count) * table.RecordLength;
}

// The copy's bytes are gathered in page-aligned memory outside the DOS heap
// and sent so that every write but the last ends on a boundary of
// WriteStep: the host then takes whole pages, its cheapest pattern.
constexpr uint32_t WriteStep = 64 * 1024;
constexpr uint32_t CopyBuffer = 4 * WriteStep;

struct Copy {
  platform::DosFile File;
  platform::StageBlock Buffer;  // Size bytes
  uint32_t Size = 0;
  uint32_t Used = 0;
  uint64_t At = 0;  // where the buffer's first byte goes in the file
};

void Send(Copy& copy, uint32_t count) {
  platform::CheckedWrite(copy.File, copy.Buffer.Data(), count);
  copy.At += count;
  copy.Used -= count;
  if (copy.Used > 0) std::memmove(copy.Buffer.Data(), copy.Buffer.Data() + count, copy.Used);
}

void Flush(Copy& copy) {
  if (copy.Used > 0) Send(copy, copy.Used);
}

void Put(Copy& copy, const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    const uint32_t take = count < copy.Size - copy.Used ? count : copy.Size - copy.Used;
    std::memcpy(copy.Buffer.Data() + copy.Used, bytes, take);
    copy.Used += take;
    bytes += take;
    count -= take;
    if (copy.Used == copy.Size) {
      // Up to the last step boundary the buffer reaches; the rest waits.
      const uint64_t end = (copy.At + copy.Used) / WriteStep * WriteStep;
      Send(copy, end > copy.At ? static_cast<uint32_t>(end - copy.At) : copy.Used);
    }
  }
}

// The table's first `bytes` bytes (its header and the records before the
// first deleted one, which keep their places) copied as they are.
void CopyLeadingBytes(DbfTable& table, Copy& copy, uint64_t bytes) {
  platform::CheckedSeek(table.File, 0);
  for (uint64_t at = 0; at < bytes;) {
    const uint32_t room = copy.Size - copy.Used;
    const uint32_t step = bytes - at < room ? static_cast<uint32_t>(bytes - at) : room;
    platform::CheckedReadExact(table.File, copy.Buffer.Data() + copy.Used, step);
    copy.Used += step;
    at += step;
    if (copy.Used == copy.Size) {
      const uint64_t end = (copy.At + copy.Used) / WriteStep * WriteStep;
      Send(copy, end > copy.At ? static_cast<uint32_t>(end - copy.At) : copy.Used);
    }
  }
  // The block's next transfer must not take the file to be where it was.
  table.BlockFileAt = UINT64_MAX;
  table.FileEndAt = UINT64_MAX;
}

// The bytes the copy takes: exact when the deleted records after `from` are
// counted, else as if `from` were the only one.
uint64_t CopyBytes(const DbfTable& table, int32_t deleted) {
  return RecordsEnd(table, int64_t{table.RecordCount} - deleted) + 1;
}

bool HasRoom(DbfTable& table, PackCounts& counts, int32_t from) {
  const uint64_t free = platform::CheckedFreeSpace(table.File);
  counts.Needed = CopyBytes(table, 1);
  if (free >= counts.Needed + RoomMargin) return true;
  // Tight: the exact size, from the flags of the records still to come.
  int32_t deleted = 1;
  for (int32_t n = from + 1; n <= table.RecordCount; ++n)
    if (*GetRecord(table, n) == '*') ++deleted;
  counts.Needed = CopyBytes(table, deleted);
  return free >= counts.Needed + RoomMargin;
}

void Discard(Copy& copy) {
  KeepWorkFile(nullptr);
  if (platform::DosError e = platform::DosDiscardReplacement(copy.File))
    platform::RunError(e == platform::InvalidHandle ? e : platform::DiskWriteError, "delete " + copy.File.Name);
}

void PutLong(uint8_t* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

PackOutcome PackTable(DbfTable& table, PackCounts& counts, PackProgress progress, void* context) {
  counts = PackCounts{};
  const int32_t total = table.RecordCount;
  // Up to the first deleted record nothing changes.
  int32_t first = 0;
  while (counts.Read < total) {
    if (platform::InterruptPending()) return PackOutcome::Stopped;
    const uint8_t* p = GetRecord(table, ++counts.Read);
    if (*p == '*') {
      first = counts.Read;
      ++counts.Deleted;
      progress(counts, context);
      break;
    }
    ++counts.Kept;
    progress(counts, context);
  }
  if (first == 0) return PackOutcome::NothingDeleted;

  // Nobody changes the table from here to the end; the lock also keeps a
  // second pack of it out of the copy's name.
  HoldForChange(table);
  if (platform::CheckedLinkCount(table.File) > 1) return PackOutcome::Linked;
  if (!HasRoom(table, counts, first)) return PackOutcome::NoRoom;

  Copy copy;
  copy.Size = CopyBuffer;
  copy.Buffer = platform::StageBlock(copy.Size);
  if (copy.Buffer.Empty()) platform::RunError(platform::HeapOverflow, "pack " + table.File.Name);
  KeepWorkFile(&copy.File);
  platform::CheckedCreateReplacement(copy.File, table.File);
  platform::CheckedLock(copy.File, platform::LockMode::Exclusive);
  CopyLeadingBytes(table, copy, RecordsEnd(table, first - 1));

  bool stopped = false;
  while (counts.Read < total) {
    if (platform::InterruptPending()) {
      stopped = true;
      break;
    }
    const uint8_t* p = GetRecord(table, ++counts.Read);
    if (*p == '*') {
      ++counts.Deleted;
    } else {
      ++counts.Kept;
      Put(copy, p, table.RecordLength);
    }
    progress(counts, context);
  }
  if (!stopped) {
    const uint8_t eof = EndOfFile;
    Put(copy, &eof, 1);
    Flush(copy);
    uint8_t header[32];
    std::memcpy(header, table.OpenedHeader, sizeof header);
    StampToday(header + 1);
    PutLong(header + 4, counts.Kept);
    platform::CheckedSeek(copy.File, 0);
    platform::CheckedWrite(copy.File, header, sizeof header);
    // The commit point, as a load's: an interrupt noted until now still
    // stops the pack; from here on they are dropped and the pack completes.
    platform::IgnoreInterrupts();
    stopped = platform::InterruptPending();
  }
  copy.Buffer.Free();
  if (stopped) {
    Discard(copy);
    return PackOutcome::Stopped;
  }
  platform::CheckedReplace(copy.File, table.File);
  KeepWorkFile(nullptr);
  platform::CheckedClose(copy.File);
  table.RecordCount = counts.Kept;
  return PackOutcome::Packed;
}

}  // namespace table
