// dBASE III tables: open with the header checked, read and append records
// through one block of whole records, empty, and close with the end of the
// file and the header written.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "text/short_string.h"

namespace table {

// The library's name and version: its banner line on the first open, and
// the programs' title screens and --version.
inline constexpr std::string_view LibraryName = "Tessaran III Routines";
inline constexpr std::string_view LibraryVersion = "4.2a";

inline constexpr uint16_t MaxFields = 128;
inline constexpr uint16_t NotDbaseFile = 103;
// The header's count is 32-bit signed: no table holds more records.
inline constexpr int32_t MaxRecords = INT32_MAX;
// How many of the bytes after a table's records (its end mark, a writer's
// padding) are kept when the first record is appended, to be put back
// should the appends be abandoned; any after them are then cut off.
inline constexpr uint16_t KeptTailBytes = 512;

struct DbfField {
  text::ShortString<11> Name;
  char Type = 0;
  uint8_t Length = 0;
  uint8_t Decimals = 0;
  uint16_t Offset = 0;  // 1-based position in the record; the flag is 1
};

// Another xBase table, which OpenTable refuses (NotDbaseFile) like any file
// that is not a dBASE III table: its version byte, the product that writes
// tables so marked ("Visual FoxPro"), and the extension of the production
// index its header marks (".MDX", ".CDX"), empty when it marks none.
struct ForeignTable {
  uint8_t Version = 0;
  std::string_view Kind;
  std::string_view IndexExt;
};

// A table owns its file and its block: move-only, so that no second copy
// can write the block or close the file apart from it.
struct DbfTable {
  DbfTable() = default;
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;
  DbfTable(DbfTable&&) = default;
  DbfTable& operator=(DbfTable&&) = default;
  ~DbfTable() = default;

