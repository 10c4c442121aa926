// File locks between programs and among one program's own handles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/dos/files.h"
#include "support/lock_probe.h"
#include "support/temp_dir.h"

namespace {

using locktest::Holder;
using locktest::Probe;
using platform::DosFile;
using platform::LockMode;

constexpr int Refused = platform::SharingViolation;

// ASSERT_EQ returns only from this helper, so after a failed open the calling test still runs its
// next statement.
void Open(DosFile& f, const std::string& name) {
  ASSERT_EQ(platform::DosOpen(f, name, platform::FileAccess::ReadWrite), platform::DosOk) << name;
}

TEST(FileLocks, ReadersShareAndAWriterIsAlone) {
  struct Case {
    const char* First;
    const char* Second;
    int Answer;
  };
  const Case cases[] = {
      {"shared", "shared", 0},
      {"shared", "exclusive", Refused},
      {"exclusive", "shared", Refused},
      {"exclusive", "exclusive", Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.First) + " then " + c.Second);
    // Declared before the Holder, so the directory is destroyed after it, and each case locks a
    // new file.
    support::TempDir dir;
    support::WriteFile(dir / "T.DBF", "table");
    Holder first(dir / "T.DBF", c.First);
    // Without this lock in place, the answer to the second request would prove nothing about the
    // pair.
    ASSERT_EQ(first.Answer(), 0);
    EXPECT_EQ(Probe(dir / "T.DBF", c.Second), c.Answer);
    first.Release();
    // An exclusive request is refused by either mode, so its success shows that no lock is left.
    EXPECT_EQ(Probe(dir / "T.DBF", "exclusive"), 0) << "the lock ends with the program";
  }
}

// kivoPACK reads and writes one table through two handles: they must share
// one lock, and closing the reader must not drop the writer's.
TEST(FileLocks, OneProgramsHandlesShareOneLock) {
  support::TempDir dir;
  const std::string path = dir / "T.DBF";
  support::WriteFile(path, "table");
  // A hard link gives one file two names, so comparing paths cannot show that both handles reach
  // it.
  ASSERT_EQ(::link(path.c_str(), (dir / "ALIAS.DBF").c_str()), 0);
  DosFile reader, writer;
  Open(reader, path);
  Open(writer, dir / "alias.dbf");  // another name and case, the same file
  ASSERT_EQ(platform::DosLockFile(reader, LockMode::Shared), platform::DosOk);
  ASSERT_EQ(platform::DosLockFile(writer, LockMode::Shared), platform::DosOk);
  EXPECT_EQ(Probe(path, "shared"), 0);
  // The reader still holds its shared lock here; it would refuse another program's exclusive
  // request, but not this one.
  ASSERT_EQ(platform::DosLockFile(writer, LockMode::Exclusive), platform::DosOk);
  EXPECT_EQ(Probe(path, "shared"), Refused);

  // POSIX fcntl locks vanish when a process closes any descriptor of the file; the next probe
  // rules that out.
  ASSERT_EQ(platform::DosClose(reader), platform::DosOk);
  EXPECT_EQ(Probe(path, "shared"), Refused) << "closing one handle keeps the other's lock";

  // Back to reading: other readers may come in again, a writer may not.
  Open(reader, path);
  // Taken before the writer unlocks, so the program goes from exclusive to shared without a moment
  // unlocked.
  ASSERT_EQ(platform::DosLockFile(reader, LockMode::Shared), platform::DosOk);
  ASSERT_EQ(platform::DosUnlockFile(writer), platform::DosOk);
  EXPECT_EQ(Probe(path, "shared"), 0);
  EXPECT_EQ(Probe(path, "exclusive"), Refused);

  ASSERT_EQ(platform::DosClose(writer), platform::DosOk);
  ASSERT_EQ(platform::DosClose(reader), platform::DosOk);
  EXPECT_EQ(Probe(path, "exclusive"), 0);
}

TEST(FileLocks, RefusedUpgradeKeepsTheSharedLock) {
  support::TempDir dir;
  const std::string path = dir / "T.DBF";
  support::WriteFile(path, "table");
  Holder reader(path, "shared");
  ASSERT_EQ(reader.Answer(), 0);
  DosFile f;
  Open(f, path);
  ASSERT_EQ(platform::DosLockFile(f, LockMode::Shared), platform::DosOk);
  // The other program's shared lock causes the refusal, since f's own lock is no obstacle to its
  // upgrade.
  EXPECT_EQ(platform::DosLockFile(f, LockMode::Exclusive), Refused);
  EXPECT_EQ(f.Lock, LockMode::Shared);
  reader.Release();
  // With the other reader gone, only f's lock can refuse this, so it is held in fact and not just
  // recorded in f.Lock.
  EXPECT_EQ(Probe(path, "exclusive"), Refused) << "the refusal must not have dropped the lock";
  EXPECT_EQ(platform::DosLockFile(f, LockMode::Exclusive), platform::DosOk);
  ASSERT_EQ(platform::DosClose(f), platform::DosOk);
}

}  // namespace
