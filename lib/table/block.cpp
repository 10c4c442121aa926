// The record block: whole records moved to and from the file a block at a
// time, record access by number and by navigation code, appending.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "platform/dos/runtime.h"
#include "table/internal.h"
#include "table/table.h"

namespace table {

namespace {

constexpr uint32_t MaxBlockRecords = 4096;
constexpr uint32_t MaxBlockBytes = 65000;

uint64_t FilePosition(const DbfTable& table, int64_t n) {
  return uint64_t{table.HeaderLength} + uint64_t(n - 1) * table.RecordLength;
}

// The position in 64 bits: the end position of a full table is one past
// the largest record number, which CurrentRecord cannot hold.
int64_t Here(const DbfTable& table) {
  return table.AtEnd && TableFull(table) ? int64_t{MaxRecords} + 1 : int64_t{table.CurrentRecord};
}

void SetHere(DbfTable& table, int64_t n) {
  table.CurrentRecord = static_cast<int32_t>(std::min<int64_t>(n, MaxRecords));
}

}  // namespace

uint16_t BlockRecordsFor(double memoryFactor, uint16_t recordLength) {
  // Negative factors are not meaningful; they get the default like 0.
  if (memoryFactor > MaxBlockRecords || memoryFactor <= 0) memoryFactor = MaxBlockRecords;
  uint32_t budget = platform::MaxAvail();
  if (memoryFactor <= 1) {
    budget = static_cast<uint32_t>(std::floor(budget * memoryFactor));
    memoryFactor = MaxBlockRecords;
  }
  budget = std::min(budget, MaxBlockBytes);
  const uint32_t fit = budget / (uint32_t{recordLength} + 1);
  const auto wanted = static_cast<uint32_t>(memoryFactor);
  return static_cast<uint16_t>(std::min(wanted, fit));
}

namespace {

// Sequential reading and appending move block after block; only a jump
// costs a seek. Before the first load the position is not known.
void SeekBlock(DbfTable& table, uint64_t at) {
  if (table.BlockFirst > 0 && table.BlockFileAt == at) return;
  platform::CheckedSeek(table.File, at);
}

}  // namespace

void FlushBlock(DbfTable& table) {
  if (!table.BlockDirty) return;
  const uint64_t at = FilePosition(table, table.BlockFirst);
  SeekBlock(table, at);
  table.Written = true;
  platform::CheckedWrite(table.File, table.BlockBuffer.Data(), table.BlockBytes);
  table.BlockFileAt = at + table.BlockBytes;
  if (table.FileEndAt != UINT64_MAX && table.BlockFileAt > table.FileEndAt) table.FileEndAt = table.BlockFileAt;
  table.BlockDirty = false;
  const int64_t last = table.BlockFirst + table.BlockBytes / table.RecordLength - 1;
  if (last > table.WrittenTo) table.WrittenTo = last;
}

void LoadBlock(DbfTable& table, int64_t n) {
  if (table.BlockFirst <= n && n <= table.BlockLast && table.BlockFirst > 0) return;
  FlushBlock(table);
  const uint64_t at = FilePosition(table, n);
  SeekBlock(table, at);
  // Nothing lies at or past the end of a file no one else writes.
  const bool alone = table.File.Lock == platform::LockMode::Exclusive;
  const uint32_t got =
      alone && at >= table.FileEndAt ? 0 : platform::CheckedRead(table.File, table.BlockBuffer.Data(), table.BlockSize);
  if (alone && got < table.BlockSize) table.FileEndAt = at + got;
  // Slots past the end of the file are blank, never what an earlier block
  // left there. A block that starts past the last record (where appending
  // loads it) needs no filling: its slots are beyond the record count, so
  // each is blanked when it is fetched, and it only ever grows by records
  // appended one after the other.
  if (got < table.BlockSize && n <= table.RecordCount) std::memset(table.BlockBuffer.Data() + got, ' ', table.BlockSize - got);
  table.BlockBytes = static_cast<uint16_t>(got);
  table.BlockFileAt = at + got;
  table.BlockFirst = n;
  table.BlockLast = n + table.BlockRecords - 1;
}

namespace detail {

uint8_t* GetAnyRecord(DbfTable& table, int32_t code) {
  const bool explicitNumber = code > 0;
  const int64_t count = table.RecordCount;
  int64_t n = code;
  int step = 1;
  if (!explicitNumber) {
    switch (code) {
      case AppendRecord:
        n = count + 1;
        step = -1;
        break;
      case PreviousRecord:
        n = Here(table) - 1;
        step = -1;
        break;
      case FirstRecord: n = 1; break;
      case LastRecord:
        n = count;
        step = -1;
        break;
      default: n = Here(table) + 1; break;
    }
  }
  // Going back past record 1 (from the first record, on an empty table, or
  // over deleted records at the start) turns round at the top: the result is
  // what FirstRecord gives, so no position outside the table is ever used.
  auto turnAtTop = [&]() {
    if (n < 1) {
      n = 1;
      step = 1;
    }
  };
  turnAtTop();
  if (n > count) {
    n = count + 1;
    table.AtEnd = true;
  } else {
    table.AtEnd = false;
  }
  table.AtTop = false;
  uint8_t* p;
  while (true) {
    LoadBlock(table, n);
    p = detail::Slot(table, n);
    if (table.AtEnd) std::memset(p, ' ', table.RecordLength);
    if (explicitNumber || !table.SkipDeleted || *p != '*') break;
    n += step;
    turnAtTop();
    if (n > count) {
      n = count + 1;
      table.AtEnd = true;
    }
  }
  SetHere(table, n);
  return p;
}

void MarkAnyWritten(DbfTable& table) {
  if (table.CurrentRecord == 0) return;
  if (table.AtEnd) {
    // A count past the largest there is would wrap negative and the table
    // would open nowhere again.
    if (TableFull(table)) platform::RunError(platform::DiskWriteError, "write " + table.File.Name);
    if (!table.TailKept) KeepTail(table);
  }
  if (!table.HoldsInterrupts || table.File.Lock != platform::LockMode::Exclusive) HoldForChange(table);
  table.BlockDirty = true;
  table.Changed = true;
  // The written record always goes out with the block, even when the file
  // held less than the block reaches (an appended record, a file another
  // handle cut).
  const uint64_t slotEnd = uint64_t(Here(table) - table.BlockFirst + 1) * table.RecordLength;
  table.BlockBytes =
      static_cast<uint16_t>(std::min<uint64_t>(std::max<uint64_t>(table.BlockBytes, slotEnd), table.BlockSize));
  if (table.AtEnd) {
    ++table.RecordCount;
    table.AtEnd = false;
  } else {
    table.Rewritten = true;
  }
}

}  // namespace detail

}  // namespace table
