#include "support/dbf_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace support {
namespace {

void PutWord(std::string& s, std::size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

void PutLong(std::string& s, std::size_t at, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

}  // namespace

uint16_t DbfRecordLength(const DbfDef& def) {
  uint32_t n = 1;
  for (const auto& f : def.fields) n += f.length;
  return static_cast<uint16_t>(n);
}

std::string DbfBytes(const DbfDef& def) {
  const uint16_t recordLength = DbfRecordLength(def);
  const auto natural = static_cast<uint16_t>(32 + 32 * def.fields.size() + (def.terminator ? 1 : 0));
  std::string out(32, '\0');
  out[0] = static_cast<char>(def.version);
  for (int i = 0; i < 3; ++i) out[static_cast<std::size_t>(1 + i)] = static_cast<char>(def.date[i]);
  PutLong(out, 4, def.count.value_or(static_cast<int32_t>(def.records.size())));
  PutWord(out, 8, def.headerLength.value_or(natural));
  PutWord(out, 10, def.recordLength.value_or(recordLength));
  for (const auto& f : def.fields) {
    std::string d(32, '\0');
    for (std::size_t i = 0; i < f.name.size() && i < 11; ++i) d[i] = f.name[i];
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    out += d;
  }
  if (def.terminator) out += '\x0D';
  for (const auto& r : def.records) {
    std::string rec(1, r.deleted ? '*' : ' ');
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      std::string v = i < r.values.size() ? r.values[i] : "";
      v.resize(def.fields[i].length, ' ');
      rec += v;
    }
    out += rec;
  }
  if (def.endOfFile) out += '\x1A';
  out += def.trailer;
  return out;
}

void WriteDbf(const std::string& path, const DbfDef& def) { WriteFile(path, DbfBytes(def)); }

DbfDef NumberedTable(const std::vector<DbfFieldDef>& fields, int n) {
  DbfDef def;
  def.fields = fields;
  for (int i = 1; i <= n; ++i) {
    DbfRecordDef r;
    for (const auto& f : fields) r.values.push_back(f.name.substr(0, 1) + std::to_string(i));
    def.records.push_back(r);
  }
  return def;
}

DbfDef NumberedTable(const std::vector<DbfFieldDef>& fields, int n, const std::set<int>& deleted) {
  DbfDef def = NumberedTable(fields, n);
  for (int i : deleted) def.records[static_cast<std::size_t>(i - 1)].deleted = true;
  return def;
}

std::string WriteSparseTable(const std::string& path, int32_t count, bool lastDeleted) {
  DbfDef def = NumberedTable({{"C", 'C', 1}}, 1);
  def.count = count;
  def.endOfFile = false;
  const std::string bytes = DbfBytes(def);
  WriteFile(path, bytes);
  const off_t last = 32 + 32 + 1 + static_cast<off_t>(count - 1) * 2;
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return "";
  const char tail[3] = {lastDeleted ? '*' : ' ', 'Z', '\x1A'};
  const bool made = ftruncate(fd, last) == 0 && pwrite(fd, tail, 3, last) == 3;
  return close(fd) == 0 && made ? bytes : "";
}

DbfHeader ReadDbfHeader(const std::string& bytes) {
  DbfHeader h;
  if (bytes.size() < 12) return h;
  auto b = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
  h.version = b(0);
  for (int i = 0; i < 3; ++i) h.date[i] = b(static_cast<std::size_t>(1 + i));
  h.count = static_cast<int32_t>(b(4) | (b(5) << 8) | (b(6) << 16) | (static_cast<uint32_t>(b(7)) << 24));
  h.headerLength = static_cast<uint16_t>(b(8) | (b(9) << 8));
  h.recordLength = static_cast<uint16_t>(b(10) | (b(11) << 8));
  return h;
}

}  // namespace support
