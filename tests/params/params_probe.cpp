// Defines SOURCE-SDF, TARGET-DBF, ZAP (default N) and BATCH, parses the
// command line and prints NAME=[value] per parameter. With PROBE_SCREEN set
// it runs on the PC screen first, so an error lands in screen memory and
// shows in the final screen printed at exit.
#include <cstdio>

#include "params/params.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  platform::InitRuntime(argc, argv);
  if (!platform::GetEnv("PROBE_SCREEN").empty()) platform::StartScreen();
  uint32_t before = platform::MaxAvail();

  params::ParamSet set;
  params::InitParams(set);
  params::DefineParam(set, "SOURCE-SDF", "");
  params::DefineParam(set, "TARGET-DBF", "");
  params::DefineParam(set, "ZAP", "N");
  params::DefineParam(set, "BATCH", "");
  params::ParseCommandLine(set);
  for (uint8_t i = 1; i <= set.ParamCount; ++i) {
    text::Str v = params::ParamValueOf(set, i);
    std::printf("%s=[%.*s]\n", set.ParamName[i].str().c_str(), static_cast<int>(v.size()), v.data());
  }
  params::FreeParams(set);
  if (platform::MaxAvail() != before) std::printf("value texts not given back\n");
  platform::Halt(0);
}
