/*
 * Runs a program inside a private tmux server and lets a test type keys and read the screen. The
 * constructor writes two scripts into State: run.sh turns into the program, and pane.sh runs it,
 * records its exit code and prints PROMPT. Everything after that is asynchronous, so the waiting
 * methods poll the captured screen or the pid and rc files through WaitFor. Tmux carries each
 * request to the server over a socket in State.
 */
#include "support/terminal_driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace support {

// The command's exit status is dropped, and a pipe that cannot be opened gives "", the same as a
// command that prints nothing.
std::string CommandOutput(const std::string& commandLine) {
  std::string out;
  std::FILE* p = popen(commandLine.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

bool WaitFor(const std::function<bool()>& done) {
  // Generous: a pass returns as soon as the condition holds, and on a busy
  // two-core machine a shell and a program can take seconds to start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last check, since the condition may have come true during the final sleep.
  return done();
}

// Only text ended by a newline counts as a line: "a\n\nb" gives "a" and "", and the "b" is left
// out.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

// run.sh writes its own process id and then uses exec, so the shell, env and the program share one
// process and the number in the pid file is the program's.
ProgramPane::ProgramPane(const TempDir& dir, const std::string& term, const std::string& commandLine, int cols,
                         int rows, const PaneShell& shell) {
  // The program's own variables must not come from the test's environment.
  WriteFile(State / "run.sh", "cd '" + dir.Path().string() + "' && echo $$ > '" + State / "pid" + "' && exec " +
                                  CleanEnv + (term.empty() ? std::string("-u TERM") : "TERM=" + term) +
                                  " LC_ALL=C.UTF-8 " + commandLine + "\n");
  std::string script;
  // set -m gives the program its own process group, which fg needs to resume it. The status of fg
  // becomes the new rc, so the loop handles a program that stops several times.
  if (shell.JobControl) {
    // 148: the job stopped (128 + SIGTSTP).
    script = "set -m\nsh '" + State / "run.sh" + "'\nrc=$?\n" +
             "while [ $rc = 148 ]; do printf '\\nSTOPPED\\n'; read line; fg >/dev/null; rc=$?; done\n";
  } else {
    script = "sh '" + State / "run.sh" + "'\nrc=$?\n";
  }
  // The code is written under another name and then moved, so a poll sees either no rc file or a
  // complete one.
  script += "echo $rc > '" + State / "rc.tmp" + "'; mv '" + State / "rc.tmp" + "' '" + State / "rc" + "'\n" +
            shell.Afterwards + "\nprintf PROMPT\nexec sleep 600\n";
  WriteFile(State / "pane.sh", script);
  Tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " 'sh " +
       State / "pane.sh" + "'");
}

// The server must end here, in the body: State, which holds its socket and scripts, is removed
// right afterwards.
ProgramPane::~ProgramPane() { Tmux("kill-server"); }

std::string ProgramPane::Tmux(const std::string& args) const {
  return CommandOutput("tmux -S '" + State / "sock" + "' " + args + " 2>/dev/null");
}

std::string ProgramPane::Capture() const { return Tmux("capture-pane -p"); }
std::vector<std::string> ProgramPane::Lines() const { return SplitLines(Capture()); }
std::string ProgramPane::Cursor() const { return Tmux("display -p '#{cursor_flag} #{cursor_x},#{cursor_y}'"); }
void ProgramPane::Keys(const std::string& keys) const { Tmux("send-keys " + keys); }

bool ProgramPane::Shows(const std::string& text) const {
  return WaitFor([&] { return Capture().find(text) != std::string::npos; });
}

// Rows count from 1, so row 3 is lines[2]. A capture with too few lines is a mismatch to poll
// again, not an error.
bool ProgramPane::RowIs(int row, const std::string& text) const {
  return WaitFor([&] {
    auto lines = Lines();
    return static_cast<int>(lines.size()) >= row && lines[static_cast<std::size_t>(row - 1)] == text;
  });
}

bool ProgramPane::RowHas(int row, const std::string& text) const {
  return WaitFor([&] {
    auto lines = Lines();
    return static_cast<int>(lines.size()) >= row &&
           lines[static_cast<std::size_t>(row - 1)].find(text) != std::string::npos;
  });
}

// The shell creates the file before it fills it, hence the wait for content. If none comes in
// time, the result is 0.
int ProgramPane::Pid() const {
  WaitFor([&] { return !ReadFile(State / "pid").empty(); });
  return std::atoi(ReadFile(State / "pid").c_str());
}

std::string ProgramPane::ExitCode() const {
  WaitFor([&] { return !ReadFile(State / "rc").empty(); });
  // The shell records the code before it prints PROMPT: once PROMPT shows,
  // tmux has taken everything the program wrote.
  PromptRow();
  // The file holds "0\n" for a clean exit; the newline is cut off. An empty file stays "".
  std::string rc = ReadFile(State / "rc");
  return rc.substr(0, rc.find('\n'));
}

// Each match overwrites the one before, so the lowest row with PROMPT in it wins. This row counts
// from 0, unlike those of RowIs and RowHas.
int ProgramPane::PromptRow() const {
  int found = -1;
  WaitFor([&] {
    auto lines = Lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find("PROMPT") != std::string::npos) found = static_cast<int>(i);
    return found >= 0;
  });
  return found;
}

}  // namespace support
