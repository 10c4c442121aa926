// Running a full-screen program on fixture tables and reading what it left:
// the printed final screen (batch output is not a terminal) and the files.
#pragma once
#include <cctype>
#include <cstdint>
#include <ctime>
#include <string>

#include "support/dbf_writer.h"
#include "support/temp_dir.h"

namespace programtest {

// Runs `program args` in dir with the given environment prefix
// ("NAME=value ...") and standard input.
inline support::CommandResult RunProgram(const support::TempDir& dir, const std::string& program,
                                         const std::string& args, const std::string& stdinText = "",
                                         const std::string& env = "") {
  std::string cmd =
      "cd '" + dir.Path().string() + "' && " + support::CleanEnv + env + " '" + support::Program(program) + "'";
  if (!args.empty()) cmd += " '" + args + "'";
  return support::RunCommand(cmd, stdinText);
}

// The number shown after a counter label on the printed screen, commas
// kept ("1,234"); empty when the label or the number is missing.
inline std::string Counter(const std::string& screen, const std::string& label) {
  std::size_t at = screen.find(label);
  if (at == std::string::npos) return "";
  std::size_t p = at + label.size();
  while (p < screen.size() && screen[p] == ' ') ++p;
  std::size_t e = p;
  while (e < screen.size() && (std::isdigit(static_cast<unsigned char>(screen[e])) || screen[e] == ',')) ++e;
  return screen.substr(p, e - p);
}

// Today's date as a changed table's header stores it.
inline void Today(uint8_t date[3]) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  date[0] = static_cast<uint8_t>(tm.tm_year);
  date[1] = static_cast<uint8_t>(tm.tm_mon + 1);
  date[2] = static_cast<uint8_t>(tm.tm_mday);
}

// The bytes a table closed after a change should hold: def's header, its
// records, 0x1A, and today's date.
inline std::string ChangedBytes(support::DbfDef def) {
  Today(def.Date);
  def.Trailer.clear();
  def.EndOfFile = true;
  return support::DbfBytes(def);
}

}  // namespace programtest
