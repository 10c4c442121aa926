// The kinds of terminal that differ in how they are driven beyond plain
// ANSI: one row each, found from TERM.
#pragma once

namespace platform {

struct TerminalKind {
  // TERM names that start with this; the last row (empty) takes the rest.
  const char* TermPrefix;
  // The cursor shapes: the insert cursor, the overwrite cursor, and the
  // terminal's own shape given back at exit.
  const char* BlockCursor;
  const char* LineCursor;
  const char* CursorReset;
};

// The row for a TERM value (null or empty: the plain terminal).
const TerminalKind& TerminalKindFor(const char* term);

}  // namespace platform
