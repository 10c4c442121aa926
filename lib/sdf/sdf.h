// SDF text files: CR LF lines read and written through one 32768-byte buffer.
// A file whose first block holds no CR at all is read as a Unix text file,
// its lines ended by LF.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "text/short_string.h"

namespace sdf {

inline constexpr uint32_t LineBufferSize = 32768;
inline constexpr uint16_t MaxLineLength = 4096;
inline constexpr uint8_t EndOfData = 26;
inline constexpr uint8_t CR = 13;
inline constexpr uint8_t LF = 10;

struct TextLine {
  uint16_t Length = 0;
  char Chars[MaxLineLength];
};

// One record type for reading (LineMode 0) and writing (LineMode 1).
struct LineReader {
  platform::DosFile File;
  // Any length the host takes.
  std::string Name;
  uint8_t LineMode = 0;
  uint16_t LinePos = 1;           // 1-based; 32769 = the reader used the whole buffer
  platform::MemBlock LineBuffer;  // LineBufferSize bytes
  // The byte a line ends at: CR (a LF right after it belongs to the line
  // end, a lone LF is data), or LF in a Unix text file. Decided when the
  // file is opened for reading.
  uint8_t LineEnd = CR;
  // The most characters of a line that a read keeps; the rest of a longer
  // line is passed over. MaxLineLength unless LineSetLimit gave more.
  uint16_t LineLimit = MaxLineLength;
  // With a limit over MaxLineLength: LineLimit bytes where a line that
  // crosses a refill is gathered (a TextLine has no room for it).
  platform::MemBlock LongLine;
  // A writer whose lines all have one length may go on, after its first
  // buffer, in a larger stage (LineStageLines) so that the host takes few
  // large writes at page boundaries; each write still ends at a line end.
  // Outside the DOS heap. StageFill: where the current stage is written.
  platform::StageBlock Stage;
  uint32_t StageSize = 0;
  uint32_t StageUsed = 0;
  uint32_t StageFill = 0;
  uint64_t Sent = 0;  // bytes this writer has written
};
using LineWriter = LineReader;

void LineInit(LineReader& file, std::string_view name);
// Lets lines of up to `limit` characters be read whole (a record's data
// bytes, up to 65534); a limit below MaxLineLength leaves MaxLineLength.
// Called after LineInit; the room it takes is given back by LineClose.
void LineSetLimit(LineReader& file, uint16_t limit);
void LineOpenRead(LineReader& file);
void LineRefill(LineReader& file);
// Asked once per line: inline, refilling only when the buffer is used up.
inline bool LineEof(LineReader& file) {
  if (file.LinePos > LineBufferSize) LineRefill(file);
  return file.LineBuffer.Data()[file.LinePos - 1] == EndOfData;
}
// The next line, its first MaxLineLength characters at most (a TextLine's
// room, whatever the limit): the longer lines of a larger limit come only
// through ReadLineView.
void ReadLine(LineReader& file, TextLine& line);

namespace detail {
// The first line end or end-of-data byte in [p, end), or end.
const uint8_t* ScanLine(const uint8_t* p, const uint8_t* end, uint8_t lineEnd);
// Every case of ReadLineView; the inline form settles the common one.
const char* ReadAnyLineView(LineReader& file, TextLine& line, uint16_t& length);
}  // namespace detail

// The next line when it lies whole inside the buffer, its line end with it
// (nearly every line): its characters where they stand and their count, the
// reader moved past it. Otherwise nullptr with nothing changed, also at the
// end of the data: ReadLineView and LineEof settle those.
inline const char* NextWholeLine(LineReader& file, uint16_t& length) {
  if (file.LinePos > LineBufferSize) return nullptr;
  const uint8_t* start = file.LineBuffer.Data() + (file.LinePos - 1);
  const uint8_t* end = file.LineBuffer.Data() + LineBufferSize;
  const uint8_t* p = detail::ScanLine(start, end, file.LineEnd);
  if (p + 1 >= end || *p != file.LineEnd || p - start > file.LineLimit) return nullptr;
  length = static_cast<uint16_t>(p - start);
  // Past the line end, and past the LF of a CR LF.
  uint32_t next = static_cast<uint32_t>(p - file.LineBuffer.Data()) + 2;
  if (file.LineEnd == CR && p[1] == LF) ++next;
  file.LinePos = static_cast<uint16_t>(next);
  return reinterpret_cast<const char*>(start);
}

// ReadLine without the copy where it can: the next line's characters (up to
// the reader's LineLimit) and their count, pointing into the reader's buffer
// (valid until the next read) or, for a line that crosses a refill, into
// `line` (or the reader's LongLine under a larger limit).
inline const char* ReadLineView(LineReader& file, TextLine& line, uint16_t& length) {
  if (const char* whole = NextWholeLine(file, length)) {
    line.Length = 0;
    return whole;
  }
  return detail::ReadAnyLineView(file, line, length);
}
void LineCreate(LineWriter& file);
void LineAppendOpen(LineWriter& file);
void WriteLine(LineWriter& file, const TextLine& line);
// A line of any length (a record's data bytes), followed by CR LF.
void WriteLineBytes(LineWriter& file, const void* chars, uint32_t length);
// For the loops that write many lines of their own making: once the
// writer's lines go through its stage, where the next line's bytes go and
// the room there before the stage must be sent; 0 when WriteLineBytes must
// take the next line. The caller lays whole lines, CR LF included, and
// counts their bytes with StageLaid before anything else is done with the
// writer.
inline uint32_t StageRoom(LineWriter& file, uint8_t*& at) {
  if (file.Stage.Empty() || file.StageUsed >= file.StageFill) return 0;
  at = file.Stage.Data() + file.StageUsed;
  return file.StageFill - file.StageUsed;
}
inline void StageLaid(LineWriter& file, uint32_t bytes) { file.StageUsed += bytes; }
void LineFlush(LineWriter& file);
// For a writer of lines of `lineBytes` bytes each (CR LF included), called
// after LineCreate or LineAppendOpen. The first buffer goes out as always,
// when the next line does not fit (a reader following the file sees lines
// early); after it the lines are gathered in a stage of StagedWriteSize
// bytes, the first stage cut so that the writes after it end on page
// boundaries. Every write ends at a line end; lines of other lengths are
// written whole too. Without host memory for the stage nothing changes.
uint32_t StagedWriteSize(uint32_t lineBytes);
void LineStageLines(LineWriter& file, uint32_t lineBytes);
// A written file (created or appended to) has its lines synced to the disk
// before it is closed, when it is a regular file: a program that reports
// success has its text on the disk.
void LineClose(LineReader& file);
// The close of a job that an interrupt stopped: a regular file gets the
// lines held and is closed as above; a pipe or device gets none, since its
// reader may have stopped reading and would keep the program waiting.
void LineCloseStopped(LineWriter& file);

}  // namespace sdf
