// The terminal that shows screen memory while a full-screen program runs:
// our own ANSI renderer (terminfo is asked only for the colour count and
// cursor addressing), a refresher thread that sends what changed about every
// 30 ms, and the restore on every way out. Without a terminal nothing is
// drawn and the final screen is printed as plain text at exit.
#include "platform/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/term_internal.h"
#include "platform/video.h"

// libtinfo, declared by hand: <term.h> defines a macro for every capability
// name (lines, columns, tab...), which would leak into this file.
extern "C" {
struct term;
int setupterm(const char* name, int fd, int* error);
int tigetnum(const char* cap);
char* tigetstr(const char* cap);
int del_curterm(struct term* t);
extern struct term* cur_term;
}

namespace platform {

namespace {

enum Mode : int { kOff = 0, kBatch = 1, kInteractive = 2 };

static_assert(std::atomic<int>::is_always_lock_free, "flags are read in signal handlers");

std::atomic<int> g_mode{kOff};
bool g_started = false;

// Terminal modes. Written once before any handler or thread can read them.
termios g_savedModes;
termios g_rawModes;
std::atomic<bool> g_rawApplied{false};

// Set by signal handlers, taken by the renderer.
std::atomic<int> g_resized{0};
std::atomic<int> g_repaint{0};

// What the terminal can do.
int g_colors = 8;
bool g_linuxConsole = false;
bool g_utf8 = true;

// Precomputed restore for the signal path (only write() and tcsetattr()).
char g_emergency[96];
std::size_t g_emergencyLength = 0;

// Renderer state, under g_renderMutex.
std::mutex g_renderMutex;
struct View {
  int termCols = 80, termRows = 25;
  int cols = 0, rows = 0;
  bool mono = false;
  std::vector<uint16_t> shadow;
  int sgr = -1;                // attribute of the last SGR sent
  int atRow = -1, atCol = -1;  // where the terminal cursor is, -1 unknown
  int shownVisible = -1, shownBlock = -1;
  int cursorRow = -1, cursorCol = -1;
  uint16_t cursorShape = 0;
  // Screen memory changed, seen by the refresher but not yet sent.
  bool dirty = false;
  std::string sgrColour[256], sgrMono[256];
};
View g_view;

// The refresher thread.
std::thread g_refresher;
std::mutex g_wakeMutex;
std::condition_variable g_wake;
bool g_stopRefresher = false;
constexpr auto kRefreshPeriod = std::chrono::milliseconds(30);

void WriteAll(const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing more to show
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendCup(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, col + 1);
  out += 'H';
}

const char* CursorReset() { return g_linuxConsole ? "\x1b[?0c" : "\x1b[0 q"; }

// The Linux console takes ESC[3 q as "set Caps Lock LED", so it gets its
// own cursor sequence.
const char* CursorShapeSequence(bool block) {
  if (g_linuxConsole) return block ? "\x1b[?6c" : "\x1b[?2c";
  return block ? "\x1b[1 q" : "\x1b[3 q";
}

void ReadTerminalSize(View& v) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    v.termCols = ws.ws_col;
    v.termRows = ws.ws_row;
  } else {
    v.termCols = 80;
    v.termRows = 25;
  }
}

void ScreenGeometry(int& cols, int& rows) {
  cols = BiosPeekWord(kBiosColumns);
  if (cols <= 0 || cols > 160) cols = 80;
  // Adapters before the EGA keep no row count: 25 rows.
  rows = BiosPeek(kBiosRows) == 0 ? 25 : BiosPeek(kBiosRows) + 1;
  while (rows > 1 && static_cast<uint32_t>(rows * cols * 2) > kVideoMemoryBytes) --rows;
}

void AppendGlyph(std::string& out, uint8_t ch) {
  if (g_utf8) {
    AppendUtf8(out, ch);
  } else {
    out += Cp437ToAscii(ch);
  }
}

