// Packing a table into a copy that then takes its place whole.
#include <cstring>
#include <string>

#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "platform/dos/runtime.h"
#include "table/internal.h"
#include "table/table.h"
#include "text/byte_order.h"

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
// and sent in writes of WriteStep that end WriteOffset past a multiple of
// it (the first and last aside): on this host's page cache the cheapest
// pattern measured, where writes ending on the multiples themselves were
// slower.
constexpr uint32_t WriteStep = 1u << 20;
constexpr uint32_t WriteOffset = 4u << 10;
constexpr uint32_t CopyBuffer = WriteStep + (64u << 10);
// How far the pack reads on before it lets the table's pages it passed go.
constexpr uint64_t ForgetStep = 8u << 20;
// An in-place pack's batch of moved records.
constexpr uint32_t MovesBuffer = 256u << 10;

// The end of the copy's next write: the last step boundary the buffer
// reaches, or all it holds.
uint32_t SendCount(uint64_t at, uint32_t used) {
  const uint64_t end = at + used;
  if (end < WriteOffset) return used;
  const uint64_t cut = (end - WriteOffset) / WriteStep * WriteStep + WriteOffset;
  return cut > at ? static_cast<uint32_t>(cut - at) : used;
}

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
      Send(copy, SendCount(copy.At, copy.Used));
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
    if (copy.Used == copy.Size) Send(copy, SendCount(copy.At, copy.Used));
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

// The caller's progress, told at every Step-th record read: a running
// target instead of a division at every record.
struct Progress {
  PackProgress Call;
  void* Context;
  int32_t Step;
  int32_t Due;
  void Tell(const PackCounts& counts) {
    if (counts.Read < Due) return;
    Due += Step;
    Call(counts, Context);
  }
};

void Discard(Copy& copy) {
  KeepWorkFile(nullptr);
  if (platform::DosError e = platform::DosDiscardReplacement(copy.File))
    platform::RunError(e == platform::InvalidHandle ? e : platform::DiskWriteError, "delete " + copy.File.Name);
}

// Packing in place, for a table no copy can stand in for: each active
// record after the first deleted one moves down to its packed slot. The
// moves go out in batches whose slots all lie below the first of their
// records, so that whatever a failed write leaves of a batch, every record
// not yet moved is still whole where it was; the slots from the first
// unmoved one up to that record are the table's gap (GapFirst, GapLast).
struct InPlace {
  platform::StageBlock Buffer;
  uint32_t Capacity = 0;  // records the buffer holds
  uint32_t Held = 0;      // records in it, for slots Moved + 1 on
  int32_t Moved = 0;      // slots written with their packed record
  int32_t FirstHeld = 0;  // where the first record held came from
};

void SendMoves(DbfTable& table, InPlace& moves) {
  if (moves.Held == 0) return;
  platform::CheckedSeek(table.File, RecordsEnd(table, moves.Moved));
  table.Written = true;
  table.Rewritten = true;
  platform::CheckedWrite(table.File, moves.Buffer.Data(), moves.Held * uint32_t{table.RecordLength});
  // The block's next transfer must not take the file to be where it was.
  table.BlockFileAt = UINT64_MAX;
  table.FileEndAt = UINT64_MAX;
  moves.Moved += static_cast<int32_t>(moves.Held);
  moves.Held = 0;
  table.GapFirst = moves.Moved + 1;
}

PackOutcome PackInPlace(DbfTable& table, PackCounts& counts, Progress& progress, const std::string& why) {
  platform::AddEndNote("packed in place: a power cut during this run could have damaged the table (" + why + ")");
  counts.InPlace = true;
  InPlace moves;
  moves.Capacity = MovesBuffer / table.RecordLength;
  if (moves.Capacity == 0) moves.Capacity = 1;
  moves.Buffer = platform::StageBlock(moves.Capacity * uint32_t{table.RecordLength});
  if (moves.Buffer.Empty()) platform::RunError(platform::HeapOverflow, "pack " + table.File.Name);
  moves.Moved = counts.Kept;
  table.GapFirst = moves.Moved + 1;
  table.GapLast = counts.Read;
  const int32_t total = table.RecordCount;
  while (counts.Read < total) {
    // A pass stopped half way would leave records twice under the old
    // count: it is finished first, and the run stops after the close.
    bool told = false;
    if (!counts.Finishing && platform::InterruptPending()) counts.Finishing = told = true;
    const int32_t n = ++counts.Read;
    const uint8_t* p = GetRecord(table, n);
    if (*p == '*') {
      ++counts.Deleted;
    } else {
      ++counts.Kept;
      if (moves.Held == moves.Capacity || (moves.Held > 0 && counts.Kept >= moves.FirstHeld)) SendMoves(table, moves);
      if (moves.Held == 0) moves.FirstHeld = n;
      std::memcpy(moves.Buffer.Data() + moves.Held * uint32_t{table.RecordLength}, p, table.RecordLength);
      ++moves.Held;
    }
    table.GapLast = moves.Held > 0 ? moves.FirstHeld - 1 : n;
    if (told) {
      progress.Call(counts, progress.Context);
    } else {
      progress.Tell(counts);
    }
  }
  SendMoves(table, moves);
  table.GapLast = total;
  moves.Buffer.Free();
  table.RecordCount = counts.Kept;
  table.Changed = true;
  return PackOutcome::Packed;
}

}  // namespace

