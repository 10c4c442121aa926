// The host terminal a full-screen program is shown on, and the plain-text
// final screen when there is none. It knows nothing of the machine it shows:
// the layer above hands it the picture to draw (a ScreenSource) and reads
// the keys itself, through the key decoder.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/term/kind.h"
#include "platform/term/render.h"

namespace platform {

// The one hook between the terminal and the machine above it: where the
// picture comes from. The terminal reads it on its own thread as well (the
// refresher, as a PC's display hardware read screen memory on its own), so
// every entry must be safe to call from there.
struct ScreenSource {
  // The screen's size, adapter and cursor: all of a Frame that the machine
  // knows (neither its cells nor the terminal's size).
  void (*Head)(Frame& frame);
  // The first `count` cells, row after row (character low, attribute high).
  void (*Cells)(uint16_t* out, std::size_t count);
  // True when the picture changed since the last call.
  bool (*TakeChanged)();
  // `wake` (async-signal-safe) is to be called on the first change after
  // TakeChanged; null: no more calls.
  void (*NotifyChanges)(void (*wake)());
};

// What the terminal in front of the run can do, looked at before the machine
// is chosen: a monochrome machine for NO_COLOR or a terminal of fewer than 8
// colours.
struct TerminalPlan {
  bool KeysFromTerminal = false;  // standard input is a terminal (raw mode)
  bool Interactive = false;       // the picture is drawn (not batch mode)
  bool Mono = false;
  int Colors = 8;
  const TerminalKind* Kind = nullptr;
  bool Utf8 = false;
};
TerminalPlan PlanTerminal();

// Starts the terminal view of the picture (or batch mode, where nothing is
// drawn): raw mode, the suspend and resize handlers, the restore at every
// exit, the first frame and the refresher. `source` must outlive the run.
void StartTerminal(const TerminalPlan& plan, const ScreenSource& source);
// True when standard input and output are both a terminal that is drawn on.
bool TerminalAttached();
// Rings the terminal bell (only when a terminal is attached).
void TerminalBell();
// Brings the terminal up to date with the picture now.
void TerminalRefresh();

}  // namespace platform
