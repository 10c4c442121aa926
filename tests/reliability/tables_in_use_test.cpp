// The programs on a table that another program has in use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "support/dbf_writer.h"
#include "support/lock_probe.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/terminal_driver.h"

namespace {

using locktest::Holder;
using programtest::RunProgram;
using support::DbfDef;

const std::vector<support::DbfFieldDef> kFields = {{"NAME", 'C', 10}};

DbfDef Table(int n, const std::set<int>& deleted = {}) { return support::NumberedTable(kFields, n, deleted); }

support::CommandResult Zap(const support::TempDir& dir, const std::string& name) {
  return support::RunCommand("cd '" + dir.path().string() + "' && '" + support::Program("kivozap") + "' " + name);
}

support::CommandResult RunOn(const support::TempDir& dir, const std::string& program, const std::string& args) {
  return program == "kivozap" ? Zap(dir, args) : RunProgram(dir, program, args);
}

const std::string kOpenRefused = "*** Unable to open T.DBF due to DOS error 32.";
// Standard error says what the number means.
const std::string kOpenRefusedInWords = "*** Unable to open T.DBF due to DOS error 32 (in use by another program).";
const std::string kLockRefused = "Runtime error 32 at lock T.DBF (in use by another program).\n";
const std::string kNoKeys =
    "kivoload: no keys for the entry form (standard input ended); give the file names on the command line\n";

// T.DBF is in use by another program; S.DBF and IN.TXT are free. A program
// that would change T is refused before anything is written, whichever
// change comes first; one that only reads T goes ahead beside a reader.
TEST(TablesInUse, ProgramsRefuseATableAnotherProgramHolds) {
  struct Case {
    const char* name;
    const char* holder;
    const char* program;
    const char* args;
    std::set<int> deleted;
    int status;
    std::string out;  // a line of standard output (the final screen)
    std::string err;
  };
  const Case cases[] = {
      // Another program is changing T: no program opens it at all.
      // (The refusal is repeated on standard error: no terminal here.)
      {"zap",
       "exclusive",
       "kivozap",
       "T",
       {},
       1,
       "*** Unable to open T due to DOS error 32.",
       "kivozap: *** Unable to open T due to DOS error 32 (in use by another program).\n"},
      {"pack", "exclusive", "kivopack", "T", {2}, 1, kOpenRefused, "kivopack: " + kOpenRefusedInWords + "\n"},
      {"append to it", "exclusive", "kivoapnd", "S,T", {}, 1, kOpenRefused, "kivoapnd: " + kOpenRefusedInWords + "\n"},
      {"append from it", "exclusive", "kivoapnd", "T,S", {}, 1, kOpenRefused, "kivoapnd: " + kOpenRefusedInWords + "\n"},
      {"export", "exclusive", "kivosdf", "T,OUT.TXT", {}, 1, kOpenRefused, "kivosdf: " + kOpenRefusedInWords + "\n"},
      // A script's target is refused as the others refuse a table they
      // cannot open.
      {"load", "exclusive", "kivoload", "IN.TXT,T", {}, 1, kOpenRefused, "kivoload: " + kOpenRefusedInWords + "\n"},
      // Another program is reading T: it may be read, but not changed.
      {"zap", "shared", "kivozap", "T", {}, 32, "dBASE file T contains 6 records...", kLockRefused},
      {"pack moving records", "shared", "kivopack", "T", {2}, 32, "", kLockRefused},
      {"pack cutting the last", "shared", "kivopack", "T", {6}, 32, "", kLockRefused},
      {"append", "shared", "kivoapnd", "S,T", {}, 32, "", kLockRefused},
      {"append with zap", "shared", "kivoapnd", "S,T,Y", {}, 32, "", kLockRefused},
      {"load", "shared", "kivoload", "IN.TXT,T", {}, 32, "", kLockRefused},
      {"pack with nothing to remove", "shared", "kivopack", "T", {}, 0, "", ""},
      {"export beside a reader", "shared", "kivosdf", "T,OUT.TXT", {}, 0, "", ""},
      {"append from it beside a reader", "shared", "kivoapnd", "T,S", {}, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", T held " + c.holder);
    support::TempDir dir;
    support::WriteDbf(dir / "T.DBF", Table(6, c.deleted));
    support::WriteDbf(dir / "S.DBF", Table(3));
    support::WriteFile(dir / "IN.TXT", "NEW ONE\r\nNEW TWO\r\n");
    const std::string table = support::ReadFile(dir / "T.DBF");
    const std::string source = support::ReadFile(dir / "S.DBF");

    Holder holder(dir / "T.DBF", c.holder);
    ASSERT_EQ(holder.answer(), 0);
    auto r = RunOn(dir, c.program, c.args);
    holder.Release();

    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (!c.out.empty()) {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    if (c.status != 0) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), table);
    if (std::string(c.args) == "T,S" && c.status == 0) {
      EXPECT_EQ(support::ReadDbfHeader(support::ReadFile(dir / "S.DBF")).count, 9);
    } else {
      EXPECT_EQ(support::ReadFile(dir / "S.DBF"), source);
    }
    if (std::string(c.program) == "kivosdf") {
      if (c.status == 0) {
        EXPECT_EQ(support::ReadFile(dir / "OUT.TXT").size(), 6u * 12);
      } else {
        EXPECT_FALSE(std::filesystem::exists(dir / "OUT.TXT")) << "a refused export creates nothing";
      }
    }
  }
}

