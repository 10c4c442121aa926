// The line writer after arbitrary existing contents: created, the file is
// exactly the lines, each followed by CR LF; appended, it is the old bytes
// (less a final end-of-file byte 26) and then the lines. Lines of any
// length, up to whole buffers and past them.
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/dos/memory.h"
#include "sdf/sdf.h"

// Layout: flags (bit 0 append), old length (two bytes), the old bytes, then
// lines separated by byte 255; the first line is repeated `repeat` times.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const bool append = (data[0] & 1) != 0;
  const std::size_t repeat = 1 + data[1] * 181u;  // up to about 46000 copies
  std::size_t oldLength = data[2] | data[3] << 8;
  const std::string rest(reinterpret_cast<const char*>(data + 4), size - 4);
  oldLength = std::min(oldLength, rest.size());
  const std::string old = rest.substr(0, oldLength);
  std::vector<std::string> lines;
  std::string line;
  for (char c : rest.substr(oldLength)) {
    if (static_cast<uint8_t>(c) == 255) {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  std::string first;
  for (std::size_t i = 0; i < repeat && first.size() < 70000; ++i) first += lines[0];
  lines[0] = first;

  const std::string path = fuzzing::ScratchPath("OUT.TXT");
  fuzzing::WriteWholeFile(path, old.data(), old.size());
  const uint32_t before = platform::MaxAvail();
  static sdf::LineWriter writer;
  sdf::LineInit(writer, path);
  if (append) {
    sdf::LineAppendOpen(writer);
  } else {
    sdf::LineCreate(writer);
  }
  for (const auto& l : lines) sdf::WriteLineBytes(writer, l.data(), static_cast<uint32_t>(l.size()));
  sdf::LineClose(writer);
  FUZZ_CHECK(platform::MaxAvail() == before);

  std::string expected;
  if (append) {
    expected = old;
    if (!expected.empty() && expected.back() == char(26)) expected.pop_back();
  }
  for (const auto& l : lines) expected += l + "\r\n";
  FUZZ_CHECK(fuzzing::ReadWholeFile(path) == expected);
  return 0;
}