void MarkGapDeleted(DbfTable& table) {
  // A close whose header write failed may have put the new count in all
  // the same: under it the table is packed, and the gap lies past its end.
  uint8_t header[8];
  platform::CheckedSeek(table.File, 0);
  platform::CheckedReadExact(table.File, header, sizeof header);
  const auto count = static_cast<int32_t>(text::LeLong(header + 4));
  if (count != table.OpenedCount) return;
  const uint8_t deleted = '*';
  for (int32_t n = table.GapFirst; n > 0 && n <= table.GapLast; ++n) {
    platform::CheckedSeek(table.File, RecordsEnd(table, n - 1));
    platform::CheckedWrite(table.File, &deleted, 1);
  }
  table.GapFirst = table.GapLast = 0;
  platform::CheckedSync(table.File);
}

PackOutcome PackTable(DbfTable& table, PackCounts& counts, PackProgress call, void* context, int32_t step) {
  counts = PackCounts{};
  Progress progress{call, context, step > 0 ? step : 1, step > 0 ? step : 1};
  const int32_t total = table.RecordCount;
  // Up to the first deleted record nothing changes.
  int32_t first = 0;
  while (counts.Read < total) {
    if (platform::InterruptPending()) return PackOutcome::Stopped;
    const uint8_t* p = GetRecord(table, ++counts.Read);
    if (*p == '*') {
      first = counts.Read;
      ++counts.Deleted;
      progress.Tell(counts);
      break;
    }
    ++counts.Kept;
    progress.Tell(counts);
  }
  if (first == 0) return PackOutcome::NothingDeleted;

  // Nobody changes the table from here to the end; the lock also keeps a
  // second pack of it out of the copy's name.
  HoldForChange(table);
  if (platform::CheckedLinkCount(table.File) > 1) return PackOutcome::Linked;

  Copy copy;
  KeepWorkFile(&copy.File);
  // Made before the room is asked: it removes what killed runs left first.
  std::string why;
  if (platform::DosError e = platform::DosCreateReplacement(copy.File, table.File, &why)) {
    KeepWorkFile(nullptr);
    if (e == platform::CannotKeep) return PackInPlace(table, counts, progress, why);
    platform::RunError(e, "create " + copy.File.Name);
  }
  if (!HasRoom(table, counts, first)) {
    Discard(copy);
    return PackOutcome::NoRoom;
  }
  copy.Size = CopyBuffer;
  copy.Buffer = platform::StageBlock(copy.Size);
  if (copy.Buffer.Empty()) platform::RunError(platform::HeapOverflow, "pack " + table.File.Name);
  platform::CheckedLock(copy.File, platform::LockMode::Exclusive);
  CopyLeadingBytes(table, copy, RecordsEnd(table, first - 1));

  bool stopped = false;
  // The table's pages read are let go as the pack passes them: the copy
  // takes its place, and a page cache holding both files whole is what
  // slowed the large packs most.
  uint64_t forgotten = 0;
  while (counts.Read < total) {
    if (platform::InterruptPending()) {
      stopped = true;
      break;
    }
    if (table.BlockFileAt != UINT64_MAX && table.BlockFileAt >= forgotten + ForgetStep) {
      // Only the range passed since the last time: asked from the start
      // each time, the host walks the whole range again.
      platform::DosForgetCached(table.File, forgotten, table.BlockFileAt);
      forgotten = table.BlockFileAt;
    }
    const uint8_t* p = GetRecord(table, ++counts.Read);
    if (*p == '*') {
      ++counts.Deleted;
    } else {
      ++counts.Kept;
      Put(copy, p, table.RecordLength);
    }
    progress.Tell(counts);
    // The rest of the records the block holds, each run of active ones
    // copied in one piece.
    const uint8_t* held = nullptr;
    const uint32_t count = HeldAfter(table, held);
    const uint8_t* run = held;
    uint32_t runBytes = 0;
    for (uint32_t k = 0; k < count; ++k, held += table.RecordLength) {
      if (platform::InterruptPending()) {
        stopped = true;
        break;
      }
      ++counts.Read;
      if (*held == '*') {
        ++counts.Deleted;
        if (runBytes > 0) Put(copy, run, runBytes);
        run = held + table.RecordLength;
        runBytes = 0;
      } else {
        ++counts.Kept;
        runBytes += table.RecordLength;
      }
      progress.Tell(counts);
    }
    if (runBytes > 0) Put(copy, run, runBytes);
    if (count > 0) TakeHeld(table, counts.Read);
    if (stopped) break;
  }
  if (!stopped) {
    const uint8_t eof = EndOfFile;
    Put(copy, &eof, 1);
    Flush(copy);
    uint8_t header[32];
    std::memcpy(header, table.OpenedHeader, sizeof header);
    StampToday(header + 1);
    text::PutLeLong(header + 4, static_cast<uint32_t>(counts.Kept));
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