// A real load in progress, held up waiting for the rest of its input: other
// programs keep off the table until it is done, then find it whole.
TEST(TablesInUse, ALoadInProgressKeepsOthersOut) {
  support::TempDir dir;
  support::WriteDbf(dir / "T.DBF", Table(6));
  ASSERT_EQ(::mkfifo((dir / "IN.TXT").c_str(), 0644), 0);

  support::CommandResult load;
  std::thread loader([&] { load = RunProgram(dir, "kivoload", "IN.TXT,T"); });
  // The pipe opens once the loader has opened it for reading (a loader
  // that never gets there must not hang the test); more than one buffer of
  // lines gets records appended while it waits for the rest.
  int pipe = -1;
  support::WaitFor([&] {
    pipe = ::open((dir / "IN.TXT").c_str(), O_WRONLY | O_NONBLOCK);
    return pipe >= 0;
  });
  if (pipe < 0) loader.join();
  ASSERT_GE(pipe, 0) << load.out << load.err;
  ::fcntl(pipe, F_SETFL, 0);
  std::string lines;
  int count = 0;
  while (lines.size() < 40000) {
    lines += "LINE" + std::to_string(count++) + "\r\n";
  }
  EXPECT_EQ(::write(pipe, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  // The loader takes the table for itself at its first appended record.
  // The probe only looks: it must not be a reader the upgrade runs into.
  EXPECT_TRUE(support::WaitFor([&] { return locktest::Probe(dir / "T.DBF", "shared") == 32; }));

  auto sdf = RunProgram(dir, "kivosdf", "T,OUT.TXT");
  EXPECT_EQ(sdf.status, 1);
  EXPECT_NE(sdf.out.find(kOpenRefused), std::string::npos) << sdf.out;
  auto zap = Zap(dir, "T");
  EXPECT_EQ(zap.status, 1);
  EXPECT_NE(zap.out.find("*** Unable to open T due to DOS error 32."), std::string::npos) << zap.out;

  ::close(pipe);
  loader.join();
  ASSERT_EQ(load.status, 0) << load.out << load.err;
  EXPECT_EQ(support::ReadDbfHeader(support::ReadFile(dir / "T.DBF")).count, 6 + count);
  sdf = RunProgram(dir, "kivosdf", "T,OUT.TXT");
  EXPECT_EQ(sdf.status, 0) << sdf.out << sdf.err;
  EXPECT_EQ(support::ReadFile(dir / "OUT.TXT").size(), (6u + count) * 12);
}

}  // namespace
