// Every file operation of every program made to fail in turn: the run ends
// with the run-time error report (or the program's own refusal of a table it
// cannot open) and the matching exit code, never with a signal and never as
// a success, and each file is left in one of the states the program
// documents. KIVO_PRINT_MATRIX=1 prints each run's outcome.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file_states.h"
#include "support/dbf_writer.h"
#include "support/temp_dir.h"

namespace {

using support::TempDir;

using namespace reliability;

struct FileSpec {
  std::string Name;
  Role Part;
};

struct Scenario {
  std::string Program;
  std::string Args;
  std::function<void(const TempDir&)> Setup;
  std::vector<FileSpec> Files;
  std::string RunAs = "";  // a command that runs the program as another user
};

struct Fault {
  const char* Op;
  const char* Setting;  // after op:N:
  int Expected;         // the run-time error number
};
// DOS's own numbers for each kind of failure. The run time reports a
// failed read as its 100 and a failed or short write (a full disk moves
// nothing), cut, sync or close as 101 (an invalid handle stays 6); the other
// operations report the DOS error itself. No batch run asks a file's
// position or deletes a file: those rows find nothing to fail.
const Fault Faults[] = {
    {"open", "4", 4},         // too many open files
    {"read", "30", 100},      // read fault
    {"write", "29", 101},     // write fault
    {"write", "short", 101},  // disk full
    {"seek", "25", 25},       // seek error
    {"truncate", "29", 101},  // write fault
    {"close", "6", 6},        // invalid handle
    {"tell", "6", 6},         // invalid handle
    {"size", "6", 6},         // invalid handle
    {"delete", "5", 5},       // access denied
    {"lock", "32", 32},       // sharing violation
    {"sync", "29", 101},      // write fault: the data may not be on the disk
    {"rename", "5", 5},       // access denied
    {"dirsync", "29", 101},   // write fault: the new name may not be on the disk
    {"space", "6", 6},        // invalid handle
    {"links", "6", 6},        // invalid handle
    {"mode", "5", 5},         // access denied
};

std::map<std::string, uint32_t> ReadCounts(const std::string& path) {
  std::map<std::string, uint32_t> counts;
  std::istringstream in(support::ReadFile(path));
  std::string op;
  uint32_t n;
  while (in >> op >> n) counts[op] = n;
  return counts;
}

struct Run {
  support::CommandResult Result;
  std::map<std::string, uint32_t> Counts;
};

Run RunFaulty(const TempDir& dir, const Scenario& s, const std::string& fault) {
  const std::string counts = dir / "COUNTS.OUT";
  std::string cmd = "cd '" + dir.Path().string() + "' && " + support::CleanEnv + "KIVO_FAULT='" + fault +
                    "' KIVO_FAULT_COUNTS='" + counts + "' " + s.RunAs + " '" + KIVO_FAULTY_DIR + "/" + s.Program +
                    "_faulty' '" + s.Args + "'";
  Run run;
  run.Result = support::RunCommand(cmd);
  run.Counts = ReadCounts(counts);
  std::remove(counts.c_str());
  return run;
}

// A user and group no one on the machine has, for files not the test's own.
constexpr uid_t OtherUser = 4322;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A work file of the programs' own (".NAME.kivo-" and a random part) left in
// the folder, named; "" when there is none.
std::string WorkFileLeft(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    if (entry.path().filename().string().find(".kivo-") != std::string::npos) return entry.path().filename();
  return "";
}

// Why the outcome is wrong, or "" when it is one the program documents.
std::string CheckOutcome(const Run& run, const Fault& fault) {
  const auto& r = run.Result;
  if (r.Status >= 128) return "ended by a signal or was killed";
  if (r.Status == 0) return "reported success although an operation failed";
  std::smatch m;
  static const std::regex Report("Runtime error ([0-9]+) at [^\n]+\\.\n");
  if (std::regex_search(r.Err, m, Report)) {
    const int number = std::stoi(m[1]);
    if (number != fault.Expected) return "reported error " + m[1].str();
    if (r.Status != (number & 0xFF)) return "exit code " + std::to_string(r.Status) + " after error " + m[1].str();
    return "";
  }
  const std::string code = std::to_string(fault.Expected);
  // The shared lock is taken as a table opens: refused, it is the program's
  // refusal of a table it cannot open.
  if (std::string(fault.Op) == "open" || std::string(fault.Op) == "lock") {
    if (r.Status == 1 && r.Out.find("due to DOS error " + code + ".") != std::string::npos) return "";
    // kivoLOAD checks its target on the way into the form and, refused,
    // shows the form, which gets no keys here: the end of the input.
    if (r.Status == 66 && r.Err.find("no keys for the entry form") != std::string::npos) return "";
  }
  return "unexpected end, exit code " + std::to_string(r.Status) + ": " + r.Err;
}

void RunMatrix(const Scenario& s) {
  const bool print = std::getenv("KIVO_PRINT_MATRIX") != nullptr;
  // The run without a fault: the finished files, and how many operations of
  // each kind there are to fail.
  std::map<std::string, std::string> before, done;
  std::map<std::string, bool> existed;
  std::map<std::string, uint32_t> counts;
  {
    TempDir dir;
    s.Setup(dir);
    for (const auto& f : s.Files) {
      existed[f.Name] = Exists(dir / f.Name);
      before[f.Name] = existed[f.Name] ? support::ReadFile(dir / f.Name) : "";
    }
    Run clean = RunFaulty(dir, s, "");
    ASSERT_EQ(clean.Result.Status, 0) << clean.Result.Out << clean.Result.Err;
    for (const auto& f : s.Files) done[f.Name] = support::ReadFile(dir / f.Name);
    counts = clean.Counts;
  }

  std::map<std::string, std::set<std::string>> seen;
  for (const Fault& fault : Faults) {
    const uint32_t total = counts[fault.Op];
    for (uint32_t n = 1; n <= total; ++n) {
      const std::string setting = std::string(fault.Op) + ":" + std::to_string(n) + ":" + fault.Setting;
      SCOPED_TRACE(s.Program + " " + setting);
      TempDir dir;
      s.Setup(dir);
      Run run = RunFaulty(dir, s, setting);
      ASSERT_GE(run.Counts[fault.Op], n) << "the fault did not fire";
      const std::string why = CheckOutcome(run, fault);
      EXPECT_EQ(why, "") << run.Result.Out << run.Result.Err;
      std::string line = setting + " -> exit " + std::to_string(run.Result.Status);
      for (const auto& f : s.Files) {
        const bool present = Exists(dir / f.Name);
        const std::string after = present ? support::ReadFile(dir / f.Name) : "";
        const std::string state = Classify(f.Part, existed[f.Name], before[f.Name], after, present, done[f.Name]);
        EXPECT_NE(state, "") << f.Name << " is in no documented state";
        seen[f.Name].insert(state);
        line += ", " + f.Name + ": " + state;
      }
      EXPECT_EQ(WorkFileLeft(dir), "") << "a work file was left behind";
      if (print) std::printf("%s %s\n", s.Program.c_str(), line.c_str());
    }
  }
  if (print)
    for (const auto& [name, states] : seen)
      for (const auto& st : states) std::printf("%s state %s: %s\n", s.Program.c_str(), name.c_str(), st.c_str());
}

// The switch exists only in the test copies: the programs themselves never
// read it.
// The three counts of the final screen ("Records read:" and so on), as
// digits; empty where a count was never drawn.
std::vector<std::string> ShownCounts(const std::string& out) {
  std::vector<std::string> counts;
  static const std::regex Count("(Records [^:\n]+):[^0-9\n]*([0-9,]*)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), Count); it != std::sregex_iterator(); ++it) {
    std::string digits;
    for (char c : (*it)[2].str())
      if (c != ',') digits += c;
    counts.push_back(digits);
  }
  return counts;
}

// A run that a failed read of its input ends part way leaves the counts it
// last drew, at a multiple of ten of the first, and each of them right for
// that moment: most records are laid in runs of their own, past the
// general calls.
TEST(FaultMatrix, ARunEndedPartWayShowsTheCountsOfItsLastDraw) {
  TempDir dir;
  std::set<int> deleted;
  for (int i = 7; i <= 12000; i += 7) deleted.insert(i);
  support::WriteDbf(dir / "S.DBF", support::NumberedTable({{"NAME", 'C', 10}}, 12000, deleted));
  std::string lines;
  for (int i = 1; i <= 12000; ++i) lines += "LINE " + std::to_string(i) + "\r\n";
  support::WriteFile(dir / "IN.TXT", lines);
  // The counts each program draws after `read` records or lines of its
  // input: the source's every 7th record is deleted, the target holds 5.
  auto active = [](int32_t read) { return std::to_string(read - read / 7); };
  // The first failed read that leaves counts drawn is the one after the
  // first block of 4,096 records, or after the first 32,768 bytes of text:
  // the last draw before it, at the last record or line taken before it.
  int32_t wholeLines = 0;
  for (std::size_t end = lines.find('\n'); end != std::string::npos && end < 32768; end = lines.find('\n', end + 1))
    ++wholeLines;
  const int32_t lastActive = 4096 % 7 == 0 ? 4095 : 4096;
  struct Case {
    const char* Program;
    const char* Args;
    const char* Input;
    int32_t FirstDraw;
    int32_t Step;  // the counters' refresh step
    std::function<std::vector<std::string>(int32_t)> Counts;
  } cases[] = {
      {"kivoapnd", "S,T", "S.DBF", lastActive / 10 * 10, 10,
       [&](int32_t read) {
         return std::vector<std::string>{std::to_string(read), active(read), std::to_string(read - read / 7 + 5)};
       }},
      {"kivoload", "IN.TXT,T", "IN.TXT", wholeLines / 10 * 10, 10,
       [](int32_t read) {
         return std::vector<std::string>{std::to_string(read), std::to_string(read + 5)};
       }},
      {"kivosdf", "S,OUT.TXT", "S.DBF", lastActive / 10 * 10, 10,
       [&](int32_t read) {
         return std::vector<std::string>{std::to_string(read), active(read)};
       }},
      {"kivopack", "S", "S.DBF", 4096 / 100 * 100, 100,
       [&](int32_t read) {
         return std::vector<std::string>{std::to_string(read), std::to_string(read / 7), active(read)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Program);
    int checked = 0;
    for (int n = 1; n <= 12; ++n) {
      support::WriteDbf(dir / "T.DBF", support::NumberedTable({{"NAME", 'C', 10}}, 5));
      Scenario s{c.Program, c.Args, nullptr, {}};
      const auto run = RunFaulty(dir, s, "read:" + std::to_string(n) + ":30");
      if (run.Result.Err.find(std::string("Runtime error 100 at read ") + c.Input) == std::string::npos) continue;
      const std::vector<std::string> counts = ShownCounts(run.Result.Out);
      ASSERT_FALSE(counts.empty()) << run.Result.Out;
      if (counts[0].empty() || counts[0] == "0") continue;
      SCOPED_TRACE("read " + std::to_string(n) + " failed");
      ++checked;
      const int32_t read = std::stoi(counts[0]);
      if (checked == 1) {
        EXPECT_EQ(read, c.FirstDraw) << "not the last draw before the failed read";
      }
      EXPECT_EQ(read % c.Step, 0);
      EXPECT_LT(read, 12000) << "the counts drawn at the end";
      EXPECT_EQ(counts, c.Counts(read));
    }
    EXPECT_GT(checked, 0) << "no run ended part way with counts drawn";
  }
}

TEST(FaultMatrix, InstalledProgramsIgnoreTheSwitch) {
  TempDir dir;
  support::WriteDbf(dir / "T.DBF", Table(3));
  auto r = support::RunCommand("cd '" + dir.Path().string() + "' && KIVO_FAULT=write:1:29 '" +
                               support::Program("kivozap") + "' T");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(support::ReadFile(dir / "T.DBF").size(), ParseDbf(support::ReadFile(dir / "T.DBF")).Hl + 1u);
}

// A pack that would not find room for its copy is refused before anything
// is written: the file system's free space made small by the switch.
TEST(FaultMatrix, APackWithoutRoomForItsCopyIsRefused) {
  TempDir dir;
  support::WriteDbf(dir / "T.DBF", Table(300, {2, 3}));
  const std::string before = support::ReadFile(dir / "T.DBF");
  const Scenario s{"kivopack", "T.DBF", nullptr, {}};
  for (const char* free : {"0", "30000"}) {
    SCOPED_TRACE(std::string("free ") + free);
    const auto run = RunFaulty(dir, s, std::string("space:1:short:") + free);
    EXPECT_EQ(run.Result.Status, 1) << run.Result.Out << run.Result.Err;
    EXPECT_NE(run.Result.Err.find("*** No room for the packed copy of T.DBF: " +
                                  std::to_string(ParseDbf(before).Hl + 298 * 100 + 1) + " bytes needed"),
              std::string::npos)
        << run.Result.Err;
    EXPECT_EQ(support::ReadFile(dir / "T.DBF"), before);
    EXPECT_EQ(WorkFileLeft(dir), "");
  }
}

// One run of the matrix per scenario, on tables of 100-byte records, large
// enough for several blocks and several buffers of text.
struct NamedScenario {
  const char* Name;
  Scenario Plan;
};

const NamedScenario Scenarios[] = {
    {"Zap",
     {"kivozap", "T", [](const TempDir& d) { support::WriteDbf(d / "T.DBF", Table(300)); }, {{"T.DBF", Role::Zapped}}}},
    {"Pack",
     {"kivopack",
      "T.DBF",
      [](const TempDir& d) {
        support::WriteDbf(d / "T.DBF", Table(1000, {2, 3, 400, 401, 777, 1000}));
      },
      {{"T.DBF", Role::Packed}}}},
    // A folder the user may not write: no copy can be made there, and the
    // table is packed in place (root, who may write any folder, runs it as
    // another user who owns the table).
    {"PackInPlace",
     {"kivopack",
      "RO/T.DBF",
      [](const TempDir& d) {
        std::filesystem::create_directory(d / "RO");
        // Gaps of eight records and more: the moves go out a few at a time.
        support::WriteDbf(d / "RO/T.DBF", Table(300, {2, 3, 4, 5, 6, 7, 8, 9, 150, 300}));
        if (::geteuid() == 0) {
          ASSERT_EQ(::chown((d / "RO/T.DBF").c_str(), OtherUser, OtherUser), 0);
          ASSERT_EQ(::chmod(d.Path().c_str(), 0777), 0);
        }
        ASSERT_EQ(::chmod((d / "RO").c_str(), 0555), 0);
      },
      {{"RO/T.DBF", Role::PackedInPlace}},
      ::geteuid() == 0
          ? "setpriv --reuid=" + std::to_string(OtherUser) + " --regid=" + std::to_string(OtherUser) + " --clear-groups"
          : ""}},
    {"Load",
     {"kivoload",
      "IN.TXT,T.DBF",
      [](const TempDir& d) {
        support::WriteDbf(d / "T.DBF", Table(40));
        support::WriteFile(d / "IN.TXT", Lines(1500, 80));
      },
      {{"T.DBF", Role::PutBack}, {"IN.TXT", Role::ReadOnly}}}},
    // The new records go into a copy that takes the table's place whole.
    {"LoadWithZap",
     {"kivoload",
      "IN.TXT,T.DBF,Y",
      [](const TempDir& d) {
        support::WriteDbf(d / "T.DBF", Table(40));
        support::WriteFile(d / "IN.TXT", Lines(1500, 80));
      },
      {{"T.DBF", Role::Packed}, {"IN.TXT", Role::ReadOnly}}}},
    // A table with a second name cannot be replaced by a copy: it is
    // emptied in place, and the new records overwrite the old ones from
    // record 1.
    {"LoadWithZapInPlace",
     {"kivoload",
      "IN.TXT,T.DBF,Y",
      [](const TempDir& d) {
        support::WriteDbf(d / "T.DBF", Table(40));
        std::filesystem::create_hard_link(d / "T.DBF", d / "LINK.DBF");
        support::WriteFile(d / "IN.TXT", Lines(1500, 80));
      },
      {{"T.DBF", Role::Refilled}, {"IN.TXT", Role::ReadOnly}}}},
    {"Sdf",
     {"kivosdf",
      "S.DBF,OUT.TXT",
      [](const TempDir& d) {
        support::WriteDbf(d / "S.DBF", Table(1000, {5, 600}));
      },
      {{"S.DBF", Role::ReadOnly}, {"OUT.TXT", Role::Text}}}},
    {"Append",
     {"kivoapnd",
      "S.DBF,T.DBF",
      [](const TempDir& d) {
        support::WriteDbf(d / "S.DBF", Table(1000, {1, 500, 1000}));
        support::WriteDbf(d / "T.DBF", Table(25));
      },
      {{"S.DBF", Role::ReadOnly}, {"T.DBF", Role::PutBack}}}},
    {"AppendWithZap",
     {"kivoapnd",
      "S.DBF,T.DBF,Y",
      [](const TempDir& d) {
        support::WriteDbf(d / "S.DBF", Table(1000, {1, 500, 1000}));
        support::WriteDbf(d / "T.DBF", Table(25));
      },
      {{"S.DBF", Role::ReadOnly}, {"T.DBF", Role::Packed}}}},
    // Refilled from itself: the copy is written while the old table is read.
    {"SelfAppendWithZap",
     {"kivoapnd",
      "T.DBF,T.DBF,Y",
      [](const TempDir& d) {
        support::WriteDbf(d / "T.DBF", Table(1000, {1, 500, 1000}));
      },
      {{"T.DBF", Role::Packed}}}},
};

// Named in the test's name; gtest would print the bytes otherwise.
void PrintTo(const NamedScenario& s, std::ostream* os) { *os << s.Name; }

class FaultMatrixScenario : public testing::TestWithParam<NamedScenario> {};

TEST_P(FaultMatrixScenario, EveryOperationFailedInTurn) { RunMatrix(GetParam().Plan); }

INSTANTIATE_TEST_SUITE_P(Programs, FaultMatrixScenario, testing::ValuesIn(Scenarios),
                         [](const testing::TestParamInfo<NamedScenario>& p) { return std::string(p.param.Name); });

// A program added to the suite's list is run through the matrix too.
TEST(FaultMatrix, HasAScenarioForEveryProgramOfTheSuite) {
  std::istringstream programs(KIVO_PROGRAM_NAMES);
  for (std::string program; programs >> program;) {
    bool covered = false;
    for (const NamedScenario& s : Scenarios) covered = covered || s.Plan.Program == program;
    EXPECT_TRUE(covered) << program << " has no scenario";
  }
}

}  // namespace