  platform::DosFile File;
  // Set by an OpenTable that refused the file as NotDbaseFile: the other
  // xBase table its header names (Version 0 when it names none), so that
  // the caller words its refusal without a second look at the file.
  ForeignTable Foreign;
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
  // Slot numbers, 64-bit: a block near the last record a table can hold
  // reaches past it (the end position of a full table is MaxRecords + 1).
  int64_t BlockFirst = 0;
  int64_t BlockLast = 0;
  bool BlockDirty = false;
  platform::MemBlock BlockBuffer;  // BlockSize bytes
  // Where the loaded block's bytes are: BlockBuffer's, or for a block that
  // follows the staged ones (below), its place at the stage's end, so that
  // its records are laid where they are sent from.
  uint8_t* Block = nullptr;
  uint16_t BlockBytes = 0;
  // Appended blocks gathered for one larger write (a table held alone):
  // the file takes the same bytes in the same order, in fewer calls. While
  // it holds bytes the file stands at StageAt, where its first byte goes;
  // StagedTo is the last record it holds.
  platform::StageBlock Stage;
  uint32_t StageUsed = 0;
  uint32_t StageLimit = 0;
  uint64_t StageAt = 0;
  int64_t StagedTo = 0;
  // Interrupts are held from the first change until the table is closed.
  bool HoldsInterrupts = false;
  // Where the file stands after the last block transfer (meaningful once a
  // block is loaded): a block that follows on where the last one ended
  // needs no positioning.
  uint64_t BlockFileAt = 0;
  // Where the file ends, once a block's read found its end while the table
  // was held alone (UINT64_MAX: not known); block writes move it on. A block
  // that starts there, as each new block of an append does, is not read.
  uint64_t FileEndAt = UINT64_MAX;
  // The table as it was opened, for CloseTableAsOpened: its length, its
  // count, and the bytes after its records as they were before the first
  // appended record was made (TailKept).
  uint64_t OpenedSize = 0;
  int32_t OpenedCount = 0;
  uint8_t OpenedHeader[32] = {};
  bool Zapped = false;
  // Zapped by copy (ZapTableByCopy): File is then the copy, which takes the
  // table's place at the close, and Original the table's own handle, kept
  // locked for the rename; Replaced once it has taken the place.
  bool ByCopy = false;
  bool Replaced = false;
  platform::DosFile Original;
  bool TailKept = false;  // set with the first appended record
  uint16_t TailBytes = 0;
  uint8_t Tail[KeptTailBytes] = {};
  // What a run that ends part way must undo (the exit procedure): a record
  // written over in place (a change no put-back can take back), any write to
  // the file tried, a header write tried, the new count of a close written
  // (from there on the table stays as it is), and the last record number
  // known to be in the file after the block transfers.
  bool Rewritten = false;
  bool Written = false;
  bool HeaderWritten = false;
  bool Committed = false;
  int64_t WrittenTo = 0;
  // An in-place pack's slots, from GapFirst to GapLast, that hold no active
  // record of their own (records moved down already, deleted ones, a slot
  // half written): marked deleted should the run end before the close
  // writes the new count, so the old count shows every active record once.
  int32_t GapFirst = 0;
  int32_t GapLast = 0;
};

// What the run's first OpenTable does before anything else: the banner line
// of a program that shows one, handed down by it (this layer writes nothing
// of its own). Called once; none unless a program sets one.
using FirstOpenHook = void (*)();
void SetFirstOpenHook(FirstOpenHook hook);

// How a table is opened: for reading and writing (every table a program may
// change), or for reading only (a source that is only read, which may then
// be a file the user cannot write). Either way the lock is shared until the
// first change, and a read-only table refuses any change (access denied).
enum class TableAccess : uint8_t { ReadWrite, ReadOnly };

// The one rule on a header's sizes that every reader of tables follows,
// whatever the flavour: the header holds its fixed 32 bytes (with nothing
// after them, a table of no fields), reaches no further than the file, records are at
// least a byte long, and every record the count promises is in the file
// (the final 0x1A is optional). A count past 2^31 - 1 is no count a writer
// keeps. What the first fault is, for a reader that names it.
enum class SizeFault : uint8_t { None, HeaderTooShort, HeaderPastEnd, NoRecordLength, CountPastEnd };
inline constexpr uint16_t MinHeaderLength = 32;
SizeFault CheckSizes(uint16_t headerLength, uint16_t recordLength, uint32_t count, uint64_t fileSize);

// The file a table name opens: ".DBF" added when the last part of the name
// has no dot.
std::string TableFileName(std::string_view name);
// result: 0 open; a DOS error code; NotDbaseFile when the header check fails.
// A table is a regular file: a directory, pipe, device or socket is refused
// with access denied (5) before anything could wait on it.
void OpenTable(DbfTable& table, std::string_view name, double memoryFactor, uint16_t& result,
               TableAccess access = TableAccess::ReadWrite);
// A table that grows is committed when its new count is written, after its
// records and end mark are on the disk: an interrupt noted before then puts
// the records appended since the open back (CloseTableAsOpened; a table
// zapped in place keeps its new records, counted; one zapped by copy stays as
// it was, the copy removed), and from then on interrupts are dropped, so the
// run that got this far completes. A table zapped by copy is committed when
// the copy, counted and synced, takes its place.
void CloseTable(DbfTable& table);

// Reads the header of the file a table name opens and names what kind of
// xBase table it is; false for a dBASE III table, a file that is no xBase
// table at all, or one that cannot be read.
bool FindForeignTable(std::string_view name, ForeignTable& foreign);
// Whether a version byte is one of another xBase product's (the same list).
bool IsForeignVersion(uint8_t version);
// Abandons the records appended since the open and closes the table: the
// file is cut back to its old length and its old last bytes are written
// again, under the header it kept all along. When more than KeptTailBytes
// followed the records, the file ends after the first KeptTailBytes of them
// (its records and count as they were). Only for a table whose changes are
// records appended after its own (not zapped in place, nothing rewritten in
// place); for a table zapped by copy the copy is removed and the table was
// never touched.
//
// A run that ends with a table changed and not yet closed (a run-time error,
// any end before the close committed) has it put back by the table layer's
// exit procedure, before the error is reported: a table of appended records
// byte for byte as it was opened; one zapped by copy as it was, the copy
// removed (unless the copy has taken its place already); one zapped in place
// with the new records known to be in the file, under a count of them. A
// table written over in place, one
// whose close has committed, and a file nothing was written to stay as they
// are.
void CloseTableAsOpened(DbfTable& table);
// The close of a job that stopped before its end (an interrupt, a full
// table, a refused load): without ZAP the table goes back to what it was
// (CloseTableAsOpened), as does one zapped by copy; zapped in place, its old
// records are gone already and the new ones written so far stay, counted
// (CloseTable).
void CloseTableStopped(DbfTable& table);
// No record can be appended: the count is at MaxRecords.
inline bool TableFull(const DbfTable& table) { return table.RecordCount == MaxRecords; }
// A field of type M: its bytes are a block number in the table's own memo
// file, meaningless in another table's.
bool HasMemoFields(const DbfTable& table);
// A .DBF beside a .SHP of the same name (in any case) is a shapefile's
// attribute table: its records match the shapes one to one, so it must not be
// packed, emptied or added to on its own. Looked for beside the name given
// and beside the file it reaches through links. The name as OpenTable takes it.
bool IsShapefileTable(std::string_view name);
// Whether the file a name names (as given, no extension added) is a table:
// a regular file whose header passes the check OpenTable makes. Only looked
// at, never locked or changed; a pipe or device is no table and is not opened.
bool IsTableFile(std::string_view name);
// The same check of a file's first `got` bytes (up to HeaderReadBytes of
// them) and its size.
inline constexpr uint32_t HeaderReadBytes = 32 + 32 * MaxFields;
bool IsTableHeader(const uint8_t* header, uint32_t got, uint64_t fileSize);
void ZapTable(DbfTable& table);

// Emptying a table for the new records a run then adds (ZAP of a load or an
// append), so that the run is all or nothing: the new table is built as a
// copy beside the old one (the old header and descriptors stamped today,
// count 0), the records go into it through the table's block, and the close
// writes them, the end mark and the count, syncs, and puts the copy in the
// table's place (platform::DosReplace). Until then the table is
// untouched: a stop (CloseTableStopped, CloseTableAsOpened, an interrupt
// before the close committed) or a run-time error (the exit procedure)
// removes the copy and leaves the table exactly as it was. The table and the
// copy are held locked for change from here to the close.
//
// `newBytes` is what the new records will take, as far as the caller knows
// it (0: not known, not checked). True: emptied by copy. False: no copy can
// be made (a folder that takes no new file, a table whose owner or
// attributes a copy could not keep, one with other names, too little room
// for the copy), with `why` saying so in a few words and nothing changed but
// the table's lock, taken for the change; the caller then empties it in place
// (ZapTableInPlace) or closes it unchanged.
bool ZapTableByCopy(DbfTable& table, uint64_t newBytes, std::string& why);
// ZapTable, with a line for standard error at the end of the run that the
// table was emptied in place, so that this run was not safe against a power
// cut, and why.
void ZapTableInPlace(DbfTable& table, std::string_view why);
// By copy where one can be made, else in place with its note: true by copy.
bool ZapTableForRefill(DbfTable& table, uint64_t newBytes);

// Packing a table: its active records written to a copy beside it, which
// then takes its place whole (platform::DosReplace), so that at any moment,
// a power cut included, the table is either as it was or packed. The copy is
// what packing in place would leave: the header stamped today with the new
// count, the active records in order, the end mark. A table without deleted
// records is not touched; one with other names (hard links) is refused, since
// the copy would take the place of one name only, and so is one whose file
// system has no room for the copy. An interrupt, asked after every record
// and once more before the copy takes the table's place, stops the pack with
// the copy removed and the table as it was; so does a run-time error (the
// exit procedure removes the copy). The table is held locked for change from
// the first deleted record to the end, the copy too. Left open either way.
//
// Where no copy can keep what the table has (platform::CannotKeep: a folder
// that takes no new file, an owner only the superuser could give back, an
// attribute that cannot be set), the table is packed in place instead, with
// a note at the end of the run that it was not safe against a power cut:
// the active records move down over the gaps and CloseTable writes the new
// count and cuts the file (InPlace set, Changed too). An interrupt does not
// stop that pass (Finishing set, the run stops after the close); should the
// run fail before the close wrote the count, the exit procedure marks the
// slots whose records moved down deleted, so the old count shows every
// active record once.
enum class PackOutcome : uint8_t { Packed, NothingDeleted, Linked, NoRoom, Stopped };
struct PackCounts {
  int32_t Read = 0;
  int32_t Deleted = 0;
  int32_t Kept = 0;
  uint64_t Needed = 0;  // for NoRoom: the bytes the copy takes
  bool InPlace = false;
  bool Finishing = false;  // an interrupt came during an in-place pass
};
// Told the counts as the pack goes, with the context PackTable was given:
// at every `step`-th record read, and at the record an interrupt made an
// in-place pass finish.
using PackProgress = void (*)(const PackCounts& counts, void* context);
PackOutcome PackTable(DbfTable& table, PackCounts& counts, PackProgress progress, void* context, int32_t step = 1);
void StampToday(uint8_t date[3]);
text::ShortString<11> FieldNameOf(const uint8_t name[11]);

// Navigation codes for GetRecord.
inline constexpr int32_t NextRecord = 0;
inline constexpr int32_t AppendRecord = -1;
inline constexpr int32_t PreviousRecord = -2;
inline constexpr int32_t FirstRecord = -3;
inline constexpr int32_t LastRecord = -4;

uint16_t BlockRecordsFor(double memoryFactor, uint16_t recordLength);

// A record GetRecord(NextRecord) passes over: a deleted one, while the table
// skips them.
inline bool PassedOver(const DbfTable& table, const uint8_t* record) { return *record == '*' && table.SkipDeleted; }

namespace detail {
// Every case of GetRecord and MarkWritten; the inline forms below settle the
// common ones themselves, with the same outcome.
uint8_t* GetAnyRecord(DbfTable& table, int32_t n);
void MarkAnyWritten(DbfTable& table);
inline uint8_t* Slot(DbfTable& table, int64_t n) {
  return table.Block + std::size_t(n - table.BlockFirst) * table.RecordLength;
}
// The new record's slot at the end when the loaded block holds it, with the
// position moved there (its bytes still to be laid); otherwise nullptr and
// nothing changed.
inline uint8_t* NewSlotInBlock(DbfTable& table) {
  const int64_t want = int64_t{table.RecordCount} + 1;
  if (table.BlockFirst <= 0 || want < table.BlockFirst || want > table.BlockLast) return nullptr;
  table.AtEnd = true;
  table.AtTop = false;
  table.CurrentRecord = want > MaxRecords ? MaxRecords : static_cast<int32_t>(want);
  return Slot(table, want);
}
}  // namespace detail

// The record's RecordLength bytes inside the block, flag byte first; valid
// until the next GetRecord or CloseTable on the table. The end position of
// a full table lies past the last record number there is: CurrentRecord is
// then MaxRecords, with AtEnd set.
inline uint8_t* GetRecord(DbfTable& table, int32_t n) {
  // The record loops ask for a record by number, the next record or the new
  // one at the end, once per record, and nearly always find it in the loaded
  // block: those cases are settled here, inline.
  if (table.BlockFirst > 0) {
    if (n > 0) {
      if (n >= table.BlockFirst && n <= table.BlockLast && n <= table.RecordCount) {
        table.AtEnd = false;
        table.AtTop = false;
        table.CurrentRecord = n;
        return detail::Slot(table, n);
      }
    } else if (n == AppendRecord) {
      if (uint8_t* p = detail::NewSlotInBlock(table)) {
        std::memset(p, ' ', table.RecordLength);
        return p;
      }
    } else if (n == NextRecord && !table.AtEnd) {
      // Deleted records are passed over while they lie in the block.
      const int64_t last = table.BlockLast < table.RecordCount ? table.BlockLast : int64_t{table.RecordCount};
      for (int64_t want = int64_t{table.CurrentRecord} + 1; want >= table.BlockFirst && want <= last; ++want) {
        uint8_t* p = detail::Slot(table, want);
        if (!PassedOver(table, p)) {
          table.AtTop = false;
          table.CurrentRecord = static_cast<int32_t>(want);
          return p;
        }
      }
    }
  }
  return detail::GetAnyRecord(table, n);
}

// GetRecord(AppendRecord) with the new record's bytes laid in the same
// pass: `count` bytes from `bytes` at offset `at` of the record (at + count
// at most RecordLength), every other byte blank, as a blanked new record
// written over would be.
inline uint8_t* GetNewRecord(DbfTable& table, std::size_t at, const void* bytes, std::size_t count) {
  if (uint8_t* p = detail::NewSlotInBlock(table)) {
    std::memset(p, ' ', at);
    std::memcpy(p + at, bytes, count);
    // Most new records are filled to the end.
    if (const std::size_t rest = table.RecordLength - at - count; rest > 0) std::memset(p + at + count, ' ', rest);
    return p;
  }
  uint8_t* p = detail::GetAnyRecord(table, AppendRecord);
  std::memcpy(p + at, bytes, count);
  return p;
}

// A run of new records laid straight into the block, for the loops that
// append many: the slots after the last record that the loaded block holds,
// with the table's lock and tail already taken and room left in it. Their count, 0 when the caller must take the
// general calls, and in `first` the first slot. The caller lays whole records there, flag byte included, and counts
// them with CountLaid before anything else is done with the table; a slot laid but not counted is not part of the
// table.
inline uint32_t LaySlots(DbfTable& table, uint8_t*& first) {
  const int64_t want = int64_t{table.RecordCount} + 1;
  if (table.BlockFirst <= 0 || want < table.BlockFirst || want > table.BlockLast || !table.HoldsInterrupts ||
      !table.TailKept || table.File.Lock != platform::LockMode::Exclusive || TableFull(table))
    return 0;
  first = detail::Slot(table, want);
  const int64_t room = std::min<int64_t>(table.BlockLast - want + 1, int64_t{MaxRecords} - table.RecordCount);
  return static_cast<uint32_t>(room);
}

// The first `laid` slots LaySlots gave made records of the table, the last
// of them the current record, their bytes to go out with the block.
inline void CountLaid(DbfTable& table, uint32_t laid) {
  if (laid == 0) return;
  table.AtEnd = false;
  table.AtTop = false;
  table.RecordCount += static_cast<int32_t>(laid);
  table.CurrentRecord = table.RecordCount;
  table.BlockDirty = true;
  table.Changed = true;
  const uint64_t slotEnd = uint64_t(int64_t{table.RecordCount} - table.BlockFirst + 1) * table.RecordLength;
  if (slotEnd > table.BlockBytes)
    table.BlockBytes = static_cast<uint16_t>(slotEnd < table.BlockSize ? slotEnd : table.BlockSize);
}

// The records after the current one that the loaded block holds, for the
// loops that read many: their count (0 when the general calls must be
// taken) and in `first` the first of them, deleted ones included. The
// caller passes over those GetRecord(NextRecord) would (PassedOver), and makes
// the last record it took the current one (TakeHeld).
inline uint32_t HeldAfter(const DbfTable& table, const uint8_t*& first) {
  const int64_t want = int64_t{table.CurrentRecord} + 1;
  const int64_t last = table.BlockLast < table.RecordCount ? table.BlockLast : int64_t{table.RecordCount};
  if (table.BlockFirst <= 0 || table.AtEnd || want < table.BlockFirst || want > last) return 0;
  first = table.Block + std::size_t(want - table.BlockFirst) * table.RecordLength;
  return static_cast<uint32_t>(last - want + 1);
}
// Record n, one that HeldAfter gave, made the current record as GetRecord
// would have made it.
inline void TakeHeld(DbfTable& table, int32_t n) {
  table.AtTop = false;
  table.CurrentRecord = n;
}

// A record's data bytes laid in its slot: `count` bytes from `bytes` after
// a blank flag, every byte after them blank, as a blanked new record
// written over would be.
inline void LayData(uint8_t* slot, uint16_t recordLength, const void* bytes, std::size_t count) {
  slot[0] = ' ';
  std::memcpy(slot + 1, bytes, count);
  if (const std::size_t rest = recordLength - 1u - count; rest > 0) std::memset(slot + 1 + count, ' ', rest);
}

// GetNewRecord(table, 1, bytes, count) followed by MarkWritten, in one pass
// of the bookkeeping, for the case a load or append is in nearly every
// record: the new slot in the loaded block, the table's lock and tail
// already taken, room for one more record. False, with nothing done, in
// every other case: the caller then takes the two calls.
inline bool AppendLaid(DbfTable& table, const void* bytes, std::size_t count) {
  uint8_t* slot = nullptr;
  if (LaySlots(table, slot) == 0) return false;
  LayData(slot, table.RecordLength, bytes, count);
  CountLaid(table, 1);
  return true;
}

// Appending to a full table (the end position made a record) ends the run
// with "Runtime error 101 at write NAME.", like a file that cannot grow.
inline void MarkWritten(DbfTable& table) {
  // Every record after the first change of a table finds its lock taken and
  // its tail kept, and is settled here.
  if (table.CurrentRecord != 0 && table.HoldsInterrupts && table.File.Lock == platform::LockMode::Exclusive &&
      (!table.AtEnd || (table.TailKept && !TableFull(table)))) {
    table.BlockDirty = true;
    table.Changed = true;
    // The written record always goes out with the block.
    const uint64_t slotEnd = uint64_t(int64_t{table.CurrentRecord} - table.BlockFirst + 1) * table.RecordLength;
    if (slotEnd > table.BlockBytes)
      table.BlockBytes = static_cast<uint16_t>(slotEnd < table.BlockSize ? slotEnd : table.BlockSize);
    if (table.AtEnd) {
      ++table.RecordCount;
      table.AtEnd = false;
    } else {
      table.Rewritten = true;
    }
    return;
  }
  detail::MarkAnyWritten(table);
}
void LoadBlock(DbfTable& table, int64_t n);
void FlushBlock(DbfTable& table);
// The staged appended blocks written, or dropped unwritten (the table is
// being put back or left as it was).
void FlushStage(DbfTable& table);
void DropStage(DbfTable& table);

}  // namespace table
