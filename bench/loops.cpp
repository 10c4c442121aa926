// The transfer-pattern reference: each job's work done by the barest loop
// that writes the same bytes as the program (the table's header, its count
// and today's date included), with the same syncs, so that a program can be
// timed beside what its transfers alone cost. It talks to the host directly:
// it is a benchmark tool, no part of the programs.
//
//   kivo-bench-loops [OPTIONS] load TEXT TABLE      SDF lines appended to TABLE
//   kivo-bench-loops [OPTIONS] export TABLE TEXT    active records as SDF lines
//   kivo-bench-loops [OPTIONS] append SRC DST       SRC's active records onto DST
//   kivo-bench-loops [OPTIONS] pack TABLE           by a new file renamed over TABLE
//   kivo-bench-loops [OPTIONS] pack-inplace TABLE   records moved down, file cut
//
// Options (sizes take K and M, powers of 1024):
//   --write SIZE       bytes a write (1M; the export 404K, whole lines on pages)
//   --skew SIZE|none   writes end SIZE past a multiple of the write size (4K;
//                      the export 0); none: every write SIZE bytes on from
//                      where the data starts
//   --read SIZE|block  reads ending on multiples of SIZE (the text 32K), or
//                      block: 64,300 bytes of whole records at a time from the
//                      first record on, as the programs read a table
//   --start-every SIZE write-out started (sync_file_range) every SIZE written
//                      (4M; 0: never)
//   --forget SIZE      the pack lets the table's read pages go every SIZE read
//                      (8M; 0: never)
//   --nosync           no fdatasync, fsync or sync_file_range
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * KiB;
constexpr int64_t NoSkew = -1;

struct Options {
  int64_t Write = 0;  // 0: the job's own default
  int64_t Skew = 0;
  bool SkewGiven = false;
  int64_t Read = 0;
  int64_t StartEvery = 4 * MiB;
  int64_t Forget = 8 * MiB;
  bool Sync = true;
};
Options g_options;

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "kivo-bench-loops: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  std::exit(1);
}

void* PageAligned(size_t bytes) {
  void* p = nullptr;
  if (posix_memalign(&p, 4096, bytes) != 0) {
    std::fprintf(stderr, "kivo-bench-loops: out of memory\n");
    std::exit(1);
  }
  return p;
}

void PwriteAll(int fd, const uint8_t* p, int64_t n, int64_t at, const std::string& name) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, static_cast<size_t>(n), at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) Fail("cannot write", name);
    p += w;
    n -= w;
    at += w;
  }
}

void DataSync(int fd, const std::string& name) {
  if (g_options.Sync && ::fdatasync(fd) != 0) Fail("cannot sync", name);
}

void FullSync(int fd, const std::string& name) {
  if (g_options.Sync && ::fsync(fd) != 0) Fail("cannot sync", name);
}

// The folder of a path, for the sync that makes a new name last.
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& path) {
  if (!g_options.Sync) return;
  const std::string folder = Folder(path);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", folder);
  if (::fsync(fd) != 0) Fail("cannot sync", folder);
  ::close(fd);
}

