// The record block: whole records moved to and from the file a block at a
// time, record access by number and by navigation code, appending.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dos.h"
#include "platform/memory.h"
#include "table/table.h"
#include "table/internal.h"

namespace table {

namespace {

constexpr uint32_t kMaxBlockRecords = 4096;
constexpr uint32_t kMaxBlockBytes = 65000;

uint64_t FilePosition(const DbfTable& table, int32_t n) {
  return uint64_t{table.HeaderLength} + uint64_t(n - 1) * table.RecordLength;
}

uint8_t* Slot(DbfTable& table, int32_t n) {
  return table.BlockBuffer + std::size_t(n - table.BlockFirst) * table.RecordLength;
}

}  // namespace

uint16_t BlockRecordsFor(double memoryFactor, uint16_t recordLength) {
  // Negative factors are not meaningful; they get the default like 0.
  if (memoryFactor > kMaxBlockRecords || memoryFactor <= 0) memoryFactor = kMaxBlockRecords;
  uint32_t budget = platform::MaxAvail();
  if (memoryFactor <= 1) {
    budget = static_cast<uint32_t>(std::floor(budget * memoryFactor));
    memoryFactor = kMaxBlockRecords;
  }
  budget = std::min(budget, kMaxBlockBytes);
  const uint32_t fit = budget / (uint32_t{recordLength} + 1);
  const auto wanted = static_cast<uint32_t>(memoryFactor);
  return static_cast<uint16_t>(std::min(wanted, fit));
}

void FlushBlock(DbfTable& table) {
  if (!table.BlockDirty) return;
  platform::CheckedSeek(table.File, FilePosition(table, table.BlockFirst));
  platform::CheckedWrite(table.File, table.BlockBuffer, table.BlockBytes);
  table.BlockDirty = false;
}

void LoadBlock(DbfTable& table, int32_t n) {
  if (table.BlockFirst <= n && n <= table.BlockLast && table.BlockFirst > 0) return;
  FlushBlock(table);
  platform::CheckedSeek(table.File, FilePosition(table, n));
  const uint32_t got = platform::CheckedRead(table.File, table.BlockBuffer, table.BlockSize);
  // Slots past the end of the file are blank, never what an earlier block
  // left there.
  if (got < table.BlockSize) std::memset(table.BlockBuffer + got, ' ', table.BlockSize - got);
  table.BlockBytes = static_cast<uint16_t>(got);
  table.BlockFirst = n;
  table.BlockLast = n + table.BlockRecords - 1;
}

uint8_t* GetRecord(DbfTable& table, int32_t n) {
  const bool explicitNumber = n > 0;
  int step = 1;
  if (!explicitNumber) {
    switch (n) {
      case AppendRecord:
        n = table.RecordCount + 1;
        step = -1;
        break;
      case PreviousRecord:
        n = table.CurrentRecord - 1;
        step = -1;
        break;
      case FirstRecord:
        n = 1;
        break;
      case LastRecord:
        n = table.RecordCount;
        step = -1;
        break;
      default:
        n = table.CurrentRecord + 1;
        break;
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
  if (n > table.RecordCount) {
    n = table.RecordCount + 1;
    table.AtEnd = true;
  } else {
    table.AtEnd = false;
  }
  table.AtTop = false;
  uint8_t* p;
  while (true) {
    LoadBlock(table, n);
    p = Slot(table, n);
    if (table.AtEnd) std::memset(p, ' ', table.RecordLength);
    if (explicitNumber || !table.SkipDeleted || *p != '*') break;
    n += step;
    turnAtTop();
    if (n > table.RecordCount) {
      n = table.RecordCount + 1;
      table.AtEnd = true;
    }
  }
  table.CurrentRecord = n;
  return p;
}

void MarkWritten(DbfTable& table) {
  if (table.CurrentRecord == 0) return;
  HoldForChange(table);
  table.BlockDirty = true;
  table.Changed = true;
  // The written record always goes out with the block, even when the file
  // held less than the block reaches (an appended record, a file another
  // handle cut).
  const uint32_t slotEnd = uint32_t(table.CurrentRecord - table.BlockFirst + 1) * table.RecordLength;
  table.BlockBytes = static_cast<uint16_t>(std::min<uint32_t>(std::max<uint32_t>(table.BlockBytes, slotEnd), table.BlockSize));
  if (table.AtEnd) {
    ++table.RecordCount;
    table.AtEnd = false;
  }
}

}  // namespace table
