// The PC's display: screen memory and the BIOS cursor shown on the host
// terminal while a full-screen program runs.
#pragma once

namespace platform {

// Starts the PC screen for a full-screen program: the machine profile, the
// terminal view of screen memory (or batch mode without a terminal), the
// keyboard, and the console over screen memory. The terminal is restored at
// every exit.
void StartScreen();
// True once StartScreen has run.
bool ScreenStarted();

}  // namespace platform
