// What the terminal is handed to show: screen memory with the size, adapter
// and cursor the BIOS data area gives, as the display hardware read them.
#include "platform/pc/display.h"

#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen_memory.h"
#include "platform/term/terminal.h"

namespace platform {
namespace {

bool g_started = false;

// The PC screen's size from the BIOS data area.
void ScreenGeometry(int& cols, int& rows) {
  cols = BiosPeekWord(kBiosColumns);
  if (cols <= 0 || cols > 160) cols = 80;
  // Adapters before the EGA keep no row count: 25 rows.
  rows = BiosPeek(kBiosRows) == 0 ? 25 : BiosPeek(kBiosRows) + 1;
  while (rows > 1 && static_cast<uint32_t>(rows * cols * 2) > kVideoMemoryBytes) --rows;
}

void Head(Frame& f) {
  ScreenGeometry(f.cols, f.rows);
  f.mono = BiosPeek(kBiosVideoMode) == 7;
  f.cursorCol = BiosPeek(kBiosCursorPos);
  f.cursorRow = BiosPeek(kBiosCursorPos + 1);
  f.cursorShape = BiosPeekWord(kBiosCursorShape);
}

void Cells(uint16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = VideoPeekWord(static_cast<uint32_t>(i * 2));
}

constexpr ScreenSource kScreenMemory{
    .head = Head, .cells = Cells, .takeChanged = TakeVideoChanged, .notifyChanges = SetVideoChangeNotify};

}  // namespace

void StartScreen() {
  if (g_started) return;
  g_started = true;
  const TerminalPlan plan = PlanTerminal();
  InitMachine(plan.mono ? Machine::VgaMono : Machine::VgaColor);
  ConsoleUseScreen(true);
  StartKeyInput(plan.keysFromTerminal);
  StartTerminal(plan, kScreenMemory);
}

bool ScreenStarted() { return g_started; }

}  // namespace platform
