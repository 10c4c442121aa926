// The terminal's interrupt key in a real terminal (a tmux pane) during a
// batch run, which reads no keys: the tty's own interrupt stops the job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/dbf_writer.h"
#include "support/lock_probe.h"
#include "support/temp_dir.h"
#include "support/terminal_driver.h"

namespace {

using support::TempDir;

using support::CleanEnv;

// The terminal's own interrupt key during a batch run in a real terminal,
// while the loader waits on a pipe: the job stops, the picture stays, the
// terminal is as it was.
TEST(InterruptsInTmux, CtrlCStopsABatchRun) {
  if (!support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  support::WriteDbf(dir / "T.DBF", support::NumberedTable({{"NAME", 'C', 10}}, 6));
  const std::string before = support::ReadFile(dir / "T.DBF");
  ASSERT_EQ(::mkfifo((dir / "IN.TXT").c_str(), 0644), 0);
  const std::string sock = dir / "sock";
  auto tmux = [&](const std::string& args) {
    return support::CommandOutput("tmux -S '" + sock + "' " + args + " 2>/dev/null");
  };
  // The pane's shell keeps going after the key to record the end, as a
  // shell that runs the program as a job would.
  support::WriteFile(dir / "run.sh", "trap : INT\ncd '" + dir.Path().string() + "' && " + CleanEnv +
                                         "TERM=tmux-256color '" + support::Program("kivoload") +
                                         "' IN.TXT,T\necho \"rc=$?\"\nstty -a > stty.tmp; mv stty.tmp stty\n"
                                         "exec sleep 600\n");
  tmux("-f /dev/null new-session -d -x 80 -y 25 'sh " + dir / "run.sh" + "'");
  int pipe = -1;
  support::WaitFor([&] {
    pipe = ::open((dir / "IN.TXT").c_str(), O_WRONLY | O_NONBLOCK);
    return pipe >= 0;
  });
  ASSERT_GE(pipe, 0);
  ::fcntl(pipe, F_SETFL, 0);
  std::string lines;
  for (int i = 0; lines.size() < 40000; ++i) lines += "LINE" + std::to_string(i) + "\r\n";
  ASSERT_EQ(::write(pipe, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  EXPECT_TRUE(support::WaitFor([&] { return locktest::Probe(dir / "T.DBF", "shared") == 32; }));
  tmux("send-keys C-c");
  const bool ended = support::WaitFor([&] { return !support::ReadFile(dir / "stty").empty(); });
  // The shell echoed rc= before it wrote the stty file; wait until tmux has
  // taken that line too.
  std::string screen;
  support::WaitFor([&] {
    screen = tmux("capture-pane -p");
    return screen.find("rc=") != std::string::npos;
  });
  tmux("kill-server");
  ::close(pipe);
  ASSERT_TRUE(ended) << screen;
  EXPECT_NE(screen.find("Output (dBASE) file: T"), std::string::npos) << screen;
  EXPECT_NE(screen.find("*** Interrupted"), std::string::npos) << screen;
  EXPECT_NE(screen.find("kivoload: interrupted"), std::string::npos) << screen;
  EXPECT_NE(screen.find("rc=130"), std::string::npos) << screen;
  std::string stty = support::ReadFile(dir / "stty");
  for (char& ch : stty) ch = ch == '\n' ? ' ' : ch;
  for (const char* mode : {" icanon", " echo ", " isig", " icrnl"})
    EXPECT_NE((" " + stty).find(mode), std::string::npos) << mode << " in " << stty;
  EXPECT_EQ(support::ReadFile(dir / "T.DBF"), before);
}

}  // namespace
