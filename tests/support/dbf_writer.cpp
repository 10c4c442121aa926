/*
 * Turns a DbfDef into the bytes of a table file, writes them to disk, and reads header values back
 * out of such bytes. DbfBytes decides the whole layout and both file writers go through it, so
 * header overrides and end marks act alike in small and sparse tables. Numbers are stored low byte
 * first whatever the host's byte order, and ReadDbfHeader takes them from the same offsets.
 */
#include "support/dbf_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace support {
namespace {

// Overwrites in place, so s must already reach at + 1; 0x0141 is stored as 41 01.
void PutWord(std::string& s, std::size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

void PutLong(std::string& s, std::size_t at, int32_t v) {
  // Shifting the unsigned form gives a negative count its two's complement bytes: -1 becomes FF FF
  // FF FF.
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

}  // namespace

uint16_t DbfRecordLength(const DbfDef& def) {
  // Starts at 1 for the deleted flag that precedes the values.
  uint32_t n = 1;
  for (const auto& f : def.Fields) n += f.Length;
  return static_cast<uint16_t>(n);
}

std::string DbfBytes(const DbfDef& def) {
  const uint16_t recordLength = DbfRecordLength(def);
  // Two fields with the terminator give 32 + 64 + 1 = 97.
  const auto natural = static_cast<uint16_t>(32 + 32 * def.Fields.size() + (def.Terminator ? 1 : 0));
  std::string out(32, '\0');
  out[0] = static_cast<char>(def.Version);
  for (int i = 0; i < 3; ++i) out[static_cast<std::size_t>(1 + i)] = static_cast<char>(def.Date[i]);
  // An override changes only the stored number; the descriptors and records that follow are still
  // written in full.
  PutLong(out, 4, def.Count.value_or(static_cast<int32_t>(def.Records.size())));
  PutWord(out, 8, def.HeaderLength.value_or(natural));
  PutWord(out, 10, def.RecordLength.value_or(recordLength));
  for (const auto& f : def.Fields) {
    std::string d(32, '\0');
    // An 11-byte name fills its slot and leaves no NUL; longer ones are cut.
    for (std::size_t i = 0; i < f.Name.size() && i < 11; ++i) d[i] = f.Name[i];
    d[11] = f.Type;
    d[16] = static_cast<char>(f.Length);
    d[17] = static_cast<char>(f.Decimals);
    out += d;
  }
  if (def.Terminator) out += '\x0D';
  for (const auto& r : def.Records) {
    std::string rec(1, r.Deleted ? '*' : ' ');
    for (std::size_t i = 0; i < def.Fields.size(); ++i) {
      std::string v = i < r.Values.size() ? r.Values[i] : "";
      // One resize both pads and cuts, which keeps every record at the same length even when
      // values are missing.
      v.resize(def.Fields[i].Length, ' ');
      rec += v;
    }
    out += rec;
  }
  if (def.EndOfFile) out += '\x1A';
  out += def.Trailer;
  return out;
}

void WriteDbf(const std::string& path, const DbfDef& def) { WriteFile(path, DbfBytes(def)); }

DbfDef NumberedTable(const std::vector<DbfFieldDef>& fields, int n) {
  DbfDef def;
  def.Fields = fields;
  for (int i = 1; i <= n; ++i) {
    DbfRecordDef r;
    // Record 12 of a field named NAME gets "N12"; DbfBytes later fits it to the field length.
    for (const auto& f : fields) r.Values.push_back(f.Name.substr(0, 1) + std::to_string(i));
    def.Records.push_back(r);
  }
  return def;
}

DbfDef NumberedTable(const std::vector<DbfFieldDef>& fields, int n, const std::set<int>& deleted) {
  DbfDef def = NumberedTable(fields, n);
  // The numbers must lie in 1..n, as the index is not checked.
  for (int i : deleted) def.Records[static_cast<std::size_t>(i - 1)].Deleted = true;
  return def;
}

std::string WriteSparseTable(const std::string& path, int32_t count, bool lastDeleted) {
  DbfDef def = NumberedTable({{"C", 'C', 1}}, 1);
  def.Count = count;
  def.EndOfFile = false;
  const std::string bytes = DbfBytes(def);
  WriteFile(path, bytes);
  // Header of 65 bytes, then two per record: count 3 puts the last record at 69. Widening before
  // the multiplication keeps large counts from overflowing.
  const off_t last = 32 + 32 + 1 + static_cast<off_t>(count - 1) * 2;
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return "";
  const char tail[3] = {lastDeleted ? '*' : ' ', 'Z', '\x1A'};
  const bool made = ftruncate(fd, last) == 0 && pwrite(fd, tail, 3, last) == 3;
  // close comes first in the condition so that the descriptor is released even when a write
  // failed.
  return close(fd) == 0 && made ? bytes : "";
}

DbfHeader ReadDbfHeader(const std::string& bytes) {
  DbfHeader h;
  // Too few bytes for the fixed header values yields the all-zero default.
  if (bytes.size() < 12) return h;
  auto b = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
  h.Version = b(0);
  for (int i = 0; i < 3; ++i) h.Date[i] = b(static_cast<std::size_t>(1 + i));
  // The top byte is made unsigned because shifting 0x80 or more by 24 would overflow an int.
  h.Count = static_cast<int32_t>(b(4) | (b(5) << 8) | (b(6) << 16) | (static_cast<uint32_t>(b(7)) << 24));
  h.HeaderLength = static_cast<uint16_t>(b(8) | (b(9) << 8));
  h.RecordLength = static_cast<uint16_t>(b(10) | (b(11) << 8));
  return h;
}

}  // namespace support
