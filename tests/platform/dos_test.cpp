// The DOS file services on real directory trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <set>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/fault.h"
#include "platform/dos/fcb.h"
#include "platform/dos/files.h"
#include "platform/dos/search.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::DosError;
using platform::DosFile;
using platform::FileAccess;
using support::ReadFile;
using support::WriteFile;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Runs each test inside its own temporary tree as the current directory.
class DosTree : public testing::Test {
 protected:
  void SetUp() override { platform::ClearFileFaults(); }
  void TearDown() override { platform::ClearFileFaults(); }
  std::string Path(const std::string& rel) const { return dir_ / rel; }
  void Make(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    WriteFile(Path(rel), bytes);
  }
  // Reads a whole file through the services: the error and the bytes.
  std::pair<DosError, std::string> Slurp(const std::string& name, FileAccess access = FileAccess::Read) {
    DosFile f;
    DosError e = platform::DosOpen(f, name, access);
    if (e != platform::kDosOk) return {e, ""};
    std::string out;
    char buf[256];
    uint32_t done = 0;
    while (platform::DosRead(f, buf, sizeof buf, done) == platform::kDosOk && done > 0) out.append(buf, done);
    EXPECT_EQ(platform::DosClose(f), platform::kDosOk);
    return {e, out};
  }

  support::TempDir dir_;
  support::ScopedCurrentDir inDir_{dir_.path()};
};