// Bytes gathered in page-aligned memory and sent in writes that end where
// the pattern says: Skew past a multiple of Size, the first at least Size
// bytes on from where the writer starts; or, without a skew, Size bytes a
// write. The caller lays its bytes straight into the room Reserve gives.
class Writer {
 public:
  Writer(int fd, std::string name, int64_t at, int64_t size, int64_t skew)
      : fd_(fd), name_(std::move(name)), at_(at), size_(size), skew_(skew) {
    capacity_ = 2 * size + 64 * KiB;
    buffer_ = static_cast<uint8_t*>(PageAligned(static_cast<size_t>(capacity_)));
    NextEnd();
  }
  ~Writer() { std::free(buffer_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  uint8_t* Reserve(int64_t n) {
    if (used_ + n > capacity_) Send(used_);
    return buffer_ + used_;
  }
  void Commit(int64_t n) {
    used_ += n;
    if (at_ + used_ >= end_) Send(end_ - at_);
  }
  void Put(const void* p, int64_t n) {
    std::memcpy(Reserve(n), p, static_cast<size_t>(n));
    Commit(n);
  }
  // Everything gathered goes to the file; returns where the file's data ends.
  int64_t Flush() {
    Send(used_);
    return at_;
  }

 private:
  void NextEnd() {
    if (skew_ == NoSkew) {
      end_ = at_ + size_;
      return;
    }
    const int64_t first = at_ + size_;
    end_ = (first - skew_ + size_ - 1) / size_ * size_ + skew_;
  }
  void Send(int64_t n) {
    if (n <= 0) return;
    PwriteAll(fd_, buffer_, n, at_, name_);
    std::memmove(buffer_, buffer_ + n, static_cast<size_t>(used_ - n));
    used_ -= n;
    at_ += n;
    unstarted_ += n;
    if (g_options.Sync && g_options.StartEvery > 0 && unstarted_ >= g_options.StartEvery) {
      if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) Fail("cannot start the write-out of", name_);
      unstarted_ = 0;
    }
    NextEnd();
  }

  int fd_;
  std::string name_;
  int64_t at_;  // the file offset of buffer_[0]
  int64_t size_, skew_;
  int64_t end_ = 0;  // where the next write ends
  int64_t capacity_ = 0, used_ = 0, unstarted_ = 0;
  uint8_t* buffer_ = nullptr;
};

// A file read from an offset on, in reads that end on multiples of Size
// (or, for block reads, of Size bytes each from that offset), with the
// bytes not yet taken kept in front. Reads and writes are placed (pread,
// pwrite), as the in-place pack reads and writes one file.
class Reader {
 public:
  Reader(int fd, std::string name, int64_t at, int64_t size, bool fromStart)
      : fd_(fd), name_(std::move(name)), at_(at), size_(size), fromStart_(fromStart) {
    capacity_ = size + 64 * KiB;
    buffer_ = static_cast<uint8_t*>(PageAligned(static_cast<size_t>(capacity_)));
  }
  ~Reader() { std::free(buffer_); }
  Reader(Reader&& other) noexcept
      : fd_(other.fd_),
        name_(std::move(other.name_)),
        at_(other.at_),
        size_(other.size_),
        fromStart_(other.fromStart_),
        eof_(other.eof_),
        capacity_(other.capacity_),
        begin_(other.begin_),
        end_(other.end_),
        buffer_(other.buffer_) {
    other.buffer_ = nullptr;
  }
  Reader& operator=(Reader&&) = delete;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // At least n bytes at Data(), unless the file ends first.
  int64_t Have(int64_t n) {
    while (end_ - begin_ < n && !eof_) Fill();
    return end_ - begin_;
  }
  const uint8_t* Data() const { return buffer_ + begin_; }
  void Take(int64_t n) { begin_ += n; }
  // Bytes read from the file so far, from its start.
  int64_t ReadTo() const { return at_; }

 private:
  void Fill() {
    std::memmove(buffer_, buffer_ + begin_, static_cast<size_t>(end_ - begin_));
    end_ -= begin_;
    begin_ = 0;
    int64_t want = fromStart_ ? size_ : (at_ / size_ + 1) * size_ - at_;
    if (want > capacity_ - end_) want = capacity_ - end_;
    const ssize_t r = ::pread(fd_, buffer_ + end_, static_cast<size_t>(want), at_);
    if (r < 0 && errno == EINTR) return;
    if (r < 0) Fail("cannot read", name_);
    if (r == 0) eof_ = true;
    end_ += r;
    at_ += r;
  }

