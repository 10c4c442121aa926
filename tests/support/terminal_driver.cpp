#include "support/terminal_driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace support {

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
  return done();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

}  // namespace support
