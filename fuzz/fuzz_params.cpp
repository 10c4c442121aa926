// The command-line parser over arbitrary command lines and environments: it
// either takes the line or refuses it with one of its messages and exit code
// 64, never takes an item it would have to cut, and gives every value text
// back to the heap.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "params/params.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/host_names.h"
#include "platform/memory.h"
#include "platform/video.h"

extern char** environ;

namespace {

const char* const kNames[] = {"SOURCE-SDF", "TARGET-DBF", "ZAP", "BATCH", "zap", "SOURCE"};

std::string ScreenRow(int row) {
  std::string s;
  for (int col = 1; col <= 80; ++col) s += static_cast<char>(platform::VideoPeek(((row - 1) * 80 + col - 1) * 2));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::InitMachine(platform::Machine::VgaColor);
  platform::ConsoleUseScreen(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);

  std::vector<std::string> env;
  const int entries = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < entries; ++i) {
    std::string value = in.ConsumeRandomLengthString(300);
    if (in.ConsumeBool()) {
      env.push_back(value);  // anything, also without "="
    } else {
      env.push_back(std::string(kNames[in.ConsumeIntegralInRange<std::size_t>(0, 5)]) + "=" + value);
    }
  }
  const bool splitAtBlanks = in.ConsumeBool();
  const std::string tail = in.ConsumeRemainingBytesAsString();

  // The shell hands the words over one by one; the run time joins them with
  // single blanks again. An argument cannot hold a NUL.
  std::vector<std::string> args{"kivofuzz"};
  std::string word;
  for (char c : tail) {
    if (c == 0) continue;
    if (splitAtBlanks && c == ' ') {
      args.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!tail.empty()) args.push_back(word);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  fuzzing::SetCommandLine(static_cast<int>(args.size()), argv.data());
  std::string joined;
  for (std::size_t i = 1; i < args.size(); ++i) joined += (i > 1 ? " " : "") + args[i];
  // The items as the parser should see them before trimming: one per
  // argument when there are several and none holds a comma, otherwise the
  // joined line (without its outer blanks) split at its commas.
  bool comma = false;
  for (std::size_t i = 1; i < args.size(); ++i) comma = comma || args[i].find(',') != std::string::npos;
  std::vector<std::string> items;
  if (args.size() > 2 && !comma) {
    items.assign(args.begin() + 1, args.end());
  } else {
    const std::size_t first = joined.find_first_not_of(' ');
    const std::size_t last = joined.find_last_not_of(' ');
    if (first != std::string::npos) {
      const std::string line = joined.substr(first, last - first + 1);
      std::size_t at = 0;
      for (std::size_t comma_at; (comma_at = line.find(',', at)) != std::string::npos; at = comma_at + 1)
        items.push_back(line.substr(at, comma_at - at));
      items.push_back(line.substr(at));
    }
  }
  bool overlong = false;
  for (std::size_t i = 0; i < items.size() && i < params::MaxItems; ++i) overlong = overlong || items[i].size() > 255;

  std::vector<char*> block;
  for (auto& e : env) {
    e.erase(std::remove(e.begin(), e.end(), '\0'), e.end());
    block.push_back(e.data());
  }
  block.push_back(nullptr);

  const uint32_t before = platform::MaxAvail();
  params::ParamSet set;
  params::InitParams(set);
  char** savedEnviron = environ;
  environ = block.data();
  bool refused = false;
  try {
    params::DefineParam(set, "SOURCE-SDF", "");
    params::DefineParam(set, "TARGET-DBF", "");
    params::DefineParam(set, "ZAP", "N");
    params::DefineParam(set, "BATCH", "");
    params::ParseCommandLine(set);
  } catch (const fuzzing::Ended& end) {
    environ = savedEnviron;
    FUZZ_CHECK(!end.runError && end.code == 64);
    refused = true;
  }
  environ = savedEnviron;

  if (refused) {
    // The message is the last line written, under the offending item in
    // quotes (which may itself hold control characters the console acts on).
    FUZZ_CHECK(ScreenRow(platform::ConsoleWhereY() - 1).rfind("*** ", 0) == 0);
  } else {
    for (uint8_t i = 1; i <= set.ParamCount; ++i) FUZZ_CHECK(set.ParamValue[i] != nullptr);
  }
  // A value cut short would be a different file name: such a line is refused.
  if (overlong) FUZZ_CHECK(refused);
  params::FreeParams(set);
  FUZZ_CHECK(platform::MaxAvail() == before);
  return 0;
}