// Brings the terminal up to date; false when there was nothing to send.
// full: repaint everything (start, resume, resize, another screen mode).
bool Render(bool full) {
  View& v = g_view;
  if (g_resized.exchange(0) != 0) {
    ReadTerminalSize(v);
    full = true;
  }
  if (g_repaint.exchange(0) != 0) full = true;
  bool changed = TakeVideoChanged() || v.dirty;
  v.dirty = false;
  int cols, rows;
  ScreenGeometry(cols, rows);
  bool mono = BiosPeek(kBiosVideoMode) == 7;
  if (cols != v.cols || rows != v.rows || mono != v.mono) full = true;
  int cursorCol = BiosPeek(kBiosCursorPos);
  int cursorRow = BiosPeek(kBiosCursorPos + 1);
  uint16_t shape = BiosPeekWord(kBiosCursorShape);
  if (!full && !changed && cursorCol == v.cursorCol && cursorRow == v.cursorRow && shape == v.cursorShape) return false;

  std::string out;
  if (full) {
    v.cols = cols;
    v.rows = rows;
    v.mono = mono;
    v.shadow.assign(static_cast<std::size_t>(cols * rows), 0);
    out += "\x1b[0m\x1b[H\x1b[2J";
    v.sgr = -1;
    v.atRow = 0;
    v.atCol = 0;
    v.shownVisible = -1;
    v.shownBlock = -1;
  }
  int visCols = std::min(cols, v.termCols);
  int visRows = std::min(rows, v.termRows);
  bool clipped = visCols < cols || visRows < rows;
  std::string notice;
  if (clipped) {
    notice = " terminal " + std::to_string(v.termCols) + "x" + std::to_string(v.termRows) + ", needs " +
             std::to_string(cols) + "x" + std::to_string(rows) + " ";
  }
  const std::string* sgr = mono ? v.sgrMono : v.sgrColour;
  for (int r = 0; r < visRows; ++r) {
    bool noticeRow = clipped && r == visRows - 1;
    for (int c = 0; c < visCols; ++c) {
      uint16_t cell;
      if (noticeRow) {
        cell = static_cast<std::size_t>(c) < notice.size()
                   ? static_cast<uint16_t>(static_cast<uint8_t>(notice[static_cast<std::size_t>(c)]) | 0x4F00)
                   : static_cast<uint16_t>(' ' | 0x0700);
      } else {
        cell = VideoPeekWord(static_cast<uint32_t>((r * cols + c) * 2));
      }
      uint16_t& seen = v.shadow[static_cast<std::size_t>(r * cols + c)];
      if (!full && seen == cell) continue;
      seen = cell;
      if (v.atRow != r || v.atCol != c) AppendCup(out, r, c);
      int attr = cell >> 8;
      if (attr != v.sgr) {
        out += sgr[attr];
        v.sgr = attr;
      }
      AppendGlyph(out, static_cast<uint8_t>(cell & 0xFF));
      v.atRow = r;
      v.atCol = c + 1;
      // Never rely on how a terminal handles the pending wrap.
      if (v.atCol >= v.termCols) v.atRow = -1;
    }
  }

  bool visible = !CursorShapeHidden(shape) && cursorRow < visRows && cursorCol < visCols;
  bool block = CursorShapeIsBlock(shape);
  if (static_cast<int>(visible) != v.shownVisible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    v.shownVisible = visible;
    if (visible) v.shownBlock = -1;
  }
  if (visible && static_cast<int>(block) != v.shownBlock) {
    out += CursorShapeSequence(block);
    v.shownBlock = block;
  }
  v.cursorCol = cursorCol;
  v.cursorRow = cursorRow;
  v.cursorShape = shape;
  int toRow = std::min(cursorRow, visRows - 1), toCol = std::min(cursorCol, visCols - 1);
  if (!out.empty() || toRow != v.atRow || toCol != v.atCol) {
    AppendCup(out, toRow, toCol);
    v.atRow = toRow;
    v.atCol = toCol;
  }
  WriteAll(out.data(), out.size());
  return true;
}

// True when something waits to be shown; keeps the news for Render.
bool SomethingChanged() {
  View& v = g_view;
  if (TakeVideoChanged()) v.dirty = true;
  return v.dirty || g_resized.load() != 0 || g_repaint.load() != 0 || BiosPeek(kBiosCursorPos) != v.cursorCol ||
         BiosPeek(kBiosCursorPos + 1) != v.cursorRow || BiosPeekWord(kBiosCursorShape) != v.cursorShape;
}

// The first change after a quiet spell is sent one period later, not at
// once: a key's answer is usually drawn in well under that time, and the
// wait for the next key sends it whole, in one frame instead of two.
void RefresherLoop() {
  bool drawing = false;
  std::unique_lock<std::mutex> lock(g_wakeMutex);
  while (!g_stopRefresher) {
    g_wake.wait_for(lock, kRefreshPeriod);
    if (g_stopRefresher) break;
    lock.unlock();
    {
      std::lock_guard<std::mutex> render(g_renderMutex);
      drawing = drawing ? Render(false) : SomethingChanged();
    }
    lock.lock();
  }
}

