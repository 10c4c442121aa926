// Helpers for tests that drive a program in a real terminal (a tmux pane).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace support {

// What a shell command printed on standard output.
std::string CommandOutput(const std::string& commandLine);
bool HaveTmux();
// Polls until done() holds, for up to 30 seconds.
bool WaitFor(const std::function<bool()>& done);
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace support
