// The run frame shared by the four full-screen programs: start-up, title
// screen, parameters from the command line or the entry form, the batch
// decision, the record counters and the end of a run.
#pragma once
#include <cstdint>
#include <string_view>

#include "forms/form.h"
#include "forms/keys.h"
#include "frame/entry_help.h"
#include "screen/video.h"
#include "text/short_string.h"

namespace frame {

inline constexpr uint8_t MaxFields = 3;

// One row of a program's field table.
struct FieldSpec {
  std::string_view Param;
  uint8_t Row, Col, Width;
  uint8_t CheckKind;
  bool HasOnCheck;  // kivoLOAD's target: TargetCheckHook
  bool Required;
};

// What the frame knows of each program.
struct UtilitySpec {
  std::string_view Name;  // written at row 2, column 5
  uint8_t FieldCount;
  FieldSpec Fields[MaxFields];
  uint8_t CounterRow, CounterCol;
  uint8_t CounterCount;
};

const UtilitySpec& SpecOf(Utility utility);

// The program being run (set by UtilitySetup).
extern Utility Current;

// The entry form; the processing reads its file names and options here.
extern forms::FormField Form[MaxFields];
extern uint8_t FieldCount;
extern bool BatchMode;
// 1 at load (underline on a monochrome screen); ShowCounters makes it 0x1F
// on a colour screen.
extern uint16_t CounterAttr;

// kivoLOAD's check of its target table: set before RunUtility. It is the
// OnCheck of field 2 and is also asked about the TARGET-DBF value as it is
// taken from the command line; a refused value leaves the field empty.
extern forms::FieldProc TargetCheckHook;

// The title screen as built, colours unmapped.
const uint8_t* TitleScreen(Utility utility);

using ProcessProc = void (*)();
// Starts the screen layers, sets up, runs the processing, ends the run.
[[noreturn]] void RunUtility(Utility utility, ProcessProc process);
void UtilitySetup(Utility utility);
// The steps of UtilitySetup that draw and fill, for the set-up itself and
// for tests of the screen.
void DrawTitleScreen(Utility utility);
void FillForm(Utility utility);
void TakeParams(Utility utility);
// One run of the entry form from field `current` with the frame's help box
// and keys; returns the key that ended it, F10 (every required field filled)
// or F1 (the explanation asked for).
forms::KeyCode RunEntryForm(uint8_t& current);

// The counts on consecutive rows from (row, col). During a run (final false)
// the display changes only when the first count is a multiple of 10 (kivoPACK:
// a non-zero multiple of 100).
// The rule is tested here, inline, since the loops call this once per record
// and most records show nothing.
inline bool CountersDue(int32_t first, bool final) {
  if (final) return true;
  if (Current == Utility::Pack) return first != 0 && first % 100 == 0;
  return first % 10 == 0;
}
void ShowCountersNow(uint8_t row, uint8_t col, int32_t first, int32_t second);
void ShowCountersNow(uint8_t row, uint8_t col, int32_t first, int32_t second, int32_t third);
inline void ShowCounters(uint8_t row, uint8_t col, int32_t first, int32_t second, bool final) {
  if (CountersDue(first, final)) ShowCountersNow(row, col, first, second);
}
inline void ShowCounters(uint8_t row, uint8_t col, int32_t first, int32_t second, int32_t third, bool final) {
  if (CountersDue(first, final)) ShowCountersNow(row, col, first, second, third);
}

// A count as the counters show it: under the mask "ZZ,ZZZ,ZZ9".
text::ShortString<32> CounterText(int32_t count);
// The same into ten characters, for the counts of 0 to 99,999,999; false
// for the others, which only the general formatter lays out.
bool CounterChars(int32_t count, char out[10]);

// Field n's value (1-based) without the blanks that pad it to its width.
text::ShortString<80> FieldValue(uint8_t n);
// True when an option value means yes: first character "Y" or "T".
bool OptionSet(std::string_view value);

// The file name a table name opens: ".DBF" added when there is no dot.
text::Str TableFileName(std::string_view name);
// A table that cannot be opened: the message below the box, exit code 1.
[[noreturn]] void OpenFailed(std::string_view name, uint16_t code);
// A run refused before any file was touched: the message below the box,
// exit code 1.
[[noreturn]] void RunRefused(std::string_view message);

// Cursor below the box, bright white on black, an empty line, the rising
// tone, exit code 0.
[[noreturn]] void EndOfRun();

}  // namespace frame
