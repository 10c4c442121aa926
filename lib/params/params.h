// A program's named parameters, taken from defaults, the environment and the
// command line (positional or NAME=value items separated by commas, or given
// as separate arguments when none holds a comma).
#pragma once
#include <cstdint>
#include <optional>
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
  // 1-based; Count may be 33. An item holds what a value text holds.
  text::Str Items[MaxItems + 2];
  // An item was longer than that and lost its end.
  bool Cut = false;
  // One item per argument (TakeItems): no DOS command line looked like this.
  bool Separate = false;
};

void InitParams(ParamSet& set);
void DefineParam(ParamSet& set, std::string_view name, std::string_view defaultValue);
text::Str EnvLookup(std::string_view name);
void SplitItems(std::string_view text, char separator, ItemList& items);
// The items of the command line. More than one argument and none holding a
// comma (kivoapnd jan.dbf sales.dbf zap, as a Unix shell passes them): each
// argument is one item, and a positional item that is its parameter's own
// name counts in any case (zap as ZAP). Otherwise the command tail is split
// at its commas, as it always was.
void TakeItems(ItemList& items);
// Reads the command line; a syntax error ends the process (ParamError).
void ParseCommandLine(ParamSet& set);
// 0 when no parameter has that name.
uint8_t FindParam(const ParamSet& set, std::string_view name);
// Clears the console, shows the offending item (index > 0) in double quotes
// and the message, and ends the process as CommandLineRefused does.
[[noreturn]] void ParamError(const ItemList& items, uint8_t index, std::string_view message);
// Every refused command line ends here, before any file is opened: the
// console cleared, the item (when there is one) in double quotes on a line
// of its own, the message, both repeated on standard error as one line when
// no terminal shows the screen, and exit code 64, which no completed run and
// no run-time error gives.
[[noreturn]] void CommandLineRefused(std::optional<std::string_view> item, std::string_view message);

// --help, -h or --version as the only argument: Linux habits that a DOS
// command line never had. Any other argument, "--" or not, is an item.
enum class InfoRequest : uint8_t { None, Help, Version };
InfoRequest AskedForInfo();
void FreeParams(ParamSet& set);

// The value of parameter index (1-based); empty for an undefined entry.
text::Str ParamValueOf(const ParamSet& set, uint8_t index);

}  // namespace params
