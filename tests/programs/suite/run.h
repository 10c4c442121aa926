// Running any program of the suite with its arguments as separate words, as
// a Unix shell passes them, in a directory of fixtures.
#pragma once
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace suitetest {

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `program args...` in dir with the parameters' variables unset, `env`
// ("NAME=value ...") set, and `keys` on standard input.
inline support::CommandResult RunIn(const std::string& dir, const std::string& program,
                                    const std::vector<std::string>& args, const std::string& keys = "",
                                    const std::string& env = "") {
  std::string cmd = "cd " + Quote(dir) + " && " + support::CleanEnv + env + " " + Quote(support::Program(program));
  for (const std::string& a : args) cmd += " " + Quote(a);
  return support::RunCommand(cmd, keys);
}

}  // namespace suitetest