void StopRefresher() {
  if (!g_refresher.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    g_stopRefresher = true;
  }
  g_wake.notify_all();
  g_refresher.join();
}

void StartRefresher() {
  // Signals go to the program's thread, never to the refresher.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  g_refresher = std::thread(RefresherLoop);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Async-signal-safe: used from the fatal-signal path and on suspend.
void RestoreModesNow() {
  int savedErrno = errno;
  if (g_mode.load() == kInteractive) {
    ssize_t ignored = write(STDOUT_FILENO, g_emergency, g_emergencyLength);
    (void)ignored;
  }
  if (g_rawApplied.load()) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedModes);
  errno = savedErrno;
}

void EmergencyRestore() {
  RestoreModesNow();
  g_rawApplied.store(false);
}

void OnStop(int);

void InstallHandler(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sigaction(sig, &sa, nullptr);
}

void OnStop(int) {
  int savedErrno = errno;
  RestoreModesNow();
  // Stop for real, with the default action, and pick up here on SIGCONT.
  InstallHandler(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  InstallHandler(SIGTSTP, OnStop);
  if (g_rawApplied.load()) tcsetattr(STDIN_FILENO, TCSANOW, &g_rawModes);
  g_repaint.store(1);
  errno = savedErrno;
}

// Also after SIGSTOP, which no handler sees: the shell may have reset the
// terminal meanwhile.
void OnContinue(int) {
  int savedErrno = errno;
  if (g_rawApplied.load()) tcsetattr(STDIN_FILENO, TCSANOW, &g_rawModes);
  g_repaint.store(1);
  errno = savedErrno;
}

void OnResize(int) { g_resized.store(1); }

void InstallSuspendHandlers() {
  // A shell without job control (or nohup) ignores the stop signal for us;
  // keep it that way.
  struct sigaction old;
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  InstallHandler(SIGTSTP, OnStop);
  InstallHandler(SIGCONT, OnContinue);
}

void PrintFinalScreen() {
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
  WriteAll(out.data(), out.size());
}

// Runs once at every ordinary end: from Halt and RunError through the
// shutdown hooks, and from exit() for a main that simply returns.
void CloseTerminal() {
  int mode = g_mode.load();
  if (mode == kOff) return;
  if (mode == kInteractive) {
    StopRefresher();
    std::lock_guard<std::mutex> lock(g_renderMutex);
    Render(false);
    std::string out = "\x1b[0m";
    out += CursorReset();
    out += "\x1b[?25h";
    int visRows = std::min(g_view.rows, g_view.termRows), visCols = std::min(g_view.cols, g_view.termCols);
    AppendCup(out, std::min(g_view.cursorRow, visRows - 1), std::min(g_view.cursorCol, visCols - 1));
    std::fflush(stdout);
    WriteAll(out.data(), out.size());
  }
  g_mode.store(kOff);
  struct sigaction old;
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == OnStop) {
    InstallHandler(SIGTSTP, SIG_DFL);
    InstallHandler(SIGCONT, SIG_DFL);
  }
  if (mode == kInteractive) InstallHandler(SIGWINCH, SIG_DFL);
  if (g_rawApplied.exchange(false)) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_savedModes);
  // Printed after the modes are back, or it comes out as a staircase.
  if (mode == kBatch) PrintFinalScreen();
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

// Asks terminfo whether TERM can address the cursor and how many colours it
// has. A TERM terminfo does not know still gets plain ANSI with 8 colours.
bool TerminalCanAddress(const char* name, int& colors) {
  colors = 8;
  if (name == nullptr || *name == 0 || std::strcmp(name, "dumb") == 0) return false;
  int error = 0;
  if (setupterm(name, STDOUT_FILENO, &error) != 0) return true;
  colors = tigetnum("colors");
  char* cup = tigetstr("cup");
  bool canAddress = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  cur_term = nullptr;
  return canAddress;
}

