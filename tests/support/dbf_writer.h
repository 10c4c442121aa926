// A small DBF writer of our own for test fixtures: fields, records and
// deleted flags, with every header value open to being set wrong on purpose.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace support {

struct DbfFieldDef {
  std::string Name;  // up to 11 bytes; stored NUL-padded
  char Type = 'C';
  uint8_t Length = 10;
  uint8_t Decimals = 0;
};

struct DbfRecordDef {
  std::vector<std::string> Values;  // one per field, blank-padded or cut to its length
  bool Deleted = false;
};

struct DbfDef {
  uint8_t Version = 3;
  uint8_t Date[3] = {88, 6, 15};
  std::vector<DbfFieldDef> Fields;
  std::vector<DbfRecordDef> Records;
  // Header values as stored; unset means the correct one.
  std::optional<int32_t> Count;
  std::optional<uint16_t> HeaderLength;
  std::optional<uint16_t> RecordLength;
  bool Terminator = true;  // the 0x0D after the descriptors
  bool EndOfFile = true;   // the 0x1A after the records
  std::string Trailer;     // bytes after everything else
};

// Record length implied by the fields (flag byte included).
uint16_t DbfRecordLength(const DbfDef& def);
std::string DbfBytes(const DbfDef& def);
void WriteDbf(const std::string& path, const DbfDef& def);

// n records of the given fields whose values are "<field letter><number>".
DbfDef NumberedTable(const std::vector<DbfFieldDef>& fields, int n);
// The same with the records of these numbers (from 1) marked deleted.
DbfDef NumberedTable(const std::vector<DbfFieldDef>& fields, int n, const std::set<int>& deleted);

// A sparse table of `count` records of length 2 (one field C C1) of which
// only the first and the last are written for real; the hole between them
// reads as NUL-flagged (active) records. A table at the record limit costs
// a few bytes of disk. Returns the bytes before the hole (header and first
// record), empty when the file could not be made.
std::string WriteSparseTable(const std::string& path, int32_t count, bool lastDeleted = false);

// The header values of a table file's bytes.
struct DbfHeader {
  uint8_t Version = 0;
  uint8_t Date[3] = {0, 0, 0};
  int32_t Count = 0;
  uint16_t HeaderLength = 0;
  uint16_t RecordLength = 0;
};
DbfHeader ReadDbfHeader(const std::string& bytes);

}  // namespace support
