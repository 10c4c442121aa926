// An entry form of up to four fields, run over arbitrary key sequences: no
// value ever grows past its field's width or 80 characters, the form draws
// only on its fields, its help box and the message line, and a form left by
// its completion key has every required field filled.
#include <cstdint>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/message_line.h"
#include "forms/session.h"
#include "harness.h"
#include "platform/dos/memory.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen_memory.h"
#include "screen/idle.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "text/strings.h"

namespace {

using forms::KeyCode;

struct OutOfKeys {};
[[noreturn]] void ThrowOutOfKeys() { throw OutOfKeys{}; }

constexpr KeyCode Special[] = {forms::KeyBackspace,
                               forms::KeyTab,
                               forms::KeyEnter,
                               forms::KeyShiftTab,
                               forms::KeyF1,
                               forms::KeyF2,
                               forms::KeyF10,
                               forms::KeyHome,
                               forms::KeyUp,
                               forms::KeyPgUp,
                               forms::KeyLeft,
                               forms::KeyRight,
                               forms::KeyEnd,
                               forms::KeyDown,
                               forms::KeyPgDn,
                               forms::KeyIns,
                               forms::KeyDel,
                               forms::KeyBackspace,
                               forms::KeyLeft,
                               forms::KeyRight,
                               forms::KeyDel,
                               forms::KeyIns,
                               0x7F,
                               0x80,
                               0xFF,
                               1,
                               31,
                               1003,
                               1133,
                               1141,
                               forms::KeyEsc};

std::vector<forms::FormField> g_form;
bool g_fit = false;
forms::HelpBox g_help;
std::vector<uint8_t> g_before;  // the screen before the form ran

bool OnForm(int row, int col) {
  if (row == 25) return true;  // the message line
  if (g_help.Row > 0 && g_help.Col > 0 && row >= g_help.Row && row < g_help.Row + g_help.Height && col >= g_help.Col &&
      col < g_help.Col + g_help.Width)
    return true;
  for (const auto& f : g_form)
    if (row == f.Row && col >= f.Col && col < f.Col + f.Width) return true;
  return false;
}

std::vector<uint32_t> g_outside;  // offsets of the cells no form place covers

void CheckValues() {
  for (const auto& f : g_form) FUZZ_CHECK(f.Value.size() <= std::min<std::size_t>(f.Width, 80));
}

void CheckScreen() {
  if (!g_fit) return;
  for (uint32_t at : g_outside)
    FUZZ_CHECK(platform::VideoPeekWord(at) == uint16_t(g_before[at] | g_before[at + 1] << 8));
}

// Every key is checked for the values; the screen, which costs more, at
// every eighth key and at the end.
int g_keys = 0;
void OnKey(uint16_t) {
  CheckValues();
  if (++g_keys % 8 == 0) CheckScreen();
}

struct Input {
  const uint8_t* P;
  std::size_t N;
  uint8_t Byte() {
    if (N == 0) return 0;
    --N;
    return *P++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::InitMachine(platform::Machine::VgaColor);
  platform::ConsoleUseScreen(true);
  screen::DetectVideo();
  screen::InitIdleHook();
  forms::FormsInit();
  // Out of keys, the form has seen the whole sequence.
  platform::SetEndOfKeysHandler(ThrowOutOfKeys);
  fuzzing::OnKey = OnKey;
  return 0;
}

// Layout: flags, field count, per field eight bytes (row, column, width,
// kinds, value length and its bytes), then one byte per key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t flags = in.Byte();
  g_fit = (flags & 1) == 0;
  const int count = 1 + in.Byte() % 4;
  g_form.assign(std::size_t(count), forms::FormField{});
  bool enabled[4] = {};
  for (auto& f : g_form) {
    forms::ClearField(f);
    f.Row = uint8_t(1 + in.Byte() % 24);
    f.Col = uint8_t(1 + in.Byte() % 80);
    const uint8_t w = in.Byte();
    f.Width = g_fit ? uint8_t(1 + w % (81 - f.Col)) : w;
    const uint8_t kinds = in.Byte();
    f.CharKind = static_cast<forms::FieldChars>(kinds % 3);
    f.PassPastEnd = (kinds >> 2) & 1;
    f.StartInsert = (kinds >> 3) & 1;
    f.Required = (kinds >> 4) & 1;
    f.HelpCount = (kinds >> 5) % 6;
    for (int i = 0; i < f.HelpCount; ++i)
      f.HelpLines[i] = std::string_view(std::string(std::size_t(i + 3), char('a' + i)));
    enabled[&f - g_form.data()] = ((kinds >> 5) & 7) != 7;
    const std::size_t length = in.Byte() % 81;
    std::string value;
    for (std::size_t i = 0; i < length && in.N > 0; ++i) value += char(in.Byte());
    f.Value = std::string_view(value);
    if (f.Value.size() > std::min<std::size_t>(f.Width, 80)) f.Value.resize(std::min<std::size_t>(f.Width, 80));
  }
  g_help = {};
  if (flags & 2) g_help = forms::HelpBox{0x1F, 20, 2, 5, 60};

  platform::ClearKeyQueue();
  while (in.N > 0) {
    const uint8_t b = in.Byte();
    platform::QueueKeyCode(b < 95 ? KeyCode(32 + b) : Special[(b - 95) % std::size(Special)]);
  }

  // A screen no form draws: any change outside the form's places shows.
  for (uint32_t i = 0; i < 4000; i += 2) {
    platform::VideoPoke(i, uint8_t('0' + i / 2 % 43));
    platform::VideoPoke(i + 1, uint8_t(i / 2 % 7 + 1));
  }
  g_before.assign(4000, 0);
  for (uint32_t i = 0; i < 4000; ++i) g_before[i] = platform::VideoPeek(i);
  g_outside.clear();
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      if (!OnForm(row, col)) g_outside.push_back(uint32_t(((row - 1) * 80 + col - 1) * 2));
  g_keys = 0;

  forms::FormSettings = {};
  forms::KeyList completion, exits;
  completion.Keys[completion.Count++] = forms::KeyF10;
  exits.Keys[exits.Count++] = forms::KeyF1;
  if (flags & 4) exits.Keys[exits.Count++] = forms::KeyPgDn;
  uint8_t current = uint8_t(1 + (flags >> 4) % count);
  KeyCode key = 0;
  bool completed = false, aborted = false;
  try {
    forms::RunForm(g_form.data(), uint8_t(count), current, enabled, completion, exits, key, g_help);
    completed = forms::KeyInList(key, completion);
    FUZZ_CHECK(current >= 1 && current <= count);
  } catch (const OutOfKeys&) {
  } catch (const fuzzing::Ended& end) {
    FUZZ_CHECK(!end.RunError && end.Code == 0);  // Esc: aborted by the user
    aborted = true;
  }
  // The abort clears the screen for its message; the values still hold.
  if (aborted) g_fit = false;
  CheckValues();
  CheckScreen();
  if (completed)
    for (const auto& f : g_form)
      if (f.Required) FUZZ_CHECK(!text::Trim(f.Value).empty());
  platform::ClearKeyQueue();
  return 0;
}
