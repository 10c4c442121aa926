#include "sdf/sdf.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KIVO_SCAN_AVX2 1
#endif

#include "platform/dos/memory.h"

namespace sdf {
namespace {

constexpr uint32_t PastBuffer = LineBufferSize + 1;

void RefillIfUsed(LineReader& file) {
  if (file.LinePos >= PastBuffer) LineRefill(file);
}

// The first line end (CR, or LF in a Unix file) or end-of-data byte in [p,
// end), or end: the loop every loaded line goes through, so it tests sixteen
// bytes at a time where it can.
const uint8_t* ScanNarrow(const uint8_t* p, const uint8_t* end, uint8_t lineEnd) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(lineEnd));
  const __m128i eod = _mm_set1_epi8(static_cast<char>(EndOfData));
  auto hits = [&](const uint8_t* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, eod))));
  };
  for (; end - p >= 32; p += 32) {
    const unsigned both = hits(p) | (hits(p + 16) << 16);
    if (both != 0) return p + __builtin_ctz(both);
  }
  if (end - p >= 16) {
    if (const unsigned h = hits(p)) return p + __builtin_ctz(h);
    p += 16;
  }
#endif
  while (p < end && *p != lineEnd && *p != EndOfData) ++p;
  return p;
}

#if defined(KIVO_SCAN_AVX2)
// The same scan 64 bytes a step, for the processors that have the wider
// compares (nearly all that run this): an SDF line of 100 bytes is then one
// or two steps.
__attribute__((target("avx2"))) const uint8_t* ScanLineWide(const uint8_t* p, const uint8_t* end, uint8_t lineEnd) {
  const __m256i cr = _mm256_set1_epi8(static_cast<char>(lineEnd));
  const __m256i eod = _mm256_set1_epi8(static_cast<char>(EndOfData));
  auto hits = [&](const uint8_t* at) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, eod))));
  };
  for (; end - p >= 64; p += 64) {
    const uint64_t both = hits(p) | (uint64_t{hits(p + 32)} << 32);
    if (both != 0) return p + __builtin_ctzll(both);
  }
  return ScanNarrow(p, end, lineEnd);
}

bool HasWideCompares() {
  // Needed before the first query when that runs in a static initializer.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool g_wide = HasWideCompares();
#endif

const uint8_t* Scan(const uint8_t* p, const uint8_t* end, uint8_t lineEnd) {
#if defined(KIVO_SCAN_AVX2)
  if (g_wide) return ScanLineWide(p, end, lineEnd);
#endif
  return ScanNarrow(p, end, lineEnd);
}

uint8_t At(const LineReader& file) { return file.LineBuffer.Data()[file.LinePos - 1]; }

}  // namespace

namespace detail {
const uint8_t* ScanLine(const uint8_t* p, const uint8_t* end, uint8_t lineEnd) { return Scan(p, end, lineEnd); }
}  // namespace detail

void LineInit(LineReader& file, std::string_view name) {
  file.Name = name;
  file.File = platform::DosFile{};
  file.LineMode = 0;
  file.LineBuffer = platform::MemBlock(LineBufferSize);
  file.LinePos = 1;
  file.LineBuffer.Data()[0] = 0;
  file.LineEnd = CR;
  file.LineLimit = MaxLineLength;
  file.LongLine = platform::MemBlock{};
  file.Stage = platform::StageBlock{};
  file.StageSize = 0;
  file.StageUsed = 0;
  file.StageFill = 0;
  file.Sent = 0;
}

void LineSetLimit(LineReader& file, uint16_t limit) {
  file.LongLine.Free();
  file.LineLimit = std::max(limit, MaxLineLength);
  if (file.LineLimit > MaxLineLength) file.LongLine = platform::MemBlock(file.LineLimit);
}

void LineOpenRead(LineReader& file) {
  platform::CheckedOpen(file.File, file.Name, platform::FileAccess::Read);
  file.LineMode = 0;
  LineRefill(file);
  // A UTF-8 byte order mark, which many Windows tools write first, is no
  // part of the first record; further on it stays data.
  const uint8_t* b = file.LineBuffer.Data();
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) file.LinePos = 4;
  // A file written on Unix has no CR at all; read by the CR rule it would be
  // one long line (and one record). One scan of the first block's data
  // decides: it stops at the first CR, or at the end of the data or block.
  const uint8_t* end = file.LineBuffer.Data() + LineBufferSize;
  const uint8_t* p = Scan(file.LineBuffer.Data(), end, CR);
  file.LineEnd = p < end && *p == CR ? CR : LF;
}

