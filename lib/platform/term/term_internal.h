// What the pieces of the terminal tell each other: the tty modes, terminfo,
// the signals, the view over screen memory and its refresher, and the start
// and close of the terminal (terminal.cpp) that puts them together.
#pragma once
#include <string>
#include <string_view>

#include "platform/term/kind.h"
#include "platform/term/terminal.h"

namespace platform {

// --- tty modes and the restore for every way out (modes.cpp) ---

// Raw mode on standard input, the modes found first kept for the way out.
void EnterRawMode();
// Async-signal-safe: raw mode again after a stop and continue.
void ReapplyRawMode();
// Async-signal-safe: the restore bytes (while the picture is drawn), then
// the modes found at the start. Raw mode is still owned: ReapplyRawMode
// brings it back.
void RestoreTerminalNow();
// The same, for a signal the program dies of.
void EmergencyRestore();
// At an ordinary end: the saved modes, once output has drained.
void LeaveRawMode();
// What RestoreTerminalNow writes first; empty while nothing is drawn. Set
// by one thread at a time (the view's lock, or before and after the
// refresher runs).
void SetRestoreBytes(std::string_view bytes);

// --- terminfo (info.cpp) ---

struct TerminfoAnswer {
  bool CanAddress = false;
  int Colors = 8;
};
// Whether TERM can address the cursor and how many colours it has. A TERM
// terminfo does not know still gets plain ANSI with 8 colours.
TerminfoAnswer AskTerminfo(const char* term);
// The built-in profile for a terminal terminfo gives no cursor addressing
// for: plain ANSI with 8 colours.
inline TerminfoAnswer AnsiProfile() { return {.CanAddress = true, .Colors = 8}; }

// --- suspend, resume and resize (signals.cpp) ---

// Ctrl-Z restores the terminal and stops; continuing puts raw mode back and
// asks for a repaint. Left alone where the stop signal is ignored.
void InstallSuspendHandlers();
// A resize asks for the terminal size to be read again and a repaint.
void InstallResizeHandler();
// Back to the default actions at the end (resize too when it was caught).
void RemoveTerminalHandlers(bool resize);
bool TakeResized();
bool TakeRepaint();

// --- the view: the picture through the renderer to the terminal
// (view.cpp). The View functions take the view's lock. ---

// Writes all of it to standard output (the terminal, or the batch mode's
// plain text).
void WriteOut(std::string_view bytes);
// Makes the colour tables and reads the terminal size; gives the rows.
// The frames are taken from `source`.
int PrepareView(int colors, const TerminalKind& kind, bool utf8, const ScreenSource& source);
// Sends what changed (all of it when full).
void ViewRender(bool full);
// The same, with every cell compared whatever the change flag says; true
// also when the flag was set, so that another look is due.
bool ViewCompareAndRender();
// Writes bytes that are no frame (the bell) between frames.
void ViewWrite(std::string_view bytes);
// The last frame and the closing bytes; belowPicture: a report follows,
// on a fresh line below the picture.
void CloseView(bool belowPicture);

// --- the refresher thread (refresher.cpp) ---

// It wakes at the source's changes.
void StartRefresher(const ScreenSource& source);
void StopRefresher();
// Async-signal-safe: something waits to be shown (a resize, a resume).
void WakeRefresher();

}  // namespace platform
