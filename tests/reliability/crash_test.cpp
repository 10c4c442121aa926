// A program killed at each of its writes in turn (the power going off): the
// table it was changing always opens afterwards, its header never counting
// records the file does not hold, and it is in one of the program's states.
// And an SDF target that cannot take the lines (a full disk, a pipe whose
// reader has gone) ends the run with the run-time error, not a signal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_states.h"
#include "platform/memory.h"
#include "support/temp_dir.h"
#include "table/table.h"

namespace {

using namespace reliability;
using support::TempDir;

struct Case {
  const char* program;
  const char* args;
  void (*setup)(const TempDir&);
  const char* table;
  Role role;
};

std::string Lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "LINE " + std::to_string(i) + std::string(70, 'x') + "\r\n";
  return text;
}

const Case kCases[] = {
    {"kivozap", "T", [](const TempDir& d) { support::WriteDbf(d / "T.DBF", Table(300)); }, "T.DBF", Role::Zapped},
    {"kivopack", "T.DBF",
     [](const TempDir& d) {
       support::WriteDbf(d / "T.DBF", Table(1000, {2, 3, 400, 777, 1000}));
     },
     "T.DBF", Role::Packed},
    {"kivoload", "IN.TXT,T.DBF",
     [](const TempDir& d) {
       support::WriteDbf(d / "T.DBF", Table(40));
       support::WriteFile(d / "IN.TXT", Lines(1500));
     },
     "T.DBF", Role::Appended},
    {"kivoapnd", "S.DBF,T.DBF",
     [](const TempDir& d) {
       support::WriteDbf(d / "S.DBF", Table(1000, {1, 500}));
       support::WriteDbf(d / "T.DBF", Table(25));
     },
     "T.DBF", Role::Appended},
};

support::CommandResult RunCase(const TempDir& dir, const Case& c, const std::string& prefix) {
  return support::RunCommand("cd '" + dir.path().string() + "' && env -u SOURCE-SDF -u SOURCE-DBF -u TARGET-DBF" +
                             " -u TARGET-SDF -u ZAP -u APPEND -u BATCH " + prefix + " '" + support::Program(c.program) +
                             "' '" + c.args + "'");
}

TEST(CrashOrder, KilledAtEveryWriteTheTableStillOpens) {
  table::BannerShown = true;
  for (const Case& c : kCases) {
    std::string before, done;
    {
      TempDir dir;
      c.setup(dir);
      before = support::ReadFile(dir / c.table);
      auto r = RunCase(dir, c, "");
      ASSERT_EQ(r.status, 0) << c.program << r.out << r.err;
      done = support::ReadFile(dir / c.table);
    }
    bool completed = false;
    for (int n = 1; n <= 200 && !completed; ++n) {
      SCOPED_TRACE(std::string(c.program) + " killed at write " + std::to_string(n));
      TempDir dir;
      c.setup(dir);
      // The leak checker cannot run under a tracer (sanitizer builds).
      auto r = RunCase(dir, c,
                       "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e inject=write:signal=KILL:when=" +
                           std::to_string(n));
      completed = r.status == 0;
      if (!completed) {
        ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
      }
      const std::string after = support::ReadFile(dir / c.table);
      EXPECT_NE(Classify(c.role, true, before, after, true, done), "");

      const uint32_t memory = platform::MaxAvail();
      table::DbfTable t;
      uint16_t result = 1;
      table::OpenTable(t, dir / c.table, 1, result);
      EXPECT_EQ(result, 0) << "the header counts records the file does not hold";
      if (result == 0) table::CloseTable(t);
      EXPECT_EQ(platform::MaxAvail(), memory);
    }
    EXPECT_TRUE(completed) << c.program << " never got through its writes";
  }
}

// The export's target: a device that is full, or a pipe whose reader read a
// byte and went away.
TEST(CrashOrder, AnSdfTargetThatCannotTakeTheLinesIsARunTimeError) {
  TempDir dir;
  support::WriteDbf(dir / "S.DBF", Table(1000));
  auto full =
      support::RunCommand("cd '" + dir.path().string() + "' && '" + support::Program("kivosdf") + "' S.DBF,/dev/full");
  EXPECT_EQ(full.status, 101);
  EXPECT_NE(full.err.find("Runtime error 101 at write /dev/full."), std::string::npos) << full.err;

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string program = support::Program("kivosdf");
  const std::string source = dir / "S.DBF";
  const std::string args = source + ",/dev/stdout";
  int errs[2];
  ASSERT_EQ(pipe(errs), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(errs[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    close(errs[0]);
    close(errs[1]);
    execl(program.c_str(), program.c_str(), args.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  close(errs[1]);
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), 1);
  close(fds[0]);
  std::string err;
  char buf[256];
  for (ssize_t got; (got = read(errs[0], buf, sizeof buf)) > 0;) err.append(buf, std::size_t(got));
  close(errs[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_NE(err.find("Runtime error 101 at write /dev/stdout."), std::string::npos) << err;
}

}  // namespace
