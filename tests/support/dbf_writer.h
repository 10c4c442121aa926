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
  std::string name;  // up to 11 bytes; stored NUL-padded
  char type = 'C';
  uint8_t length = 10;
  uint8_t decimals = 0;
};

struct DbfRecordDef {
  std::vector<std::string> values;  // one per field, blank-padded or cut to its length
  bool deleted = false;
};

struct DbfDef {
  uint8_t version = 3;
  uint8_t date[3] = {88, 6, 15};
  std::vector<DbfFieldDef> fields;
  std::vector<DbfRecordDef> records;
  // Header values as stored; unset means the correct one.
  std::optional<int32_t> count;
  std::optional<uint16_t> headerLength;
  std::optional<uint16_t> recordLength;
  bool terminator = true;  // the 0x0D after the descriptors
  bool endOfFile = true;   // the 0x1A after the records
  std::string trailer;     // bytes after everything else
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
  uint8_t version = 0;
  uint8_t date[3] = {0, 0, 0};
  int32_t count = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
};
DbfHeader ReadDbfHeader(const std::string& bytes);

}  // namespace support
