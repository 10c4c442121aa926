// The message line of the entry forms, and what others draw on its row.
#include "forms/message_line.h"

#include "forms/colours.h"

#include <algorithm>

#include "forms/tones.h"
#include "platform/pc/report.h"
#include "screen/video.h"
#include "text/strings.h"

namespace forms {

FormSettingsRecord FormSettings;

namespace {

constexpr std::size_t MessageMax = 80;

bool g_messageShown = false;
uint8_t g_messageLength = 0;
uint8_t g_messageSave[MessageMax * 2] = {};
// The message's own cells, for a strip put back under it.
uint8_t g_messageCells[MessageMax * 2] = {};

// A text that waits for the message to go (WriteUnderMessage).
struct Waiting {
  bool Held = false;
  uint8_t Row = 0, Col = 0, Attr = 0, Length = 0;
  char Text[MessageMax] = {};
};
Waiting g_waiting;

// The place of a strip's cell in the message's save area, or -1 where the
// message does not cover it.
int UnderMessage(uint8_t row, int col) {
  if (!g_messageShown || row != FormSettings.MessageRow) return -1;
  int at = col - FormSettings.MessageCol;
  return at >= 0 && at < g_messageLength ? at * 2 : -1;
}

}  // namespace

void ShowMessage(std::string_view text) {
  FallingTone();
  if (FormSettings.MessageRow == 0) FormSettings.MessageRow = 25;
  if (FormSettings.MessageCol == 0) FormSettings.MessageCol = 1;
  if (FormSettings.MessageAttr == 0) FormSettings.MessageAttr = Palette::Message.Attr();
  // A run nobody watches still tells its caller why the form stopped it.
  platform::ReportToCaller(text);
  text = text.substr(0, MessageMax);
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
  uint8_t shown[MessageMax * 2];
  width = static_cast<uint8_t>(std::min<std::size_t>(width, MessageMax));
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
  text = text.substr(0, MessageMax);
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

}  // namespace forms
