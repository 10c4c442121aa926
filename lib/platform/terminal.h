// The terminal that shows screen memory while a full-screen program runs,
// and the plain-text final screen when there is no terminal.
#pragma once

namespace platform {

// Starts the PC screen for a full-screen program: the machine profile, the
// terminal view (or batch mode without a terminal), the keyboard, and the
// console over screen memory. The terminal is restored at every exit.
void StartScreen();
// True once StartScreen has run.
bool ScreenStarted();
// True when standard input and output are both a terminal that is drawn on.
bool TerminalAttached();
// Rings the terminal bell (only when a terminal is attached).
void TerminalBell();
// Brings the terminal up to date with screen memory now.
void TerminalRefresh();

}  // namespace platform
