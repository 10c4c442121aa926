// dBASE III tables: open with the header checked, read and append records
// through one block of whole records, empty, and close with the end of the
// file and the header written.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "text/short_string.h"

namespace table {

inline constexpr uint16_t MaxFields = 128;
inline constexpr uint16_t NotDbaseFile = 103;

struct DbfField {
  text::ShortString<11> Name;
  char Type = 0;
  uint8_t Length = 0;
  uint8_t Decimals = 0;
  uint16_t Offset = 0;  // 1-based position in the record; the flag is 1
};

struct DbfTable {
  platform::DosFile File;
  uint8_t FieldCount = 0;
  DbfField Fields[MaxFields + 1];  // slots 1 to FieldCount
  uint16_t HeaderLength = 0;
  uint16_t RecordLength = 0;
  int32_t CurrentRecord = 0;
  int32_t RecordCount = 0;
  bool AtTop = false;
  bool AtEnd = false;
  bool Changed = false;
  bool SkipDeleted = true;
  uint16_t BlockRecords = 0;
  uint16_t BlockSize = 0;
  int32_t BlockFirst = 0;
  int32_t BlockLast = 0;
  bool BlockDirty = false;
  uint8_t* BlockBuffer = nullptr;
  uint16_t BlockBytes = 0;
  // Interrupts are held from the first change until the table is closed.
  bool HoldsInterrupts = false;
  // Where the file stands after the last block transfer (meaningful once a
  // block is loaded): a block that follows on where the last one ended
  // needs no positioning.
  uint64_t BlockFileAt = 0;
};

// Set before the first OpenTable to keep the banner line off the screen.
extern bool BannerShown;

// How a table is opened: for reading and writing (every table a program may
// change), or for reading only (a source that is only read, which may then
// be a file the user cannot write). Either way the lock is shared until the
// first change, and a read-only table refuses any change (access denied).
enum class TableAccess : uint8_t { ReadWrite, ReadOnly };

// result: 0 open; a DOS error code; NotDbaseFile when the header check fails.
void OpenTable(DbfTable& table, std::string_view name, double memoryFactor, uint16_t& result,
               TableAccess access = TableAccess::ReadWrite);
void CloseTable(DbfTable& table);
void ZapTable(DbfTable& table);
void StampToday(uint8_t date[3]);
text::ShortString<11> FieldNameOf(const uint8_t name[11]);

// Navigation codes for GetRecord.
inline constexpr int32_t NextRecord = 0;
inline constexpr int32_t AppendRecord = -1;
inline constexpr int32_t PreviousRecord = -2;
inline constexpr int32_t FirstRecord = -3;
inline constexpr int32_t LastRecord = -4;

uint16_t BlockRecordsFor(double memoryFactor, uint16_t recordLength);
// The record's RecordLength bytes inside the block, flag byte first; valid
// until the next GetRecord or CloseTable on the table.
uint8_t* GetRecord(DbfTable& table, int32_t n);
void MarkWritten(DbfTable& table);
void LoadBlock(DbfTable& table, int32_t n);
void FlushBlock(DbfTable& table);

}  // namespace table
