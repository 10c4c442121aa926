#include "params/params.h"

#include <new>
#include <string>

#include "platform/console.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "text/strings.h"

namespace params {
namespace {

// A value text is one 256-byte block: the length byte and 255 characters.
constexpr uint32_t kValueBlock = 256;
static_assert(sizeof(text::Str) == kValueBlock);

// DOS hands a program at most this much of its command line.
constexpr std::size_t kMaxTail = 127;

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
  for (auto& item : items.Items) item.clear();
  text::Str s = text::TrimLeft(source);
  if (s.empty()) return;
  uint8_t count = 1;
  for (char c : s.view()) {
    if (c == separator) {
      if (count == MaxItems) {
        // One item too many is all the caller needs to refuse the line.
        count = MaxItems + 1;
        break;
      }
      ++count;
    } else if (items.Items[count].size() < 64) {
      items.Items[count].push_back(c);
    }
  }
  items.Count = count;
  for (uint8_t i = 1; i <= count && i <= MaxItems; ++i) items.Items[i] = text::Trim(items.Items[i]);
}

void ParseCommandLine(ParamSet& set) {
  ItemList items;
  std::string tail = platform::CommandTail();
  // Cutting the line would silently drop or change a value; refuse it.
  if (tail.size() > kMaxTail) ParamError(items, 0, "*** Command line too long");
  SplitItems(text::TrimRight(tail), ',', items);
  if (items.Count > set.ParamCount) ParamError(items, 0, "*** Too many parameters");

  uint8_t i = 1;
  for (; i <= items.Count; ++i) {
    const auto& item = items.Items[i];
    if (FirstEquals(item) != std::string_view::npos) break;
    if (item == set.ParamName[i].view()) {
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
  platform::ConsoleClear();
  if (index > 0 && index <= MaxItems + 1) {
    text::Str line = "\"";
    line += text::Trim(items.Items[index]);
    line += "\"";
    platform::ConsoleWriteLn(line);
  }
  platform::ConsoleWriteLn(message);
  // A refused command line must not look like a completed run to a script.
  platform::Halt(2);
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
