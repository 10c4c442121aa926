// Colours, the message line, keys and the cursor of the entry forms.
#include "forms/keys.h"

#include <algorithm>

#include "forms/tones.h"
#include "platform/dos/runtime.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/report.h"
#include "screen/idle.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "text/strings.h"

namespace forms {

FormSettingsRecord FormSettings;

// clang-format off
const uint8_t MonoMap[256] = {
  0x00, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x00, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F,
  0x07, 0x00, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F,
  0x70, 0x70, 0xFF, 0x70, 0x70, 0x70, 0x70, 0x70, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78,
  0x70, 0x70, 0x70, 0xFF, 0x70, 0x70, 0x70, 0x70, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78,
  0x07, 0x07, 0x07, 0x07, 0x00, 0x07, 0x07, 0x07, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F,
  0x70, 0x70, 0x70, 0x70, 0x70, 0xFF, 0x70, 0x70, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78,
  0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x00, 0x07, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F,
  0x70, 0x70, 0x70, 0x70, 0x07, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x0F, 0x70, 0x70, 0x70,
  0x80, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0xFF, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F,
  0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x8F, 0x00, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F,
  0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF8, 0xF8, 0xFF, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8,
  0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x8F, 0x8F, 0x8F, 0x00, 0x8F, 0x8F, 0x8F, 0x8F,
  0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF8, 0xF8, 0xF8, 0xF8, 0xFF, 0xF8, 0xF8, 0xF8,
  0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x00, 0x8F, 0x8F,
  0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xFF, 0xF8,
  0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xFF,
};
// clang-format on

uint16_t InsertCursor = 0x000D;
uint16_t OverwriteCursor = 0x0D0E;

namespace {

constexpr uint8_t kMonoMode = 7;
constexpr std::size_t kMessageMax = 80;

bool g_messageShown = false;
uint8_t g_messageLength = 0;
uint8_t g_messageSave[kMessageMax * 2] = {};
// The message's own cells, for a strip put back under it.
uint8_t g_messageCells[kMessageMax * 2] = {};

// A text that waits for the message to go (WriteUnderMessage).
struct Waiting {
  bool Held = false;
  uint8_t Row = 0, Col = 0, Attr = 0, Length = 0;
  char Text[kMessageMax] = {};
};
Waiting g_waiting;

// The place of a strip's cell in the message's save area, or -1 where the
// message does not cover it.
int UnderMessage(uint8_t row, int col) {
  if (!g_messageShown || row != FormSettings.MessageRow) return -1;
  int at = col - FormSettings.MessageCol;
  return at >= 0 && at < g_messageLength ? at * 2 : -1;
}

platform::ExitProc g_savedExitProc = nullptr;

bool MonoScreen() { return platform::BiosPeek(platform::kBiosVideoMode) == kMonoMode; }

// Whatever way the program ends, the DOS prompt must not be left without a
// cursor.
void FormsExitProc() {
  screen::ShowCursor();
  platform::SetExitProc(g_savedExitProc);
}

// Piped keys ran out while a form waited: nobody chose to stop, so neither
// the screen nor the exit code may read as an aborted or completed run. The
// screen stays as the form left it, with the message that brought the form
// up still on its line (and already on standard error); the caller learns
// why no run took place.
[[noreturn]] void EndOfKeys() {
  platform::ReportToCaller(
      "no keys for the entry form (standard input ended); give the file names on the command line");
  platform::Halt(platform::kExitNoInput);
}

}  // namespace

uint8_t ColorAttr(uint8_t fore, uint8_t back) {
  // The blink bit is never set from a colour pair; a background above 7
  // loses its high bit with it.
  auto value = static_cast<uint8_t>((fore + 16 * back) & 0x7F);
  return MonoScreen() ? MonoMap[value] : value;
}

void SetColor(uint8_t fore, uint8_t back) { platform::ConsoleSetAttr(ColorAttr(fore, back)); }

void MonoTranslate(uint8_t* image, uint8_t top, uint8_t left, uint8_t height, uint8_t width) {
  if (!MonoScreen()) return;
  for (int row = top; row < top + height; ++row) {
    for (int col = left; col < left + width; ++col) {
      // The image is one 80 x 25 screen; cells outside it do not exist.
      if (row < 1 || row > 25 || col < 1 || col > 80) continue;
      uint8_t& attr = image[((row - 1) * 80 + (col - 1)) * 2 + 1];
      attr = MonoMap[attr];
    }
  }
}

void ShowMessage(std::string_view text) {
  FallingTone();
  if (FormSettings.MessageRow == 0) FormSettings.MessageRow = 25;
  if (FormSettings.MessageCol == 0) FormSettings.MessageCol = 1;
  if (FormSettings.MessageAttr == 0) FormSettings.MessageAttr = 156;
  // A run nobody watches still tells its caller why the form stopped it.
  platform::ReportToCaller(text);
  text = text.substr(0, kMessageMax);
  g_messageLength = static_cast<uint8_t>(text.size());
  g_messageShown = true;
  screen::SaveRect(FormSettings.MessageRow, FormSettings.MessageCol, 1, g_messageLength, g_messageSave);
  screen::WriteAt(FormSettings.MessageRow, FormSettings.MessageCol, FormSettings.MessageAttr, text);
  screen::SaveRect(FormSettings.MessageRow, FormSettings.MessageCol, 1, g_messageLength, g_messageCells);
}

void ClearMessage() {
  if (!g_messageShown) return;
  screen::RestoreRect(FormSettings.MessageRow, FormSettings.MessageCol, 1, g_messageLength, g_messageSave);
  g_messageShown = false;
  if (g_waiting.Held) {
    g_waiting.Held = false;
    screen::WriteAt(g_waiting.Row, g_waiting.Col, g_waiting.Attr, std::string_view(g_waiting.Text, g_waiting.Length));
  }
}

bool MessageShown() { return g_messageShown; }

void SaveUnderMessage(uint8_t row, uint8_t col, uint8_t width, uint8_t* cells) {
  screen::SaveRect(row, col, 1, width, cells);
  for (int i = 0; i < width; ++i) {
    int at = UnderMessage(row, col + i);
    if (at < 0) continue;
    cells[i * 2] = g_messageSave[at];
    cells[i * 2 + 1] = g_messageSave[at + 1];
  }
}

void RestoreUnderMessage(uint8_t row, uint8_t col, uint8_t width, const uint8_t* cells) {
  // A text still waiting in the strip never shows.
  if (g_waiting.Held && g_waiting.Row == row && g_waiting.Col >= col && g_waiting.Col + g_waiting.Length <= col + width)
    g_waiting.Held = false;
  uint8_t shown[kMessageMax * 2];
  width = static_cast<uint8_t>(std::min<std::size_t>(width, kMessageMax));
  for (int i = 0; i < width; ++i) {
    int at = UnderMessage(row, col + i);
    if (at < 0) {
      shown[i * 2] = cells[i * 2];
      shown[i * 2 + 1] = cells[i * 2 + 1];
    } else {
      g_messageSave[at] = cells[i * 2];
      g_messageSave[at + 1] = cells[i * 2 + 1];
      shown[i * 2] = g_messageCells[at];
      shown[i * 2 + 1] = g_messageCells[at + 1];
    }
  }
  screen::RestoreRect(row, col, 1, width, shown);
}

void WriteUnderMessage(uint8_t row, uint8_t col, uint8_t attr, std::string_view text) {
  text = text.substr(0, kMessageMax);
  bool covered = false;
  for (std::size_t i = 0; i < text.size() && !covered; ++i) covered = UnderMessage(row, col + static_cast<int>(i)) >= 0;
  if (!covered) {
    screen::WriteAt(row, col, attr, text);
    return;
  }
  // Whole or not at all: a text cut by the message reads as one with it.
  g_waiting.Held = true;
  g_waiting.Row = row;
  g_waiting.Col = col;
  g_waiting.Attr = attr;
  g_waiting.Length = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), g_waiting.Text);
}

