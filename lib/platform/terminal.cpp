// The start and the close of the screen a full-screen program runs on: the
// terminal view when standard input and output are a terminal, otherwise
// batch mode, where nothing is drawn and the final screen is printed as
// plain text at exit.
#include "platform/terminal.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/streams.h"
#include "platform/term_internal.h"
#include "platform/term_render.h"
#include "platform/screen_memory.h"

namespace platform {
namespace {

enum Mode : int { kOff = 0, kBatch = 1, kInteractive = 2 };

std::atomic<int> g_mode{kOff};
bool g_started = false;

void PrintFinalScreen() {
  if (QuietRun()) return;
  int cols, rows;
  ScreenGeometry(cols, rows);
  std::string out;
  for (int r = 0; r < rows; ++r) {
    std::string line;
    for (int c = 0; c < cols; ++c) AppendUtf8(line, VideoPeek(static_cast<uint32_t>((r * cols + c) * 2)));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  std::fflush(stdout);
  // Standard output that is the program's own data file (kivosdf
  // T,/dev/stdout | sort) gets none of the screen mixed into the data.
  if (detail::StandardOutputTakenByData()) {
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
    return;
  }
  WriteOut(out);
}

// Runs once at every ordinary end: from Halt and RunError through the
// shutdown hooks, and from exit() for a main that simply returns.
void CloseTerminal() {
  int mode = g_mode.load();
  if (mode == kOff) return;
  ProcessEnd ending = ProcessEnding();
  if (mode == kInteractive) {
    StopRefresher();
    CloseView(ending == ProcessEnd::RunError || ending == ProcessEnd::Interrupt || ending == ProcessEnd::BrokenPipe);
  }
  SetRestoreBytes({});
  g_mode.store(kOff);
  RemoveTerminalHandlers(mode == kInteractive);
  LeaveRawMode();
  // Printed after the modes are back, or it comes out as a staircase. A
  // filter whose reader went away ends without a word, like any other.
  if (mode == kBatch && ending != ProcessEnd::BrokenPipe) PrintFinalScreen();
}

bool LocaleIsUtf8() {
  const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* name : vars) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == 0) continue;
    std::string s(v);
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s.find("UTF-8") != std::string::npos || s.find("UTF8") != std::string::npos;
  }
  return false;
}

void StartInteractive(int colors, const TerminalKind& kind, bool utf8) {
  int termRows = PrepareView(colors, kind, utf8);
  InstallResizeHandler();
  WriteOut(OpeningBytes(termRows));
  g_mode.store(kInteractive);
  // The first frame also makes the restore bytes for a fatal signal.
  ViewRender(true);
  StartRefresher();
}

}  // namespace

void StartScreen() {
  if (g_started) return;
  g_started = true;
  bool ttyIn = isatty(STDIN_FILENO) == 1, ttyOut = isatty(STDOUT_FILENO) == 1;
  const char* noColor = std::getenv("NO_COLOR");
  bool mono = noColor != nullptr && *noColor != 0;
  // A quiet run shows nothing, on a terminal too.
  const bool interactive = ttyIn && ttyOut && !QuietRun();
  TerminfoAnswer terminfo;
  const TerminalKind* kind = &TerminalKindFor(nullptr);
  if (interactive) {
    const char* name = std::getenv("TERM");
    terminfo = AskTerminfo(name);
    kind = &TerminalKindFor(name);
    if (!terminfo.canAddress) {
      // TERM unset, "dumb", or an entry without cursor addressing: the
      // terminal in front of the user still speaks ANSI (every emulator in
      // use does), and a blank screen waiting for keys helps nobody.
      terminfo = AnsiProfile();
    } else if (terminfo.colors < 8) {
      mono = true;
    }
  }
  bool utf8 = LocaleIsUtf8();
  InitMachine(mono ? Machine::VgaMono : Machine::VgaColor);
  ConsoleUseScreen(true);
  if (ttyIn) EnterRawMode();
  if (ttyIn || interactive) InstallSuspendHandlers();
  StartKeyInput(ttyIn);
  SetEmergencyRestore(EmergencyRestore);
  AddShutdownHook(CloseTerminal);
  std::atexit(CloseTerminal);
  if (interactive) {
    StartInteractive(terminfo.colors, *kind, utf8);
  } else {
    g_mode.store(kBatch);
  }
}

bool ScreenStarted() { return g_started; }

bool TerminalAttached() { return g_mode.load() == kInteractive; }

void TerminalBell() {
  if (g_mode.load() != kInteractive) return;
  ViewWrite("\a");
}

void TerminalRefresh() {
  if (g_mode.load() != kInteractive) return;
  ViewRender(false);
}

}  // namespace platform
