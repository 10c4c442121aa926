// A program's named parameters, taken from defaults, the environment and the
// command line (positional or NAME=value items separated by commas).
#pragma once
#include <cstdint>
#include <string_view>

#include "text/short_string.h"

namespace params {

inline constexpr uint8_t MaxParams = 12;

struct ParamSet {
  uint8_t ParamCount = 0;
  // Entries 1 to ParamCount; slot 0 is unused.
  text::ShortString<12> ParamName[MaxParams + 1];
  text::Str* ParamValue[MaxParams + 1] = {};
};

inline constexpr uint8_t MaxItems = 32;
struct ItemList {
  uint8_t Count = 0;
  text::ShortString<64> Items[MaxItems + 2];  // 1-based; Count may be 33
};

void InitParams(ParamSet& set);
void DefineParam(ParamSet& set, std::string_view name, std::string_view defaultValue);
text::Str EnvLookup(std::string_view name);
void SplitItems(std::string_view text, char separator, ItemList& items);
// Reads the command tail; a syntax error ends the process (ParamError).
void ParseCommandLine(ParamSet& set);
// 0 when no parameter has that name.
uint8_t FindParam(const ParamSet& set, std::string_view name);
// Clears the console, shows the offending item (index > 0) in double quotes
// and the message, and ends the process with exit code 2.
[[noreturn]] void ParamError(const ItemList& items, uint8_t index, std::string_view message);
void FreeParams(ParamSet& set);

// The value of parameter index (1-based); empty for an undefined entry.
text::Str ParamValueOf(const ParamSet& set, uint8_t index);

}  // namespace params