KeyCode GetKey() {
  // With no idle procedure the wait blocks in the keyboard and costs nothing
  // while the user thinks.
  while (!platform::KeyPressed() && screen::CallIdleHook()) {
  }
  KeyCode key = platform::ReadKey();
  if (key == 0) key = static_cast<KeyCode>(1000 + platform::ReadKey());
  screen::KeyNotify(key);
  // The message stays exactly until the next key; that key is still acted on.
  ClearMessage();
  return key;
}

bool KeyInList(KeyCode key, const KeyList& list) {
  int count = std::min<int>(list.Count, 10);
  for (int i = 0; i < count; ++i)
    if (list.Keys[i] == key) return true;
  return false;
}

void PlaceCursor(uint8_t row, uint8_t col, bool visible, bool insert, uint8_t fore, uint8_t back) {
  screen::SetCursorPos(row, col);
  if (!visible) {
    screen::HideCursor();
  } else {
    uint16_t old = 0;
    screen::SetCursorShape(insert ? InsertCursor : OverwriteCursor, old);
  }
  SetColor(fore, back);
}

void AbortByUser() {
  PlaceCursor(1, 1, true, false, 4, 0);
  platform::ConsoleWindow(1, 1, 80, 25);
  platform::ConsoleClear();
  platform::ConsoleWriteLn("Program aborted by user.");
  platform::Halt(0);
}

void FormsInit() {
  // Installed once: remembering itself would make the chain run forever.
  if (platform::GetExitProc() != FormsExitProc) {
    g_savedExitProc = platform::GetExitProc();
    platform::SetExitProc(FormsExitProc);
  }
  platform::SetEndOfKeysHandler(EndOfKeys);
  screen::InitWindows(ColorAttr(7, 0), false);
  switch (screen::DisplayType) {
    case 1:
      OverwriteCursor = 0x0B0C;
      InsertCursor = 0x060C;
      break;
    case 2:
    case 4:
    case 5:
    case 11:
    case 12:
      OverwriteCursor = 0x0607;
      InsertCursor = 0x0207;
      break;
    default:
      OverwriteCursor = 0x0D0E;
      InsertCursor = 0x000D;
      break;
  }
}

}  // namespace forms
