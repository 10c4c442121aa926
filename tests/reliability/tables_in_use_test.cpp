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

const std::vector<support::DbfFieldDef> Fields = {{"NAME", 'C', 10}};

DbfDef Table(int n, const std::set<int>& deleted = {}) { return support::NumberedTable(Fields, n, deleted); }

support::CommandResult Zap(const support::TempDir& dir, const std::string& name) {
  return support::RunCommand("cd '" + dir.Path().string() + "' && '" + support::Program("kivozap") + "' " + name);
}

support::CommandResult RunOn(const support::TempDir& dir, const std::string& program, const std::string& args) {
  return program == "kivozap" ? Zap(dir, args) : RunProgram(dir, program, args);
}

const std::string OpenRefused = "*** Unable to open T.DBF due to DOS error 32.";
// Standard error says what the number means.
const std::string OpenRefusedInWords = "*** Unable to open T.DBF due to DOS error 32 (in use by another program).";
const std::string LockRefused = "Runtime error 32 at lock T.DBF (in use by another program).\n";
const std::string NoKeys =
    "kivoload: no keys for the entry form (standard input ended); give the file names on the command line\n";

// T.DBF is in use by another program; S.DBF and IN.TXT are free. A program
// that would change T is refused before anything is written, whichever
// change comes first; one that only reads T goes ahead beside a reader.
TEST(TablesInUse, ProgramsRefuseATableAnotherProgramHolds) {
  struct Case {
    const char* Name;
    const char* Holder;
    const char* Program;
    const char* Args;
    std::set<int> Deleted;
    int Status;
    std::string Out;  // a line of standard output (the final screen)
    std::string Err;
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
      {"pack", "exclusive", "kivopack", "T", {2}, 1, OpenRefused, "kivopack: " + OpenRefusedInWords + "\n"},
      {"append to it", "exclusive", "kivoapnd", "S,T", {}, 1, OpenRefused, "kivoapnd: " + OpenRefusedInWords + "\n"},
      {"append from it", "exclusive", "kivoapnd", "T,S", {}, 1, OpenRefused, "kivoapnd: " + OpenRefusedInWords + "\n"},
      {"export", "exclusive", "kivosdf", "T,OUT.TXT", {}, 1, OpenRefused, "kivosdf: " + OpenRefusedInWords + "\n"},
      // A script's target is refused as the others refuse a table they
      // cannot open.
      {"load", "exclusive", "kivoload", "IN.TXT,T", {}, 1, OpenRefused, "kivoload: " + OpenRefusedInWords + "\n"},
      // Another program is reading T: it may be read, but not changed.
      {"zap", "shared", "kivozap", "T", {}, 32, "dBASE file T contains 6 records...", LockRefused},
      {"pack moving records", "shared", "kivopack", "T", {2}, 32, "", LockRefused},
      {"pack cutting the last", "shared", "kivopack", "T", {6}, 32, "", LockRefused},
      {"append", "shared", "kivoapnd", "S,T", {}, 32, "", LockRefused},
      {"append with zap", "shared", "kivoapnd", "S,T,Y", {}, 32, "", LockRefused},
      {"load", "shared", "kivoload", "IN.TXT,T", {}, 32, "", LockRefused},
      {"pack with nothing to remove", "shared", "kivopack", "T", {}, 0, "", ""},
      {"export beside a reader", "shared", "kivosdf", "T,OUT.TXT", {}, 0, "", ""},
      {"append from it beside a reader", "shared", "kivoapnd", "T,S", {}, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ", T held " + c.Holder);
    support::TempDir dir;
    support::WriteDbf(dir / "T.DBF", Table(6, c.Deleted));
    support::WriteDbf(dir / "S.DBF", Table(3));
    support::WriteFile(dir / "IN.TXT", "NEW ONE\r\nNEW TWO\r\n");
    const std::string table = support::ReadFile(dir / "T.DBF");
    const std::string source = support::ReadFile(dir / "S.DBF");

    Holder holder(dir / "T.DBF", c.Holder);
    ASSERT_EQ(holder.Answer(), 0);
    auto r = RunOn(dir, c.Program, c.Args);
    holder.Release();

    EXPECT_EQ(r.Status, c.Status) << r.Out << r.Err;
    if (!c.Out.empty()) {
      EXPECT_NE(r.Out.find(c.Out), std::string::npos) << r.Out;
    }
    if (c.Status != 0) {
      EXPECT_EQ(r.Err, c.Err);
    }
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), table);
    if (std::string(c.Args) == "T,S" && c.Status == 0) {
      EXPECT_EQ(support::ReadDbfHeader(support::ReadFile(dir / "S.DBF")).Count, 9);
    } else {
      EXPECT_EQ(support::ReadFile(dir / "S.DBF"), source);
    }
    if (std::string(c.Program) == "kivosdf") {
      if (c.Status == 0) {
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
  ASSERT_GE(pipe, 0) << load.Out << load.Err;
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
  EXPECT_EQ(sdf.Status, 1);
  EXPECT_NE(sdf.Out.find(OpenRefused), std::string::npos) << sdf.Out;
  auto zap = Zap(dir, "T");
  EXPECT_EQ(zap.Status, 1);
  EXPECT_NE(zap.Out.find("*** Unable to open T due to DOS error 32."), std::string::npos) << zap.Out;

  ::close(pipe);
  loader.join();
  ASSERT_EQ(load.Status, 0) << load.Out << load.Err;
  EXPECT_EQ(support::ReadDbfHeader(support::ReadFile(dir / "T.DBF")).Count, 6 + count);
  sdf = RunProgram(dir, "kivosdf", "T,OUT.TXT");
  EXPECT_EQ(sdf.Status, 0) << sdf.Out << sdf.Err;
  EXPECT_EQ(support::ReadFile(dir / "OUT.TXT").size(), (6u + count) * 12);
}

}  // namespace