void MakeRaw() {
  if (tcgetattr(STDIN_FILENO, &g_savedModes) != 0) return;
  g_rawModes = g_savedModes;
  cfmakeraw(&g_rawModes);
  // Output processing stays on: a message written to the terminal while
  // the program runs must not come out as a staircase.
  g_rawModes.c_oflag = g_savedModes.c_oflag;
  g_rawModes.c_cc[VMIN] = 1;
  g_rawModes.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &g_rawModes) == 0) g_rawApplied.store(true);
}

void PrepareSgrTables() {
  for (int a = 0; a < 256; ++a) {
    g_view.sgrColour[a] = AttributeSgr(static_cast<uint8_t>(a), g_colors, false);
    g_view.sgrMono[a] = AttributeSgr(static_cast<uint8_t>(a), g_colors, true);
  }
}

void StartInteractive() {
  PrepareSgrTables();
  ReadTerminalSize(g_view);
  int bottom = std::min(25, g_view.termRows);
  std::snprintf(g_emergency, sizeof g_emergency, "\x1b[0m%s\x1b[?25h\x1b[%d;1H\r\n", CursorReset(), bottom);
  g_emergencyLength = std::strlen(g_emergency);
  InstallHandler(SIGWINCH, OnResize);
  // Push what the user had on the screen into the scrollback, then paint.
  std::string out = "\x1b[0m";
  AppendCup(out, g_view.termRows - 1, 0);
  out.append(static_cast<std::size_t>(g_view.termRows), '\n');
  out += "\x1b[H";
  WriteAll(out.data(), out.size());
  g_mode.store(kInteractive);
  {
    std::lock_guard<std::mutex> lock(g_renderMutex);
    Render(true);
  }
  StartRefresher();
}

}  // namespace

std::string AttributeSgr(uint8_t attr, int colors, bool mono) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  bool blink = (attr & 0x80) != 0;
  std::string s = "\x1b[0";
  if (mono) {
    // What the monochrome adapter made of its attributes.
    if ((fg & 7) == 0 && bg == 0)
      s += ";8";
    else if ((fg & 7) == 0 && bg == 7)
      s += ";7";
    else if ((fg & 7) == 1 && bg == 0)
      s += ";4";
    if (fg & 8) s += ";1";
  } else if (colors >= 16) {
    s += ';';
    AppendNumber(s, (fg & 8 ? 90 : 30) + kAnsi[fg & 7]);
    s += ';';
    AppendNumber(s, 40 + kAnsi[bg]);
  } else {
    if (fg & 8) s += ";1";
    s += ';';
    AppendNumber(s, 30 + kAnsi[fg & 7]);
    s += ';';
    AppendNumber(s, 40 + kAnsi[bg]);
  }
  if (blink) s += ";5";
  s += 'm';
  return s;
}

bool CursorShapeIsBlock(uint16_t shape) {
  int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
  return end - start >= 3;
}

void StartScreen() {
  if (g_started) return;
  g_started = true;
  bool ttyIn = isatty(STDIN_FILENO) == 1, ttyOut = isatty(STDOUT_FILENO) == 1;
  const char* noColor = std::getenv("NO_COLOR");
  bool mono = noColor != nullptr && *noColor != 0;
  bool interactive = false;
  if (ttyIn && ttyOut) {
    const char* name = std::getenv("TERM");
    interactive = TerminalCanAddress(name, g_colors);
    g_linuxConsole = name != nullptr && std::strncmp(name, "linux", 5) == 0;
    if (interactive && g_colors < 8) mono = true;
  }
  g_utf8 = LocaleIsUtf8();
  InitMachine(mono ? Machine::VgaMono : Machine::VgaColor);
  ConsoleUseScreen(true);
  if (ttyIn) MakeRaw();
  if (ttyIn || interactive) InstallSuspendHandlers();
  StartKeyInput(ttyIn);
  SetEmergencyRestore(EmergencyRestore);
  AddShutdownHook(CloseTerminal);
  std::atexit(CloseTerminal);
  if (interactive) {
    StartInteractive();
  } else {
    g_mode.store(kBatch);
  }
}

bool TerminalAttached() { return g_mode.load() == kInteractive; }

void TerminalBell() {
  if (g_mode.load() != kInteractive) return;
  std::lock_guard<std::mutex> lock(g_renderMutex);
  WriteAll("\a", 1);
}

void TerminalRefresh() {
  if (g_mode.load() != kInteractive) return;
  std::lock_guard<std::mutex> lock(g_renderMutex);
  Render(false);
}

}  // namespace platform
