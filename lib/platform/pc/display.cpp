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
  cols = BiosPeekWord(BiosColumns);
  if (cols <= 0 || cols > 160) cols = 80;
  // Adapters before the EGA keep no row count: 25 rows.
  rows = BiosPeek(BiosRows) == 0 ? 25 : BiosPeek(BiosRows) + 1;
  while (rows > 1 && static_cast<uint32_t>(rows * cols * 2) > VideoMemoryBytes) --rows;
}

void Head(Frame& f) {
  ScreenGeometry(f.Cols, f.Rows);
  f.Mono = BiosPeek(BiosVideoMode) == 7;
  f.CursorCol = BiosPeek(BiosCursorPos);
  f.CursorRow = BiosPeek(BiosCursorPos + 1);
  f.CursorShape = BiosPeekWord(BiosCursorShape);
}

void Cells(uint16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = VideoPeekWord(static_cast<uint32_t>(i * 2));
}

constexpr ScreenSource ScreenMemory{
    .Head = Head, .Cells = Cells, .TakeChanged = TakeVideoChanged, .NotifyChanges = SetVideoChangeNotify};

}  // namespace

void StartScreen() {
  if (g_started) return;
  g_started = true;
  const TerminalPlan plan = PlanTerminal();
  InitMachine(plan.Mono ? Machine::VgaMono : Machine::VgaColor);
  ConsoleUseScreen(true);
  StartKeyInput(plan.KeysFromTerminal);
  StartTerminal(plan, ScreenMemory);
}

bool ScreenStarted() { return g_started; }

}  // namespace platform
