// A program killed at each of its writes in turn (the power going off): the
// table it was changing always opens afterwards, its header never counting
// records the file does not hold, and it is in one of the program's states.
// And an SDF target that cannot take the lines (a full disk, a pipe whose
// reader has gone) ends the run with the run-time error, not a signal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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
  return support::RunCommand("cd '" + dir.path().string() + "' && " + support::kCleanEnv + prefix + " '" +
                             support::Program(c.program) + "' '" + c.args + "'");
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

// What a program does to one file, from strace: the writes (by size), cuts
// and syncs in order; positioning and reads left out, and the closes at the
// end too (the lock's own descriptor closes there as well).
std::vector<std::string> FileSteps(const std::string& trace, const std::string& path) {
  std::vector<std::string> steps;
  static const std::regex kCall(R"(^\d+ +(write|ftruncate|fdatasync|close)\(\d+<([^>]*)>(.*)$)");
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, kCall) || m[2] != path) continue;
    std::string step = m[1];
    if (step == "write") {
      std::smatch size;
      const std::string rest = m[3];
      if (std::regex_search(rest, size, std::regex(R"(, (\d+)\) += )"))) step += ":" + size[1].str();
    }
    steps.push_back(step);
  }
  while (!steps.empty() && steps.back() == "close") steps.pop_back();
  return steps;
}

// The two steps of closing a changed table reach the disk in their order: a
// sync stands between them, so a power loss cannot leave a count that
// promises records never written, nor a cut before the smaller count; a
// second one after the last step puts the finished table on the disk before
// the program reports success. A written SDF file is synced before its
// close; a pipe is not.
TEST(CrashOrder, ASyncStandsBetweenTheStepsOfAClose) {
  const std::vector<std::string> growing = {"write:1", "ftruncate", "fdatasync", "write:32", "fdatasync"};
  const std::vector<std::string> shrinking = {"write:32", "fdatasync", "write:1", "ftruncate", "fdatasync"};
  struct Barrier {
    const char* program;
    const char* args;
    const char* file;
    std::vector<std::string> last;
    long syncs;
  } cases[] = {
      {"kivozap", "T", "T.DBF", shrinking, 2},
      {"kivopack", "T.DBF", "T.DBF", shrinking, 2},
      {"kivoload", "IN.TXT,T.DBF", "T.DBF", growing, 2},
      {"kivoapnd", "S.DBF,T.DBF", "T.DBF", growing, 2},
      {"kivosdf", "S.DBF,OUT.TXT", "OUT.TXT", {"write:" + std::to_string(99 * (99 + 2)), "fdatasync"}, 1},
      {"kivosdf", "S.DBF,/dev/stdout", "pipe", {}, 0},
  };
  for (const Barrier& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    TempDir dir;
    support::WriteDbf(dir / "T.DBF", Table(300, {2, 3}));
    support::WriteDbf(dir / "S.DBF", Table(100, {1}));
    support::WriteFile(dir / "IN.TXT", Lines(100));
    const std::string trace = dir / "TRACE";
    auto r = support::RunCommand("cd '" + dir.path().string() + "' && " + support::kCleanEnv +
                                 "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -e "
                                 "trace=write,ftruncate,fdatasync,close -o '" +
                                 trace + "' '" + support::Program(c.program) + "' '" + c.args + "' | cat > /dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = support::ReadFile(trace);
    if (std::string(c.file) == "pipe") {
      EXPECT_EQ(log.find("fdatasync"), std::string::npos) << log;
      continue;
    }
    const std::vector<std::string> steps = FileSteps(log, std::filesystem::canonical(dir / c.file).string());
    ASSERT_GE(steps.size(), c.last.size()) << log;
    EXPECT_EQ(std::vector<std::string>(steps.end() - static_cast<long>(c.last.size()), steps.end()), c.last) << log;
    // Only the changed file is synced.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "fdatasync"), c.syncs) << log;
    std::size_t all = 0;
    for (std::size_t at = log.find("fdatasync("); at != std::string::npos; at = log.find("fdatasync(", at + 1)) ++all;
    EXPECT_EQ(all, static_cast<std::size_t>(c.syncs)) << log;
  }
}

// A close the host reports as failed (an I/O error, a network file system
// out of space) may have lost data: a run-time error, never a success.
TEST(CrashOrder, AFailedCloseIsARunTimeError) {
  struct Closed {
    const char* program;
    const char* args;
    const char* file;
  } cases[] = {{"kivozap", "T", "T.DBF"}, {"kivosdf", "T.DBF,OUT.TXT", "OUT.TXT"}};
  for (const Closed& c : cases) {
    TempDir dir;
    support::WriteDbf(dir / "T.DBF", Table(10));
    support::WriteFile(dir / c.file, support::ReadFile(dir / "T.DBF"));
    auto r = support::RunCommand("cd '" + dir.path().string() + "' && " + support::kCleanEnv +
                                 "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P '" +
                                 std::filesystem::canonical(dir / c.file).string() +
                                 "' -e trace=close -e inject=close:error=EIO:when=1 '" + support::Program(c.program) +
                                 "' '" + c.args + "'");
    EXPECT_EQ(r.status, 101) << c.program << r.out << r.err;
    EXPECT_NE(r.err.find(std::string("Runtime error 101 at close ") + c.file + " (write failed: disk full?)."), std::string::npos) << r.err;
  }
}

// The export's target: a device that is full, or a pipe whose reader read a
// byte and went away.
TEST(CrashOrder, AnSdfTargetThatCannotTakeTheLinesIsARunTimeError) {
  TempDir dir;
  support::WriteDbf(dir / "S.DBF", Table(1000));
  auto full = support::RunCommand("cd '" + dir.path().string() + "' && " + support::kCleanEnv + "'" +
                                  support::Program("kivosdf") + "' S.DBF,/dev/full");
  EXPECT_EQ(full.status, 101);
  EXPECT_NE(full.err.find("Runtime error 101 at write /dev/full (write failed: disk full?)."), std::string::npos) << full.err;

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
    for (const char* name : support::kParamVars) unsetenv(name);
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
  EXPECT_NE(err.find("Runtime error 101 at write /dev/stdout (write failed: disk full?)."), std::string::npos) << err;
}

}  // namespace
