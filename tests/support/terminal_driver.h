// Helpers for tests that drive a program in a real terminal (a tmux pane).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace support {

// What a shell command printed on standard output.
std::string CommandOutput(const std::string& commandLine);
bool HaveTmux();
// Polls until done() holds, for up to 30 seconds.
bool WaitFor(const std::function<bool()>& done);
std::vector<std::string> SplitLines(const std::string& text);

// How the pane's shell runs the program.
struct PaneShell {
  // As a job of a shell with job control: when the program stops, the
  // shell writes "STOPPED" on a line of its own and waits for Enter, then
  // brings the program back with fg.
  bool JobControl = false;
  // Shell commands run once the program has ended, before "PROMPT".
  std::string Afterwards = {};
};

// A program run in a tmux pane of its own (a private server), in `dir`, with
// TERM (empty: TERM unset) and LC_ALL=C.UTF-8, as a user starts it from a
// shell. When it ends, the pane's shell records its exit code and writes
// "PROMPT" where a prompt would come, then keeps the pane open, so the last
// picture, the report and the prompt can all be read where they landed.
class ProgramPane {
 public:
  // commandLine: the program and its arguments, as a shell line.
  ProgramPane(const TempDir& dir, const std::string& term, const std::string& commandLine, int cols = 80, int rows = 25,
              const PaneShell& shell = {});
  ~ProgramPane();
  ProgramPane(const ProgramPane&) = delete;
  ProgramPane& operator=(const ProgramPane&) = delete;

  std::string Tmux(const std::string& args) const;
  std::vector<std::string> Lines() const;  // capture-pane, trailing blanks trimmed
  std::string Capture() const;
  // "1 x,y": cursor shown, column and row from 0.
  std::string Cursor() const;
  void Keys(const std::string& keys) const;  // tmux send-keys arguments
  // Waits (up to 30 s) for the text anywhere on the pane, on row `row`
  // (from 1) exactly, or somewhere on row `row`.
  bool Shows(const std::string& text) const;
  bool RowIs(int row, const std::string& text) const;
  bool RowHas(int row, const std::string& text) const;
  int Pid() const;
  // Waits for the end, and for the shell's "PROMPT" to be on the pane, so the
  // program's last output has landed; the exit code as the shell saw it, ""
  // if it never came.
  std::string ExitCode() const;
  // The row (from 0) where the shell's "PROMPT" came, -1 if none.
  int PromptRow() const;

 private:
  TempDir State;
};

}  // namespace support