void LineRefill(LineReader& file) {
  uint32_t n = platform::CheckedRead(file.File, file.LineBuffer.Data(), LineBufferSize);
  if (n < LineBufferSize) file.LineBuffer.Data()[n] = EndOfData;
  file.LinePos = 1;
}

namespace detail {

const char* ReadAnyLineView(LineReader& file, TextLine& line, uint16_t& length) {
  line.Length = 0;
  length = 0;
  const uint32_t limit = file.LineLimit;
  char* gather = file.LongLine.Empty() ? line.Chars : reinterpret_cast<char*>(file.LongLine.Data());
  RefillIfUsed(file);
  if (At(file) == EndOfData) return gather;
  const uint8_t* start = file.LineBuffer.Data() + (file.LinePos - 1);
  const uint8_t* end = file.LineBuffer.Data() + LineBufferSize;
  const uint8_t lineEnd = file.LineEnd;
  const uint8_t* p = Scan(start, end, lineEnd);
  // A line that ends inside this buffer but that the inline ReadLineView
  // leaves to this: the last one, ended by the end-of-data byte; one over
  // the limit (cut there); the first after a refill made just above.
  // It is handed out where it stands, and nothing refills under it.
  if (p + 1 < end || (p < end && *p == EndOfData)) {
    length = static_cast<uint16_t>(std::min<std::size_t>(std::size_t(p - start), limit));
    file.LinePos = static_cast<uint16_t>(p - file.LineBuffer.Data() + 1);
    if (*p == lineEnd) {
      ++file.LinePos;
      if (lineEnd == CR && p[1] == LF) ++file.LinePos;
    }
    return reinterpret_cast<const char*>(start);
  }
  uint32_t got = 0;
  for (;;) {
    // Past the limit the rest of the line is passed over unread, so the
    // lines after it still come out whole; a line may span many refills.
    std::size_t take = std::min<std::size_t>(std::size_t(p - start), limit - got);
    std::memcpy(gather + got, start, take);
    got += static_cast<uint32_t>(take);
    file.LinePos = static_cast<uint16_t>(p - file.LineBuffer.Data() + 1);
    if (p < end) break;
    LineRefill(file);
    start = file.LineBuffer.Data();
    p = Scan(start, end, lineEnd);
  }
  if (At(file) == lineEnd) {
    ++file.LinePos;
    if (lineEnd == CR) {
      RefillIfUsed(file);
      if (At(file) == LF) ++file.LinePos;
    }
  }
  length = static_cast<uint16_t>(got);
  if (gather == line.Chars) line.Length = length;
  return gather;
}

}  // namespace detail

void ReadLine(LineReader& file, TextLine& line) {
  uint16_t length = 0;
  const char* chars = ReadLineView(file, line, length);
  length = std::min(length, MaxLineLength);
  if (chars != line.Chars) std::memcpy(line.Chars, chars, length);
  line.Length = length;
}

void LineCreate(LineWriter& file) {
  platform::CheckedCreate(file.File, file.Name);
  // A new file's name is in its directory, which a sync of the file does
  // not write: without this a power cut after a reported success could
  // leave no file at all.
  platform::CheckedSyncDirectory(file.File);
  file.LineMode = 1;
  file.LinePos = 1;
}

