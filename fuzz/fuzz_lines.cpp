// The line reader over arbitrary bytes, placed after a filler so that they
// straddle the 32768-byte block boundary (or the second one): the lines read
// are the file's lines as the SDF rules cut them (CR LF, or LF in a file
// whose first block holds no CR), whatever falls where. With bit 3 of the
// first byte set the reader is given a larger limit (as a load into a table
// of long records gives it) and read through ReadLineView; bit 4 doubles the
// one-line filler, so a line may be longer than the whole buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/dos/memory.h"
#include "sdf/sdf.h"

namespace {

// The rules, on the whole file at once: the data ends at the first byte 26;
// a line ends at CR, and a LF right after that CR belongs to the line end;
// but when the data in the first 32768 bytes holds no CR, the file is a Unix
// text file and a line ends at LF; past `limit` characters a line is cut.
std::vector<std::string> Expected(const std::string& file, std::size_t limit) {
  std::string d = file.substr(0, file.find(char(26)));
  const bool unix = d.substr(0, sdf::LineBufferSize).find('\r') == std::string::npos;
  const char lineEnd = unix ? '\n' : '\r';
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < d.size()) {
    std::size_t end = d.find(lineEnd, pos);
    if (end == std::string::npos) end = d.size();
    lines.push_back(d.substr(pos, std::min<std::size_t>(end - pos, limit)));
    pos = end;
    if (pos < d.size() && d[pos] == lineEnd) ++pos;
    if (!unix && pos < d.size() && d[pos] == '\n') ++pos;
  }
  return lines;
}

std::string Filler(uint8_t mode, uint16_t shift) {
  std::string f;
  std::size_t length = 0;
  switch (mode % 4) {
    case 0: return f;
    case 1: length = sdf::LineBufferSize - shift % 600; break;
    case 2: length = 2 * sdf::LineBufferSize - shift % 600; break;
    case 3: length = ((mode & 16) != 0 ? 2 : 1) * sdf::LineBufferSize - shift % 600; break;
  }
  if (mode % 4 == 3) return std::string(length, 'L');  // one line over the boundary (or two)
  // Lines of growing length, so the line ends fall at many places; with
  // bit 2 set they end in LF alone, as a Unix file's do.
  const char* lineEnd = (mode & 4) != 0 ? "\n" : "\r\n";
  std::size_t n = 1;
  while (f.size() < length) {
    f += std::string(n % 97, char('a' + n % 26));
    f += lineEnd;
    ++n;
  }
  f.resize(length);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string file = Filler(data[0], uint16_t(data[1] | data[2] << 8)) +
                           std::string(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::string path = fuzzing::ScratchPath("LINES.TXT");
  fuzzing::WriteWholeFile(path, file.data(), file.size());

  // A limit over 4096, up to a 65535-byte record's data.
  const bool larger = (data[0] & 8) != 0;
  const uint16_t limit =
      larger ? uint16_t(sdf::MaxLineLength + 1 + (data[1] | data[2] << 8) % (65534 - sdf::MaxLineLength))
             : sdf::MaxLineLength;
  const uint32_t before = platform::MaxAvail();
  static sdf::LineReader reader;
  static sdf::TextLine line;
  std::vector<std::string> got;
  sdf::LineInit(reader, path);
  if (larger) sdf::LineSetLimit(reader, limit);
  sdf::LineOpenRead(reader);
  while (!sdf::LineEof(reader)) {
    if (larger) {
      uint16_t length = 0;
      const char* chars = sdf::ReadLineView(reader, line, length);
      FUZZ_CHECK(length <= limit);
      got.emplace_back(chars, length);
    } else {
      sdf::ReadLine(reader, line);
      FUZZ_CHECK(line.Length <= sdf::MaxLineLength);
      got.emplace_back(line.Chars, line.Length);
    }
    FUZZ_CHECK(got.size() <= file.size() + 1);
  }
  // Reading on at the end gives empty lines and stays at the end.
  sdf::ReadLine(reader, line);
  FUZZ_CHECK(line.Length == 0 && sdf::LineEof(reader));
  sdf::LineClose(reader);
  FUZZ_CHECK(platform::MaxAvail() == before);
  FUZZ_CHECK(got == Expected(file, limit));
  return 0;
}