  int fd_;
  std::string name_;
  int64_t at_, size_;
  bool fromStart_;
  bool eof_ = false;
  int64_t capacity_ = 0, begin_ = 0, end_ = 0;
  uint8_t* buffer_ = nullptr;
};

struct Table {
  std::string Name;
  int Fd = -1;
  uint8_t Head[32] = {};
  int64_t HeaderLength = 0;
  int64_t RecordLength = 0;
  int64_t Count = 0;
};

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

Table OpenTable(const std::string& name, int flags) {
  Table t;
  t.Name = name;
  t.Fd = ::open(name.c_str(), flags | O_CLOEXEC);
  if (t.Fd < 0) Fail("cannot open", name);
  if (::pread(t.Fd, t.Head, sizeof t.Head, 0) != sizeof t.Head) Fail("cannot read the header of", name);
  t.Count = Le32(t.Head + 4);
  t.HeaderLength = t.Head[8] | t.Head[9] << 8;
  t.RecordLength = t.Head[10] | t.Head[11] << 8;
  if (t.RecordLength <= 1 || t.HeaderLength < 33) {
    errno = EINVAL;
    Fail("not a table:", name);
  }
  return t;
}

// The first 32 bytes as a close writes them: today's date, the new count.
void WriteHead(const Table& t, int64_t count) {
  uint8_t head[32];
  std::memcpy(head, t.Head, sizeof head);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  head[1] = static_cast<uint8_t>(local.tm_year);
  head[2] = static_cast<uint8_t>(local.tm_mon + 1);
  head[3] = static_cast<uint8_t>(local.tm_mday);
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<uint8_t>(count >> (8 * i));
  PwriteAll(t.Fd, head, sizeof head, 0, t.Name);
}

int64_t RecordsEnd(const Table& t, int64_t count) { return t.HeaderLength + count * t.RecordLength; }

int64_t WriteSize() { return g_options.Write > 0 ? g_options.Write : MiB; }
int64_t WriteSkew() { return g_options.SkewGiven ? g_options.Skew : 4 * KiB; }

// The records of a table from the first on: reads ending on multiples of
// the read size from the file's start (the header read and passed over),
// or block reads of 64,300 bytes of whole records from the first record on.
Reader RecordsReader(const Table& t) {
  if (g_options.Read > 0) {
    Reader r(t.Fd, t.Name, 0, g_options.Read, false);
    if (r.Have(t.HeaderLength) < t.HeaderLength) Fail("cannot read the header of", t.Name);
    r.Take(t.HeaderLength);
    return r;
  }
  const int64_t block = 64300 / t.RecordLength * t.RecordLength;
  return {t.Fd, t.Name, t.HeaderLength, block > 0 ? block : t.RecordLength, true};
}

// A table's close after records were written up to `end`: the end byte, the
// file cut there, the records on the disk before the count that covers them.
void CloseWritten(Table& t, Writer& w, int64_t count) {
  const uint8_t eof = 0x1A;
  w.Put(&eof, 1);
  const int64_t size = w.Flush();
  if (::ftruncate(t.Fd, size) != 0) Fail("cannot cut", t.Name);
  DataSync(t.Fd, t.Name);
  WriteHead(t, count);
  DataSync(t.Fd, t.Name);
  if (::close(t.Fd) != 0) Fail("cannot close", t.Name);
}

int Load(const std::string& textName, const std::string& tableName) {
  Table t = OpenTable(tableName, O_RDWR);
  const int text = ::open(textName.c_str(), O_RDONLY | O_CLOEXEC);
  if (text < 0) Fail("cannot open", textName);
  Reader in(text, textName, 0, g_options.Read > 0 ? g_options.Read : 32 * KiB, false);
  Writer out(t.Fd, t.Name, RecordsEnd(t, t.Count), WriteSize(), WriteSkew());
  const int64_t data = t.RecordLength - 1;
  int64_t count = t.Count;
  for (;;) {
    int64_t have = in.Have(data + 2);
    if (have == 0) break;
    const auto* p = in.Data();
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(have));
    // A line longer than what is held: read on to its end.
    while (nl == nullptr && have < in.Have(have + 1)) {
      have = in.Have(have + 1);
      p = in.Data();
      nl = std::memchr(p, '\n', static_cast<size_t>(have));
    }
    const int64_t lineEnd = nl != nullptr ? static_cast<const uint8_t*>(nl) - p : have;
    int64_t length = lineEnd;
    if (length > 0 && p[length - 1] == '\r') --length;
    uint8_t* r = out.Reserve(t.RecordLength);
    r[0] = ' ';
    const int64_t copied = length < data ? length : data;
    std::memcpy(r + 1, p, static_cast<size_t>(copied));
    if (copied < data) std::memset(r + 1 + copied, ' ', static_cast<size_t>(data - copied));
    out.Commit(t.RecordLength);
    ++count;
    in.Take(nl != nullptr ? lineEnd + 1 : lineEnd);
  }
  CloseWritten(t, out, count);
  ::close(text);
  return 0;
}