void LineAppendOpen(LineWriter& file) {
  platform::CheckedOpen(file.File, file.Name, platform::FileAccess::ReadWrite);
  // Standard output taken over from the shell is written where the shell
  // left it (>> appends there already), and a pipe or device has no end to
  // look at: neither is moved.
  const bool placed = file.File.StandardOutput || !file.File.Regular;
  uint64_t size = placed ? 0 : platform::CheckedFileSize(file.File);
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

uint32_t StagedWriteSize(uint32_t lineBytes) {
  // The host's page cache takes writes that start and end on page
  // boundaries far more cheaply; the smallest size that is a multiple of
  // both the line and the page, repeated up to at least 256 KiB, keeps
  // every write so. Where that passes 1 MiB, the most whole lines in 1 MiB.
  constexpr uint64_t Least = 256u << 10;
  constexpr uint64_t Most = 1u << 20;
  if (lineBytes == 0) return 0;
  const uint64_t both = std::lcm(uint64_t{lineBytes}, uint64_t{platform::PageSize});
  if (both <= Most) return static_cast<uint32_t>((Least + both - 1) / both * both);
  return static_cast<uint32_t>(std::max<uint64_t>(Most / lineBytes, 1) * lineBytes);
}

void LineStageLines(LineWriter& file, uint32_t lineBytes) {
  if (file.LineMode != 1 || !file.Stage.Empty()) return;
  const uint32_t size = StagedWriteSize(lineBytes);
  // Taken at the first write of the buffer (LineFlush).
  file.StageSize = size > LineBufferSize ? size : 0;
}

namespace {

// Where the stage is to be written next: the rest of the stage size from
// what has been written, so that with lines of one length every write after
// the first ends on a multiple of it; a rest of less than half (lines of
// other lengths came) is taken as a whole stage.
void SetStageFill(LineWriter& file) {
  uint32_t fill = file.StageSize - static_cast<uint32_t>(file.Sent % file.StageSize);
  if (fill < file.StageSize / 2) fill = file.StageSize;
  file.StageFill = fill;
}

void SendBytes(LineWriter& file, const void* bytes, uint32_t count) {
  platform::CheckedWrite(file.File, bytes, count);
  file.Sent += count;
}

void FlushStage(LineWriter& file) {
  if (file.StageUsed > 0) SendBytes(file, file.Stage.Data(), file.StageUsed);
  file.StageUsed = 0;
  SetStageFill(file);
}

void WriteStagedLine(LineWriter& file, const void* chars, uint32_t length) {
  const uint64_t need = uint64_t{length} + 2;
  if (file.StageUsed + need > file.StageFill) FlushStage(file);
  if (need > file.StageSize) {
    // Longer than the stage: straight to the file, its CR LF staged.
    SendBytes(file, chars, length);
  } else {
    if (length > 0) std::memcpy(file.Stage.Data() + file.StageUsed, chars, length);
    file.StageUsed += length;
  }
  file.Stage.Data()[file.StageUsed] = CR;
  file.Stage.Data()[file.StageUsed + 1] = LF;
  file.StageUsed += 2;
}

// After the first buffer went out; false when the host has no room for it.
bool StartStage(LineWriter& file) {
  file.Stage = platform::StageBlock(file.StageSize);
  if (file.Stage.Empty()) {
    file.StageSize = 0;
    return false;
  }
  file.StageUsed = 0;
  SetStageFill(file);
  return true;
}

void FreeStage(LineWriter& file) {
  file.Stage.Free();
  file.StageSize = 0;
  file.StageUsed = 0;
  file.StageFill = 0;
}

}  // namespace

void WriteLineBytes(LineWriter& file, const void* chars, uint32_t length) {
  if (!file.Stage.Empty()) {
    WriteStagedLine(file, chars, length);
    return;
  }
  uint64_t room = LineBufferSize - (file.LinePos - 1);
  if (uint64_t{length} + 2 > room) {
    LineFlush(file);
    if (file.StageSize > 0 && file.Sent > 0 && StartStage(file)) {
      WriteStagedLine(file, chars, length);
      return;
    }
  }
  if (uint64_t{length} + 2 > LineBufferSize) {
    // A record larger than the buffer goes straight to the file; its CR LF
    // starts the next buffer.
    SendBytes(file, chars, length);
  } else {
    if (length > 0) std::memcpy(file.LineBuffer.Data() + (file.LinePos - 1), chars, length);
    file.LinePos = static_cast<uint16_t>(file.LinePos + length);
  }
  file.LineBuffer.Data()[file.LinePos - 1] = CR;
  file.LineBuffer.Data()[file.LinePos] = LF;
  file.LinePos = static_cast<uint16_t>(file.LinePos + 2);
}

void WriteLine(LineWriter& file, const TextLine& line) {
  WriteLineBytes(file, line.Chars, std::min(line.Length, MaxLineLength));
}

void LineFlush(LineWriter& file) {
  if (file.LineMode != 1) return;
  if (!file.Stage.Empty()) FlushStage(file);
  if (file.LinePos > 1) SendBytes(file, file.LineBuffer.Data(), file.LinePos - 1u);
  file.LinePos = 1;
}

void LineClose(LineReader& file) {
  if (file.LineMode == 1) {
    LineFlush(file);
    platform::CheckedSync(file.File);
  }
  platform::CheckedClose(file.File);
  file.LineBuffer.Free();
  file.LongLine.Free();
  file.LineLimit = MaxLineLength;
  FreeStage(file);
}

void LineCloseStopped(LineWriter& file) {
  if (!file.File.Regular) {
    file.LinePos = 1;
    file.StageUsed = 0;
  }
  LineClose(file);
}

}  // namespace sdf
