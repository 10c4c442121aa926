#include "sdf/sdf.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"

namespace sdf {
namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr uint32_t kPastBuffer = LineBufferSize + 1;

void RefillIfUsed(LineReader& file) {
  if (file.LinePos >= kPastBuffer) LineRefill(file);
}

uint8_t At(const LineReader& file) { return file.LineBuffer[file.LinePos - 1]; }

}  // namespace

void LineInit(LineReader& file, std::string_view name) {
  file.Name = name;
  file.File = platform::DosFile{};
  file.LineMode = 0;
  file.LineBuffer = static_cast<uint8_t*>(platform::MemAlloc(LineBufferSize));
  file.LinePos = 1;
  file.LineBuffer[0] = 0;
}

void LineOpenRead(LineReader& file) {
  platform::CheckedOpen(file.File, file.Name.view(), platform::FileAccess::Read);
  file.LineMode = 0;
  LineRefill(file);
}

void LineRefill(LineReader& file) {
  uint32_t n = platform::CheckedRead(file.File, file.LineBuffer, LineBufferSize);
  if (n < LineBufferSize) file.LineBuffer[n] = EndOfData;
  file.LinePos = 1;
}

bool LineEof(LineReader& file) {
  RefillIfUsed(file);
  return At(file) == EndOfData;
}

void ReadLine(LineReader& file, TextLine& line) {
  line.Length = 0;
  RefillIfUsed(file);
  if (At(file) == EndOfData) return;
  for (;;) {
    const uint8_t* start = file.LineBuffer + (file.LinePos - 1);
    const uint8_t* end = file.LineBuffer + LineBufferSize;
    const uint8_t* p = start;
    while (p < end && *p != kCR && *p != EndOfData) ++p;
    // Past 4096 characters the rest of the line is passed over unread, so
    // the lines after it still come out whole.
    std::size_t take = std::min<std::size_t>(std::size_t(p - start), MaxLineLength - line.Length);
    std::memcpy(line.Chars + line.Length, start, take);
    line.Length = static_cast<uint16_t>(line.Length + take);
    file.LinePos = static_cast<uint16_t>(p - file.LineBuffer + 1);
    if (p < end) break;
    LineRefill(file);
  }
  if (At(file) == kCR) {
    ++file.LinePos;
    RefillIfUsed(file);
    if (At(file) == kLF) ++file.LinePos;
  }
}

void LineCreate(LineWriter& file) {
  platform::CheckedCreate(file.File, file.Name.view());
  file.LineMode = 1;
  file.LinePos = 1;
}

void LineAppendOpen(LineWriter& file) {
  platform::CheckedOpen(file.File, file.Name.view(), platform::FileAccess::ReadWrite);
  uint64_t size = platform::CheckedFileSize(file.File);
  if (size > 0) {
    // Only a final end-of-file byte is written over; a file that ends in
    // anything else (such as our own CR LF) keeps every byte.
    uint8_t last = 0;
    platform::CheckedSeek(file.File, size - 1);
    platform::CheckedReadExact(file.File, &last, 1);
    platform::CheckedSeek(file.File, last == EndOfData ? size - 1 : size);
  }
  file.LineMode = 1;
  file.LinePos = 1;
}

void WriteLineBytes(LineWriter& file, const void* chars, uint32_t length) {
  uint64_t room = LineBufferSize - (file.LinePos - 1);
  if (uint64_t{length} + 2 > room) LineFlush(file);
  if (uint64_t{length} + 2 > LineBufferSize) {
    // A record larger than the buffer goes straight to the file; its CR LF
    // starts the next buffer.
    platform::CheckedWrite(file.File, chars, length);
  } else {
    if (length > 0) std::memcpy(file.LineBuffer + (file.LinePos - 1), chars, length);
    file.LinePos = static_cast<uint16_t>(file.LinePos + length);
  }
  file.LineBuffer[file.LinePos - 1] = kCR;
  file.LineBuffer[file.LinePos] = kLF;
  file.LinePos = static_cast<uint16_t>(file.LinePos + 2);
}

void WriteLine(LineWriter& file, const TextLine& line) {
  WriteLineBytes(file, line.Chars, std::min(line.Length, MaxLineLength));
}

void LineFlush(LineWriter& file) {
  if (file.LineMode != 1) return;
  if (file.LinePos > 1) platform::CheckedWrite(file.File, file.LineBuffer, file.LinePos - 1u);
  file.LinePos = 1;
}

void LineClose(LineReader& file) {
  if (file.LineMode == 1) LineFlush(file);
  platform::CheckedClose(file.File);
  platform::MemFree(file.LineBuffer, LineBufferSize);
  file.LineBuffer = nullptr;
}

}  // namespace sdf