int Export(const std::string& tableName, const std::string& textName) {
  Table t = OpenTable(tableName, O_RDONLY);
  const int text = ::open(textName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (text < 0) Fail("cannot make", textName);
  SyncFolder(textName);
  Reader in = RecordsReader(t);
  // The export's own pattern: whole lines that end on a page.
  Writer out(text, textName, 0, g_options.Write > 0 ? g_options.Write : 404 * KiB,
             g_options.SkewGiven ? g_options.Skew : 0);
  const int64_t data = t.RecordLength - 1;
  for (int64_t n = 0; n < t.Count && in.Have(t.RecordLength) >= t.RecordLength; ++n) {
    const uint8_t* r = in.Data();
    if (r[0] != '*') {
      uint8_t* line = out.Reserve(data + 2);
      std::memcpy(line, r + 1, static_cast<size_t>(data));
      line[data] = '\r';
      line[data + 1] = '\n';
      out.Commit(data + 2);
    }
    in.Take(t.RecordLength);
  }
  out.Flush();
  if (g_options.Sync && g_options.StartEvery > 0 && ::sync_file_range(text, 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
    Fail("cannot start the write-out of", textName);
  DataSync(text, textName);
  if (::close(text) != 0) Fail("cannot close", textName);
  ::close(t.Fd);
  return 0;
}

int Append(const std::string& sourceName, const std::string& targetName) {
  Table s = OpenTable(sourceName, O_RDONLY);
  Table t = OpenTable(targetName, O_RDWR);
  if (s.RecordLength != t.RecordLength) {
    errno = EINVAL;
    Fail("not the same record length:", targetName);
  }
  Reader in = RecordsReader(s);
  Writer out(t.Fd, t.Name, RecordsEnd(t, t.Count), WriteSize(), WriteSkew());
  int64_t count = t.Count;
  for (int64_t n = 0; n < s.Count && in.Have(s.RecordLength) >= s.RecordLength; ++n) {
    const uint8_t* r = in.Data();
    if (r[0] != '*') {
      out.Put(r, s.RecordLength);
      ++count;
    }
    in.Take(s.RecordLength);
  }
  CloseWritten(t, out, count);
  ::close(s.Fd);
  return 0;
}

// The pack's new-file pattern: a copy beside the table under a name no one
// else has (made with O_EXCL), the active records copied in, synced, renamed
// over the table, the folder synced.
int Pack(const std::string& tableName) {
  Table t = OpenTable(tableName, O_RDONLY);
  struct stat st {};
  if (::fstat(t.Fd, &st) != 0) Fail("cannot look at", tableName);
  const std::string folder = Folder(tableName);
  const size_t slash = tableName.rfind('/');
  const std::string base = slash == std::string::npos ? tableName : tableName.substr(slash + 1);
  std::string copyName;
  int copy = -1;
  for (unsigned tries = 0; copy < 0; ++tries) {
    copyName = folder + "/." + base + ".loops-" + std::to_string(::getpid()) + "-" + std::to_string(tries);
    copy = ::open(copyName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (copy < 0 && (errno != EEXIST || tries > 100)) Fail("cannot make", copyName);
  }
  if (::fchmod(copy, st.st_mode & 07777) != 0) Fail("cannot set the mode of", copyName);
  Writer out(copy, copyName, 0, WriteSize(), WriteSkew());
  // The header as it is; its count and date are written at the end.
  auto* header = static_cast<uint8_t*>(PageAligned(static_cast<size_t>(t.HeaderLength)));
  if (::pread(t.Fd, header, static_cast<size_t>(t.HeaderLength), 0) != t.HeaderLength)
    Fail("cannot read the header of", tableName);
  out.Put(header, t.HeaderLength);
  std::free(header);
  Reader in = RecordsReader(t);
  int64_t count = 0;
  int64_t forgotten = 0;
  for (int64_t n = 0; n < t.Count && in.Have(t.RecordLength) >= t.RecordLength; ++n) {
    const uint8_t* r = in.Data();
    if (r[0] != '*') {
      out.Put(r, t.RecordLength);
      ++count;
    }
    in.Take(t.RecordLength);
    if (g_options.Forget > 0 && in.ReadTo() - forgotten >= g_options.Forget) {
      forgotten = in.ReadTo();
      ::posix_fadvise(t.Fd, 0, forgotten, POSIX_FADV_DONTNEED);
    }
  }
  const uint8_t eof = 0x1A;
  out.Put(&eof, 1);
  out.Flush();
  Table c = t;
  c.Fd = copy;
  c.Name = copyName;
  WriteHead(c, count);
  FullSync(copy, copyName);
  if (::rename(copyName.c_str(), tableName.c_str()) != 0) Fail("cannot rename", copyName);
  SyncFolder(tableName);
  ::close(copy);
  ::close(t.Fd);
  return 0;
}

// The same result written in place: every active record after the first
// deleted one moved down to its slot, the count written, the file cut.
int PackInPlace(const std::string& tableName) {
  Table t = OpenTable(tableName, O_RDWR);
  Reader in = RecordsReader(t);
  int64_t count = 0;
  int64_t n = 0;
  // The records before the first deleted one stay where they are.
  for (; n < t.Count && in.Have(t.RecordLength) >= t.RecordLength; ++n) {
    if (in.Data()[0] == '*') break;
    in.Take(t.RecordLength);
    ++count;
  }
  Writer out(t.Fd, t.Name, RecordsEnd(t, count), WriteSize(), WriteSkew());
  for (; n < t.Count && in.Have(t.RecordLength) >= t.RecordLength; ++n) {
    const uint8_t* r = in.Data();
    if (r[0] != '*') {
      out.Put(r, t.RecordLength);
      ++count;
    }
    in.Take(t.RecordLength);
  }
  CloseWritten(t, out, count);
  return 0;
}

bool Size(const char* text, int64_t& out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || errno != 0 || v < 0) return false;
  int64_t unit = 1;
  if (*end == 'K' || *end == 'k') {
    unit = KiB;
    ++end;
  } else if (*end == 'M' || *end == 'm') {
    unit = MiB;
    ++end;
  }
  out = v * unit;
  return *end == '\0';
}

int Usage() {
  std::fprintf(stderr,
               "usage: kivo-bench-loops [--write SIZE] [--skew SIZE|none] [--read SIZE|block] [--start-every SIZE]\n"
               "         [--forget SIZE] [--nosync] load TEXT TABLE | export TABLE TEXT | append SRC DST |\n"
               "         pack TABLE | pack-inplace TABLE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string o = argv[i];
    if (o == "--nosync") {
      g_options.Sync = false;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const char* v = argv[++i];
    bool ok = true;
    if (o == "--write") {
      ok = Size(v, g_options.Write) && g_options.Write > 0;
    } else if (o == "--skew") {
      g_options.SkewGiven = true;
      if (std::strcmp(v, "none") == 0)
        g_options.Skew = NoSkew;
      else
        ok = Size(v, g_options.Skew);
    } else if (o == "--read") {
      if (std::strcmp(v, "block") == 0)
        g_options.Read = 0;
      else
        ok = Size(v, g_options.Read) && g_options.Read > 0;
    } else if (o == "--start-every") {
      ok = Size(v, g_options.StartEvery);
    } else if (o == "--forget") {
      ok = Size(v, g_options.Forget);
    } else {
      ok = false;
    }
    if (!ok) return Usage();
  }
  if (g_options.SkewGiven && g_options.Skew != NoSkew && g_options.Skew >= WriteSize()) return Usage();
  const int left = argc - i;
  const std::string job = i < argc ? argv[i] : "";
  if (job == "load" && left == 3) return Load(argv[i + 1], argv[i + 2]);
  if (job == "export" && left == 3) return Export(argv[i + 1], argv[i + 2]);
  if (job == "append" && left == 3) return Append(argv[i + 1], argv[i + 2]);
  if (job == "pack" && left == 2) return Pack(argv[i + 1]);
  if (job == "pack-inplace" && left == 2) return PackInPlace(argv[i + 1]);
  return Usage();
}
