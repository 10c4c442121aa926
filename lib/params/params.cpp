#include "params/params.h"

#include <new>
#include <string>

#include "platform/console.h"
#include "platform/memory.h"
#include "platform/report.h"
#include "platform/runtime.h"
#include "text/strings.h"

namespace params {
namespace {

// A value text is one 256-byte block: the length byte and 255 characters.
constexpr uint32_t kValueBlock = 256;
static_assert(sizeof(text::Str) == kValueBlock);

std::size_t FirstEquals(std::string_view s) { return s.find('='); }

}  // namespace

void InitParams(ParamSet& set) {
  set.ParamCount = 0;
  for (uint8_t i = 0; i <= MaxParams; ++i) {
    set.ParamName[i].clear();
    set.ParamValue[i] = nullptr;
  }
}

void DefineParam(ParamSet& set, std::string_view name, std::string_view defaultValue) {
  if (set.ParamCount >= MaxParams) return;
  uint8_t i = ++set.ParamCount;
  set.ParamName[i] = text::UpperStr(name.substr(0, std::min<std::size_t>(name.size(), 12)));
  set.ParamValue[i] = new (platform::MemAlloc(kValueBlock)) text::Str(defaultValue);
  text::Str env = EnvLookup(set.ParamName[i]);
  if (!env.empty()) *set.ParamValue[i] = env;
}

text::Str EnvLookup(std::string_view name) {
  text::Str wanted = text::UpperStr(name);
  for (const std::string& entry : platform::EnvironmentBlock()) {
    if (entry.empty()) break;
    std::size_t eq = FirstEquals(entry);
    if (eq == std::string::npos) continue;
    if (std::string_view(entry).substr(0, eq) == wanted.view())
      return text::Str(std::string_view(entry).substr(eq + 1));
  }
  return {};
}

void SplitItems(std::string_view source, char separator, ItemList& items) {
  items.Count = 0;
  items.Cut = false;
  for (auto& item : items.Items) item.clear();
  std::size_t start = source.find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  source.remove_prefix(start);
  uint8_t count = 1;
  for (char c : source) {
    if (c == separator) {
      if (count == MaxItems) {
        // One item too many is all the caller needs to refuse the line.
        count = MaxItems + 1;
        break;
      }
      ++count;
    } else if (items.Items[count].size() < text::Str::kCapacity) {
      items.Items[count].push_back(c);
    } else {
      items.Cut = true;
    }
  }
  items.Count = count;
  for (uint8_t i = 1; i <= count && i <= MaxItems; ++i) items.Items[i] = text::Trim(items.Items[i]);
}

void TakeItems(ItemList& items) {
  const int arguments = platform::ParamCount();
  bool comma = false;
  for (int i = 1; i <= arguments; ++i) comma = comma || platform::ParamStr(i).find(',') != std::string::npos;
  if (arguments < 2 || comma) {
    // The tail is not cut to what a text holds: an item too long for a
    // value is seen here, not lost at 255 characters of the whole line.
    std::string tail = platform::CommandTail();
    while (!tail.empty() && tail.back() == ' ') tail.pop_back();
    SplitItems(tail, ',', items);
    return;
  }
  items = ItemList{};
  items.Separate = true;
  for (int i = 1; i <= arguments; ++i) {
    if (i > MaxItems) {
      items.Count = MaxItems + 1;
      return;
    }
    const std::string argument = platform::ParamStr(i);
    if (argument.size() > text::Str::kCapacity) items.Cut = true;
    items.Items[i] = text::Trim(std::string_view(argument).substr(0, text::Str::kCapacity));
    items.Count = static_cast<uint8_t>(i);
  }
}

void ParseCommandLine(ParamSet& set) {
  ItemList items;
  TakeItems(items);
  // Cutting an item would silently change a value; refuse the line.
  if (items.Cut) ParamError(items, 0, "*** Command line too long");
  if (items.Count > set.ParamCount) ParamError(items, 0, "*** Too many parameters");

  uint8_t i = 1;
  for (; i <= items.Count; ++i) {
    const auto& item = items.Items[i];
    if (FirstEquals(item) != std::string_view::npos) break;
    // A DOS user typed the bare name in upper case; a Unix shell user types
    // words in lower case.
    if (item == set.ParamName[i].view() || (items.Separate && text::UpperStr(item) == set.ParamName[i].view())) {
      *set.ParamValue[i] = "TRUE";
    } else {
      *set.ParamValue[i] = item;
    }
  }
  for (; i <= items.Count; ++i) {
    std::string_view item = items.Items[i];
    std::size_t eq = FirstEquals(item);
    if (eq == std::string_view::npos) ParamError(items, i, "*** Positional parameters may not precede KEYWORDs");
    uint8_t k = FindParam(set, text::Trim(item.substr(0, eq)));
    if (k == 0) ParamError(items, i, "*** Unknown KEYWORD parameter");
    *set.ParamValue[k] = text::UpperStr(text::Trim(item.substr(eq + 1)));
  }
}

uint8_t FindParam(const ParamSet& set, std::string_view name) {
  text::Str wanted = text::UpperStr(name.substr(0, std::min<std::size_t>(name.size(), 12)));
  for (uint8_t i = 1; i <= set.ParamCount; ++i)
    if (set.ParamName[i] == wanted.view()) return i;
  return 0;
}

void ParamError(const ItemList& items, uint8_t index, std::string_view message) {
  if (index > 0 && index <= MaxItems + 1) CommandLineRefused(text::Trim(items.Items[index]).view(), message);
  CommandLineRefused(std::nullopt, message);
}

void CommandLineRefused(std::optional<std::string_view> item, std::string_view message) {
  platform::ConsoleClear();
  std::string report(message);
  if (item.has_value()) {
    std::string quoted = "\"";
    quoted += *item;
    quoted += '"';
    platform::ConsoleWriteLn(quoted);
    report += ": " + quoted;
  }
  platform::ConsoleWriteLn(message);
  platform::ReportToCaller(report);
  platform::Halt(platform::kExitUsage);
}

InfoRequest AskedForInfo() {
  if (platform::ParamCount() != 1) return InfoRequest::None;
  const std::string argument = platform::ParamStr(1);
  if (argument == "--help" || argument == "-h") return InfoRequest::Help;
  if (argument == "--version") return InfoRequest::Version;
  return InfoRequest::None;
}

void FreeParams(ParamSet& set) {
  for (uint8_t i = 1; i <= MaxParams; ++i) {
    if (set.ParamValue[i] != nullptr) {
      set.ParamValue[i]->~ShortString();
      platform::MemFree(set.ParamValue[i], kValueBlock);
      set.ParamValue[i] = nullptr;
    }
  }
}

text::Str ParamValueOf(const ParamSet& set, uint8_t index) {
  if (index < 1 || index > MaxParams || set.ParamValue[index] == nullptr) return {};
  return *set.ParamValue[index];
}

}  // namespace params