TEST_F(DosTree, NamesResolveByWhatExists) {
  Make("data/customer.dbf", "cust");
  Make("data/Dup.dbf", "first");
  Make("data/dUP.dbf", "second");
  Make("data/sub/deep.txt", "deep");
  const std::string root = "C:" + Upper(dir_.path().string());
  struct Case {
    std::string name;
    DosError error;
    std::string bytes;
  } cases[] = {
      {"DATA\\CUSTOMER.DBF", 0, "cust"},
      {"data/customer.dbf", 0, "cust"},
      {"Data\\Sub/DEEP.TXT", 0, "deep"},
      {"DATA\\\\CUSTOMER.DBF", 0, "cust"},
      {".\\DATA\\SUB\\..\\CUSTOMER.DBF", 0, "cust"},
      {"C:DATA\\CUSTOMER.DBF", 0, "cust"},
      {"c:data\\customer.dbf", 0, "cust"},
      {root + "\\DATA\\CUSTOMER.DBF", 0, "cust"},
      {"DATA\\DUP.DBF", platform::kAmbiguousName, ""},  // two case variants, neither spelled so
      {"DATA\\dUP.dbf", 0, "second"},                   // the exact spelling wins
      {"DATA\\MISSING.DBF", platform::kFileNotFound, ""},
      {"", platform::kFileNotFound, ""},
      {"NODIR\\CUSTOMER.DBF", platform::kPathNotFound, ""},
      {"DATA\\CUSTOMER.DBF\\X", platform::kPathNotFound, ""},  // a file is not a directory
      {"DATA", platform::kAccessDenied, ""},                   // a directory is not a file
      {"DATA\\SUB\\", platform::kAccessDenied, ""},
      {"D:DATA\\CUSTOMER.DBF", platform::kPathNotFound, ""},  // no drive D:
      {"NUL", 0, ""},
      {"nul.txt", 0, ""},
      {"DATA\\SUB\\NUL.DBF", 0, ""},
      {"NODIR\\NUL", platform::kPathNotFound, ""},  // the old "does the directory exist" test
  };
  for (const Case& c : cases) {
    auto [e, bytes] = Slurp(c.name);
    EXPECT_EQ(e, c.error) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
  EXPECT_EQ(platform::DosHostPath("data\\SUB\\Deep.txt"), Path("data/sub/deep.txt"));
  EXPECT_EQ(platform::DosHostPath("DATA\\NEW.TXT"), Path("data/NEW.TXT"));
  EXPECT_EQ(platform::DosHostPath("NODIR\\NEW.TXT"), "");
}

// cc.dbf, Cc.dbf and CC.DBF are three files to the host: a name finds the
// one spelled as given, else the one whose name differs only in the case of
// its extension, else the one case variant; more than one at that step is
// refused before anything is opened, created or deleted. Directories alike.
TEST_F(DosTree, ExactSpellingWinsAndSeveralCaseVariantsAreAmbiguous) {
  Make("cc.dbf", "lower");
  Make("Cc.dbf", "mixed");
  Make("CC.DBF", "upper");
  Make("one.Txt", "one");
  Make("Data/in.dbf", "Data");
  Make("DATA/in.dbf", "DATA");
  Make("Only/In.Dbf", "only");
  struct Case {
    std::string name;
    DosError error;
    std::string bytes;
    std::string candidates;  // DosAmbiguousMatches
  } cases[] = {
      {"cc.dbf", 0, "lower", ""},
      {"Cc.dbf", 0, "mixed", ""},
      {"CC.DBF", 0, "upper", ""},
      {"Cc.DBF", 0, "mixed", ""},  // "Cc" as typed, ".DBF" added
      {"cc.DBF", 0, "lower", ""},
      {"cC.DBF", platform::kAmbiguousName, "", "CC.DBF, Cc.dbf, cc.dbf"},
      {"cC.dbf", platform::kAmbiguousName, "", "CC.DBF, Cc.dbf, cc.dbf"},
      {"ONE.TXT", 0, "one", ""},  // one case variant: as always
      {"data/in.dbf", platform::kAmbiguousName, "", "DATA, Data"},
      {"Data/IN.DBF", 0, "Data", ""},
      {"only/in.dbf", 0, "only", ""},
      {"NOPE.DBF", platform::kFileNotFound, "", ""},
  };
  for (const Case& c : cases) {
    auto [e, bytes] = Slurp(c.name);
    EXPECT_EQ(e, c.error) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_EQ(platform::DosAmbiguousMatches(c.name), c.candidates) << c.name;
  }
  DosFile f;
  EXPECT_EQ(platform::DosCreate(f, "cC.DBF"), platform::kAmbiguousName);
  EXPECT_EQ(platform::DosCreate(f, "data/new.txt"), platform::kAmbiguousName);
  EXPECT_EQ(platform::DosCreateExclusive(f, "cC.DBF"), platform::kAccessDenied);
  EXPECT_EQ(platform::DosDelete("cC.DBF"), platform::kAmbiguousName);
  EXPECT_EQ(platform::DosChangeDir("data"), platform::kAmbiguousName);
  EXPECT_FALSE(platform::DosSameFile("cC.DBF", "cc.dbf"));
  EXPECT_EQ(ReadFile(Path("cc.dbf")) + ReadFile(Path("Cc.dbf")) + ReadFile(Path("CC.DBF")), "lowermixedupper");
  EXPECT_FALSE(fs::exists(Path("cC.DBF")));
  EXPECT_FALSE(fs::exists(Path("data")));
}

TEST_F(DosTree, ReadOnlyFileRefusesWritingEvenForRoot) {
  Make("ro.dbf", "keep");
  ASSERT_EQ(chmod(Path("ro.dbf").c_str(), 0444), 0);
  EXPECT_EQ(Slurp("RO.DBF").first, platform::kDosOk);
  EXPECT_EQ(Slurp("RO.DBF", FileAccess::Write).first, platform::kAccessDenied);
  EXPECT_EQ(Slurp("RO.DBF", FileAccess::ReadWrite).first, platform::kAccessDenied);
  DosFile f;
  EXPECT_EQ(platform::DosCreate(f, "ro.dbf"), platform::kAccessDenied);
  EXPECT_EQ(platform::DosDelete("RO.DBF"), platform::kAccessDenied);
  EXPECT_EQ(ReadFile(Path("ro.dbf")), "keep");

  platform::DosSearch s;
  ASSERT_EQ(platform::DosFindFirst("RO.*", platform::kAttrArchive, s), platform::kDosOk);
  EXPECT_EQ(s.attr, platform::kAttrArchive | platform::kAttrReadOnly);
  platform::DosFindClose(s);
}

TEST_F(DosTree, CreateKeepsTheNameAsGivenAndReusesAMatchingEntry) {
  Make("old.dbf", "old contents");
  DosFile f;
  ASSERT_EQ(platform::DosCreate(f, "NewFile.Txt"), platform::kDosOk);
  ASSERT_EQ(platform::DosClose(f), platform::kDosOk);
  EXPECT_TRUE(fs::exists(Path("NewFile.Txt")));

  // Creating OLD.DBF empties old.dbf instead of making a second file.
  ASSERT_EQ(platform::DosCreate(f, "OLD.DBF"), platform::kDosOk);
  ASSERT_EQ(platform::DosClose(f), platform::kDosOk);
  EXPECT_EQ(ReadFile(Path("old.dbf")), "");
  EXPECT_FALSE(fs::exists(Path("OLD.DBF")));

  EXPECT_EQ(platform::DosCreate(f, "NODIR\\X.TXT"), platform::kPathNotFound);
  EXPECT_EQ(platform::DosCreate(f, "*.TXT"), platform::kPathNotFound);
  fs::create_directory(Path("adir"));
  EXPECT_EQ(platform::DosCreate(f, "ADIR"), platform::kAccessDenied);

  EXPECT_EQ(platform::DosDelete("NEWFILE.TXT"), platform::kDosOk);
  EXPECT_FALSE(fs::exists(Path("NewFile.Txt")));
  EXPECT_EQ(platform::DosDelete("NEWFILE.TXT"), platform::kFileNotFound);
  EXPECT_EQ(platform::DosDelete("NODIR\\NEWFILE.TXT"), platform::kPathNotFound);
}

TEST_F(DosTree, ExclusiveCreateRefusesAnyExistingEntry) {
  Make("sowrk.$$$", "someone's");
  fs::create_symlink(Path("target"), Path("link.$$$"));  // dangling: must not be followed
  DosFile f;
  EXPECT_EQ(platform::DosCreateExclusive(f, "SOWRK.$$$"), platform::kAccessDenied);
  EXPECT_EQ(platform::DosCreateExclusive(f, "LINK.$$$"), platform::kAccessDenied);
  EXPECT_EQ(platform::DosCreateExclusive(f, "link.$$$"), platform::kAccessDenied);
  EXPECT_FALSE(fs::exists(Path("target")));
  EXPECT_EQ(platform::DosCreateExclusive(f, "NUL"), platform::kAccessDenied);
  ASSERT_EQ(platform::DosCreateExclusive(f, "FRESH.$$$"), platform::kDosOk);
  EXPECT_EQ(platform::DosClose(f), platform::kDosOk);
  EXPECT_EQ(ReadFile(Path("sowrk.$$$")), "someone's");
}

TEST_F(DosTree, TransfersSeekTruncateAndSize) {
  DosFile f;
  ASSERT_EQ(platform::DosCreate(f, "T.DAT"), platform::kDosOk);
  uint32_t done = 0;
  ASSERT_EQ(platform::DosWrite(f, "0123456789", 10, done), platform::kDosOk);
  EXPECT_EQ(done, 10u);
  ASSERT_EQ(platform::DosSeek(f, 4), platform::kDosOk);
  char buf[16] = {};
  ASSERT_EQ(platform::DosRead(f, buf, 16, done), platform::kDosOk);
  EXPECT_EQ(std::string(buf, done), "456789");  // short at the end: not an error
  ASSERT_EQ(platform::DosSeek(f, 7), platform::kDosOk);
  ASSERT_EQ(platform::DosTruncate(f), platform::kDosOk);
  uint64_t size = 0, at = 0;
  ASSERT_EQ(platform::DosFileSize(f, size), platform::kDosOk);
  EXPECT_EQ(size, 7u);
  ASSERT_EQ(platform::DosTell(f, at), platform::kDosOk);
  EXPECT_EQ(at, 7u);
  ASSERT_EQ(platform::DosClose(f), platform::kDosOk);
  EXPECT_EQ(platform::DosClose(f), platform::kInvalidHandle);
  EXPECT_EQ(ReadFile(Path("T.DAT")), "0123456");
}

// One owner per handle: a copy is a compile error, and a move hands the
// handle, its position and its lock on, leaving the file moved from closed.
static_assert(!std::is_copy_constructible_v<DosFile> && !std::is_copy_assignable_v<DosFile>);
static_assert(std::is_nothrow_move_constructible_v<DosFile> && std::is_nothrow_move_assignable_v<DosFile>);

TEST_F(DosTree, AMovedHandleLeavesTheFileMovedFromClosed) {
  Make("M.DAT", "0123456789");
  DosFile a;
  ASSERT_EQ(platform::DosOpen(a, "M.DAT", FileAccess::ReadWrite), platform::kDosOk);
  ASSERT_EQ(platform::DosLockFile(a, platform::LockMode::Exclusive), platform::kDosOk);
  ASSERT_EQ(platform::DosSeek(a, 3), platform::kDosOk);

  DosFile b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(a.lockMode, platform::LockMode::None);
  EXPECT_EQ(a.lockSlot, -1);
  EXPECT_EQ(platform::DosClose(a), platform::kInvalidHandle);
  EXPECT_EQ(b.name, "M.DAT");
  EXPECT_EQ(b.lockMode, platform::LockMode::Exclusive);
  char buf[4] = {};
  uint32_t done = 0;
  ASSERT_EQ(platform::DosRead(b, buf, 4, done), platform::kDosOk);
  EXPECT_EQ(std::string(buf, done), "3456");

  DosFile c;
  c = std::move(b);
  EXPECT_FALSE(b.IsOpen());
  EXPECT_TRUE(b.hostPath.empty());
  ASSERT_EQ(platform::DosRead(c, buf, 4, done), platform::kDosOk);
  EXPECT_EQ(std::string(buf, done), "789");
  // The lock went with the handle: the one close gives it up, and the file
  // can be locked again.
  ASSERT_EQ(platform::DosClose(c), platform::kDosOk);
  DosFile again;
  ASSERT_EQ(platform::DosOpen(again, "M.DAT", FileAccess::ReadWrite), platform::kDosOk);
  EXPECT_EQ(platform::DosLockFile(again, platform::LockMode::Exclusive), platform::kDosOk);
  EXPECT_EQ(platform::DosClose(again), platform::kDosOk);
}

TEST_F(DosTree, NullDeviceSwallowsWritesAndReadsNothing) {
  for (const char* name : {"NUL", "nul.dbf", "C:NUL.TXT"}) {
    DosFile f;
    ASSERT_EQ(platform::DosOpen(f, name, FileAccess::ReadWrite), platform::kDosOk) << name;
    EXPECT_TRUE(f.nullDevice);
    uint32_t done = 0;
    EXPECT_EQ(platform::DosWrite(f, "abc", 3, done), platform::kDosOk);
    EXPECT_EQ(done, 3u);
    char c;
    EXPECT_EQ(platform::DosRead(f, &c, 1, done), platform::kDosOk);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(platform::DosClose(f), platform::kDosOk);
  }
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

std::set<std::string> FindAll(const std::string& wanted, uint8_t attr, DosError* first = nullptr) {
  std::set<std::string> names;
  platform::DosSearch s;
  DosError e = platform::DosFindFirst(wanted, attr, s);
  if (first != nullptr) *first = e;
  if (e != platform::kDosOk) return names;
  while (e == platform::kDosOk) {
    names.insert(s.name);
    e = platform::DosFindNext(s);
  }
  EXPECT_EQ(e, platform::kNoMoreFiles);
  platform::DosFindClose(s);
  return names;
}

TEST_F(DosTree, SearchesSeeOnlyWhatDosCouldHold) {
  for (const char* n : {"customer.dbf", "SALES.DBF", "ab.dbf", "orders.dat", "readme", ".hidden.dbf", "longername.dbf",
                        "a.b.c", "x.dbfx", "sp ace.dbf"})
    Make(n, "x");
  fs::create_directory(Path("subdir.dbf"));
  Make("deep/inner.dbf", "x");
  using Names = std::set<std::string>;
  const uint8_t files = platform::kAttrArchive;
  struct Case {
    std::string wanted;
    uint8_t attr;
    Names expect;
  } cases[] = {
      {"*.DBF", files, {"CUSTOMER.DBF", "SALES.DBF", "AB.DBF"}},
      {"*.dbf", files, {"CUSTOMER.DBF", "SALES.DBF", "AB.DBF"}},
      {"*.*", files, {"CUSTOMER.DBF", "SALES.DBF", "AB.DBF", "ORDERS.DAT", "README"}},
      {"S*.*", files, {"SALES.DBF"}},
      {"?????.DBF", files, {"SALES.DBF", "AB.DBF"}},  // "?" also fits a blank
      {"CU*ZZZ.DB?", files, {"CUSTOMER.DBF"}},        // "*" fills the rest of the name only
      {"*", files, {"README"}},
      {"*.D*", files, {"CUSTOMER.DBF", "SALES.DBF", "AB.DBF", "ORDERS.DAT"}},
      {"*.DBF", files | platform::kAttrDirectory, {"CUSTOMER.DBF", "SALES.DBF", "AB.DBF", "SUBDIR.DBF"}},
      {"DEEP\\*.*", files, {"INNER.DBF"}},
      {"c:deep/*.*", files, {"INNER.DBF"}},
      {"DEEP\\*.*", files | platform::kAttrDirectory, {".", "..", "INNER.DBF"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FindAll(c.wanted, c.attr), c.expect) << c.wanted;

  DosError first = 0;
  EXPECT_EQ(FindAll("*.XYZ", files, &first), Names{});
  EXPECT_EQ(first, platform::kNoMoreFiles);
  FindAll("NODIR\\*.*", files, &first);
  EXPECT_EQ(first, platform::kPathNotFound);
  FindAll("Q:*.*", files, &first);
  EXPECT_EQ(first, platform::kPathNotFound);

  platform::DosSearch s;
  ASSERT_EQ(platform::DosFindFirst("SALES.DBF", files, s), platform::kDosOk);
  EXPECT_EQ(s.size, 1u);
  platform::DosFindClose(s);
}

// Host names are seen in code page 437: a search lists what the code page
// can spell, and the name it gives (or a typed one) opens, creates and
// deletes the host's file. Names it cannot spell are not listed.
TEST_F(DosTree, NamesInCodePage437ReachTheirHostFiles) {
  for (const char* n : {"café.dbf", "Müller.dbf", "日本.dbf", "€.dbf"}) Make(n, n);
  using Names = std::set<std::string>;
  EXPECT_EQ(FindAll("*.DBF", platform::kAttrArchive), (Names{"CAF\x82.DBF", "M\x81LLER.DBF"}));
  EXPECT_EQ(FindAll("M\x81*.*", platform::kAttrArchive), Names{"M\x81LLER.DBF"});
  EXPECT_EQ(Slurp("CAF\x82.DBF"), std::make_pair(platform::kDosOk, std::string("café.dbf")));
  EXPECT_EQ(Slurp("m\x81ller.dbf"), std::make_pair(platform::kDosOk, std::string("Müller.dbf")));
  EXPECT_EQ(Slurp("CAFE.DBF").first, platform::kFileNotFound);

  DosFile f;
  ASSERT_EQ(platform::DosCreate(f, "NI\xA4O.TXT"), platform::kDosOk);
  EXPECT_EQ(f.name, "NI\xA4O.TXT");  // reports name it as the program does
  platform::DosClose(f);
  EXPECT_TRUE(fs::exists(Path("NIñO.TXT")));
  EXPECT_EQ(platform::DosDelete("ni\xA4o.txt"), platform::kDosOk);
  EXPECT_FALSE(fs::exists(Path("NIñO.TXT")));

  // A directory of that kind is the current one, reported in code page 437
  // and left again by its host spelling (as a form check does), as is one
  // whose name is no UTF-8 at all.
  fs::create_directory(Path("Données"));
  ASSERT_EQ(platform::DosChangeDir("DONN\x82"
                                   "ES"),
            platform::kDosOk);
  std::string cwd;
  ASSERT_EQ(platform::DosGetCurrentDir(cwd), platform::kDosOk);
  EXPECT_EQ(cwd, Upper(dir_.path().string()) +
                     "/DONN\x82"
                     "ES");
  fs::create_directory(Path("lat\xE9"));
  struct Case {
    const char* host;
    const char* shown;
  } cases[] = {{"Données",
                "Donn\x82"
                "es"},
               {"lat\xE9", "lat\xFE"}};
  for (const Case& c : cases) {
    fs::current_path(Path(c.host));
    platform::DosSavedDir saved;
    ASSERT_EQ(platform::DosSaveCurrentDir(saved), platform::kDosOk) << c.host;
    EXPECT_EQ(saved.shown, dir_.path().string() + "/" + c.shown + "/.") << c.host;
    ASSERT_EQ(platform::DosChangeDir("C:\\"), platform::kDosOk);
    ASSERT_EQ(platform::DosReturnToDir(saved), platform::kDosOk) << c.host;
    EXPECT_EQ(fs::current_path(), fs::path(Path(c.host)));
  }
}

TEST_F(DosTree, CurrentDirectoryIsTheHostPathInUpperCase) {
  fs::create_directory(Path("Data"));
  std::string cwd;
  ASSERT_EQ(platform::DosChangeDir("data"), platform::kDosOk);
  ASSERT_EQ(platform::DosGetCurrentDir(cwd), platform::kDosOk);
  EXPECT_EQ(cwd, Upper(Path("Data")));
  // The reported name leads back to the same place.
  ASSERT_EQ(platform::DosChangeDir("C:\\"), platform::kDosOk);
  ASSERT_EQ(platform::DosChangeDir(cwd), platform::kDosOk);
  ASSERT_EQ(platform::DosGetCurrentDir(cwd), platform::kDosOk);
  EXPECT_EQ(cwd, Upper(Path("Data")));
  EXPECT_EQ(platform::DosChangeDir("NODIR"), platform::kPathNotFound);
  EXPECT_EQ(platform::DosChangeDir("Q:\\"), platform::kInvalidDrive);
  EXPECT_TRUE(platform::DosDriveExists('c'));
  EXPECT_FALSE(platform::DosDriveExists('A'));
}

TEST(DosParseFileName, ControlBlockFromText) {
  struct Case {
    std::string text;
    uint8_t result;
    uint8_t drive;
    std::string name, ext;
    std::size_t consumed;
  } cases[] = {
      {"CUSTOMER.DBF", 0, 0, "CUSTOMER", "DBF", 12},
      {"c:cust.dbf", 0, 3, "CUST    ", "DBF", 10},
      {"D:X.DBF", 255, 0, "X       ", "DBF", 7},
      {"*.DBF", 1, 0, "????????", "DBF", 5},
      {"A?C", 1, 0, "A?C     ", "   ", 3},
      {"AB*.D*", 1, 0, "AB??????", "D??", 6},
      {"TOOLONGNAME.EXTRA", 0, 0, "TOOLONGN", "EXT", 17},
      {"NAME,REST", 0, 0, "NAME    ", "   ", 4},
      {"A+B", 0, 0, "A       ", "   ", 1},
      {" LEAD", 0, 0, "        ", "   ", 0},
      {"1:X", 0, 0, "1       ", "   ", 1},
      {"DIR\\FILE", 0, 0, "DIR     ", "   ", 3},
      {"NAME.", 0, 0, "NAME    ", "   ", 5},
      {"", 0, 0, "        ", "   ", 0},
  };
  for (const Case& c : cases) {
    platform::FileControlBlock fcb;
    std::size_t consumed = 99;
    EXPECT_EQ(platform::DosParseFileName(c.text, fcb, consumed), c.result) << c.text;
    EXPECT_EQ(fcb.drive, c.drive) << c.text;
    EXPECT_EQ(std::string(fcb.name, 8), c.name) << c.text;
    EXPECT_EQ(std::string(fcb.ext, 3), c.ext) << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }
}

using DosTreeDeathTest = DosTree;

TEST_F(DosTreeDeathTest, CheckedFormsEndWithTheRunTimeError) {
  EXPECT_EXIT(
      {
        DosFile f;
        platform::CheckedOpen(f, "CUST.TXT", FileAccess::Read);
      },
      testing::ExitedWithCode(2), "Runtime error 2 at open CUST\\.TXT \\(file not found\\)\\.");
  Make("five.txt", "12345");
  EXPECT_EXIT(
      {
        DosFile f;
        platform::CheckedOpen(f, "FIVE.TXT", FileAccess::Read);
        char buf[6];
        platform::CheckedReadExact(f, buf, 6);
      },
      testing::ExitedWithCode(100), "Runtime error 100 at read FIVE\\.TXT \\(read failed\\)\\.");
  // A full disk: the write moves fewer bytes than asked.
  EXPECT_EXIT(
      {
        DosFile f;
        platform::CheckedCreate(f, "OUT.TXT");
        platform::SetFileFault(platform::FileOp::Write, 1, platform::kDosOk, 2);
        platform::CheckedWrite(f, "abcd", 4);
      },
      testing::ExitedWithCode(101), "Runtime error 101 at write OUT\\.TXT \\(write failed: disk full\\?\\)\\.");
  EXPECT_EXIT(
      {
        DosFile f;
        platform::CheckedOpen(f, "FIVE.TXT", FileAccess::Read);
        platform::SetFileFault(platform::FileOp::Seek, 1, platform::kInvalidHandle);
        platform::CheckedSeek(f, 3);
      },
      testing::ExitedWithCode(6), "Runtime error 6 at seek FIVE\\.TXT \\(invalid handle\\)\\.");
}

TEST_F(DosTree, FaultsFireOnTheNthCallAndCountEveryCall) {
  Make("f.txt", "abcdef");
  platform::SetFileFault(platform::FileOp::Open, 2, platform::kTooManyOpenFiles);
  DosFile a, b;
  EXPECT_EQ(platform::DosOpen(a, "F.TXT", FileAccess::Read), platform::kDosOk);
  EXPECT_EQ(platform::DosOpen(b, "F.TXT", FileAccess::Read), platform::kTooManyOpenFiles);
  EXPECT_FALSE(b.IsOpen());
  char buf[8];
  uint32_t done = 0;
  platform::SetFileFault(platform::FileOp::Read, 1, platform::kDosOk, 3);
  EXPECT_EQ(platform::DosRead(a, buf, 8, done), platform::kDosOk);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(platform::DosRead(a, buf, 8, done), platform::kDosOk);
  EXPECT_EQ(std::string(buf, done), "def");
  EXPECT_EQ(platform::FileOpCount(platform::FileOp::Open), 2u);
  EXPECT_EQ(platform::FileOpCount(platform::FileOp::Read), 2u);
  EXPECT_EQ(platform::DosClose(a), platform::kDosOk);
}

// The calls beside open, read, write, seek, cut and close pass the gateway
// too: each can be made to fail, and only the file's own calls count.
TEST_F(DosTree, EveryHostCallCanBeFailed) {
  using platform::FileOp;
  Make("f.txt", "abcdef");
  DosFile f;
  ASSERT_EQ(platform::DosOpen(f, "F.TXT", FileAccess::ReadWrite), platform::kDosOk);
  uint64_t value = 0;
  uint32_t links = 0;
  struct Case {
    FileOp op;
    std::function<DosError()> call;
  } cases[] = {
      {FileOp::Tell, [&] { return platform::DosTell(f, value); }},
      {FileOp::Size, [&] { return platform::DosFileSize(f, value); }},
      {FileOp::Sync, [&] { return platform::DosSync(f); }},
      {FileOp::Lock, [&] { return platform::DosLockFile(f, platform::LockMode::Exclusive); }},
      {FileOp::Delete, [&] { return platform::DosDelete("GONE.TXT"); }},
      {FileOp::Links, [&] { return platform::DosLinkCount(f, links); }},
      {FileOp::Space, [&] { return platform::DosFreeSpace(f, value); }},
      {FileOp::DirSync, [&] { return platform::DosSyncDirectory(f); }},
  };
  Make("gone.txt", "");
  for (const Case& c : cases) {
    platform::SetFileFault(c.op, 1, 29);
    EXPECT_EQ(c.call(), 29) << static_cast<int>(c.op);
    EXPECT_EQ(c.call(), platform::kDosOk) << static_cast<int>(c.op);
    EXPECT_EQ(platform::FileOpCount(c.op), 2u) << static_cast<int>(c.op);
  }
  EXPECT_FALSE(fs::exists(Path("gone.txt")));
  EXPECT_GT(value, 0u);  // the free space, asked last
  EXPECT_EQ(links, 1u);
  EXPECT_EQ(platform::DosClose(f), platform::kDosOk);
}

// A pipe or device has no disk behind it: nothing is synced there, and the
// gateway never sees a sync.
TEST_F(DosTree, OnlyRegularFilesAreSynced) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  DosFile writer, null;
  ASSERT_EQ(platform::DosOpen(null, "NUL", FileAccess::Write), platform::kDosOk);
  // A reader that does not wait for the writer, so the writer's open does not wait either.
  int keep = ::open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(keep, 0);
  ASSERT_EQ(platform::DosOpen(writer, "PIPE", FileAccess::Write), platform::kDosOk);
  Make("f.txt", "x");
  DosFile file;
  ASSERT_EQ(platform::DosOpen(file, "F.TXT", FileAccess::ReadWrite), platform::kDosOk);
  EXPECT_FALSE(writer.regular);
  EXPECT_TRUE(file.regular);
  for (DosFile* f : {&writer, &null, &file}) EXPECT_EQ(platform::DosSync(*f), platform::kDosOk);
  EXPECT_EQ(platform::FileOpCount(platform::FileOp::Sync), 1u);
  for (DosFile* f : {&writer, &null, &file}) EXPECT_EQ(platform::DosClose(*f), platform::kDosOk);
  ::close(keep);
}

// Attributes are found without opening: a pipe nobody writes is no wait.
TEST_F(DosTree, AttributesTellWhatANameIs) {
  Make("data/t.dbf", "x");
  Make("ro.txt", "x");
  ASSERT_EQ(chmod(Path("ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", Path("null.dev"));
  Make("twin.txt", "x");
  Make("Twin.Txt", "x");
  struct Case {
    const char* name;
    DosError error;
    uint8_t attr;
  } cases[] = {
      {"DATA\\T.DBF", platform::kDosOk, platform::kAttrArchive},
      {"RO.TXT", platform::kDosOk, platform::kAttrArchive | platform::kAttrReadOnly},
      {"DATA", platform::kDosOk, platform::kAttrDirectory},
      {"PIPE", platform::kDosOk, platform::kAttrDevice},
      {"NULL.DEV", platform::kDosOk, platform::kAttrDevice},
      {"NUL.TXT", platform::kDosOk, platform::kAttrDevice},
      {"MISSING", platform::kFileNotFound, 0},
      {"NODIR\\T.DBF", platform::kPathNotFound, 0},
      {"TWIN.TXT", platform::kAmbiguousName, 0},
  };
  for (const Case& c : cases) {
    uint8_t attr = 0xFF;
    EXPECT_EQ(platform::DosGetAttributes(c.name, attr), c.error) << c.name;
    if (c.error == platform::kDosOk) {
      EXPECT_EQ(attr, c.attr) << c.name;
    }
  }
}

}  // namespace

namespace {

TEST_F(DosTree, SameFileIsTheFileItselfWhateverTheNameReachingIt) {
  Make("data/t.dbf", "x");
  Make("data/other.dbf", "x");
  fs::create_symlink(Path("data/t.dbf"), Path("link.dbf"));
  EXPECT_TRUE(platform::DosSameFile("DATA\\T.DBF", "data/./t.dbf"));
  EXPECT_TRUE(platform::DosSameFile("DATA/T.DBF", "LINK.DBF"));
  EXPECT_FALSE(platform::DosSameFile("DATA/T.DBF", "DATA/OTHER.DBF"));
  EXPECT_FALSE(platform::DosSameFile("DATA/T.DBF", "DATA/NEW.TXT"));  // not there yet
}

}  // namespace
