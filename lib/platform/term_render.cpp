/*
 * Turns a picture of PC character cells into the escape bytes that bring a terminal from what it
 * last showed to that picture. RenderFrame compares each visible cell with the shadow in
 * RenderState and emits the differences, or everything on a full paint. It updates the state while
 * it builds the bytes, so the caller has to send each result, in order, or shadow and terminal
 * drift apart.
 */
#include "platform/term_render.h"

#include <algorithm>

#include "platform/cp437.h"

namespace platform {
namespace {

void AppendCup(std::string& out, int row, int col) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(col + 1);
  out += 'H';
}

void AppendGlyph(std::string& out, uint8_t ch, bool utf8) {
  if (utf8) {
    AppendUtf8(out, ch);
  } else {
    out += Cp437ToAscii(ch);
  }
}

}  // namespace

// The start line is in bits 8 to 12 and the end line in bits 0 to 4: 0x0607 gives 7 - 6 = 1, a
// line, and 0x0007 gives 7 - 0 = 7, a block.
bool CursorShapeIsBlock(uint16_t shape) {
  int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
  return end - start >= 3;
}

bool CursorMoved(const RenderState& state, const Frame& frame) {
  return frame.cursorCol != state.cursorCol || frame.cursorRow != state.cursorRow ||
         frame.cursorShape != state.cursorShape;
}

// After a change in any of these the shadow no longer tells what the terminal shows, so comparing
// cells against it would skip some that need drawing.
bool NeedsFullPaint(const RenderState& state, const Frame& frame) {
  return frame.cols != state.cols || frame.rows != state.rows || frame.mono != state.mono ||
         frame.termCols != state.termCols || frame.termRows != state.termRows;
}

std::string RenderFrame(RenderState& v, const Frame& f, const RenderStyle& style, bool full) {
  if (NeedsFullPaint(v, f)) full = true;
  const int cols = f.cols, rows = f.rows;
  std::string out;
  if (full) {
    v.termCols = f.termCols;
    v.termRows = f.termRows;
    v.cols = cols;
    v.rows = rows;
    v.mono = f.mono;
    v.shadow.assign(static_cast<std::size_t>(cols * rows), 0);
    out += "\x1b[0m\x1b[H\x1b[2J";
    // No attribute is -1, so the first cell sends its colours; the home sequence above has already
    // put the cursor at 0,0.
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
  const std::string* sgr = f.mono ? style.sgr->mono : style.sgr->colour;
  for (int r = 0; r < visRows; ++r) {
    // The last visible row gives way to the notice. Its cells go through the shadow like the
    // others, so an unchanged notice is not sent again.
    bool noticeRow = clipped && r == visRows - 1;
    for (int c = 0; c < visCols; ++c) {
      uint16_t cell;
      if (noticeRow) {
        cell = static_cast<std::size_t>(c) < notice.size()
                   ? static_cast<uint16_t>(static_cast<uint8_t>(notice[static_cast<std::size_t>(c)]) | 0x4F00)
                   : static_cast<uint16_t>(' ' | 0x0700);
      } else {
        cell = f.cells[static_cast<std::size_t>(r * cols + c)];
      }
      uint16_t& seen = v.shadow[static_cast<std::size_t>(r * cols + c)];
      if (!full && seen == cell) continue;
      seen = cell;
      // A run of changed neighbours needs one move only, since each glyph leaves the cursor on the
      // next column.
      if (v.atRow != r || v.atCol != c) AppendCup(out, r, c);
      int attr = cell >> 8;
      if (attr != v.sgr) {
        out += sgr[attr];
        v.sgr = attr;
      }
      AppendGlyph(out, static_cast<uint8_t>(cell & 0xFF), style.utf8);
      v.atRow = r;
      v.atCol = c + 1;
      // Never rely on how a terminal handles the pending wrap.
      if (v.atCol >= v.termCols) v.atRow = -1;
    }
  }

  bool visible = !CursorShapeHidden(f.cursorShape) && f.cursorRow < visRows && f.cursorCol < visCols;
  bool block = CursorShapeIsBlock(f.cursorShape);
  if (static_cast<int>(visible) != v.shownVisible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    v.shownVisible = visible;
    // Forgetting the shape makes the next test send it again whenever the cursor reappears.
    if (visible) v.shownBlock = -1;
  }
  if (visible && static_cast<int>(block) != v.shownBlock) {
    out += block ? style.kind->blockCursor : style.kind->lineCursor;
    v.shownBlock = block;
  }
  v.cursorCol = f.cursorCol;
  v.cursorRow = f.cursorRow;
  v.cursorShape = f.cursorShape;
  int toRow = std::min(f.cursorRow, visRows - 1), toCol = std::min(f.cursorCol, visCols - 1);
  // With nothing drawn and the cursor already in place the result stays empty, and nothing is
  // sent.
  if (!out.empty() || toRow != v.atRow || toCol != v.atCol) {
    AppendCup(out, toRow, toCol);
    v.atRow = toRow;
    v.atCol = toCol;
  }
  return out;
}

// Line feeds from the bottom row scroll the old contents off the top, one per row, instead of
// erasing them.
std::string OpeningBytes(int termRows) {
  std::string out = "\x1b[0m";
  AppendCup(out, termRows - 1, 0);
  out.append(static_cast<std::size_t>(termRows), '\n');
  out += "\x1b[H";
  return out;
}

std::string ClosingBytes(const RenderState& state, const TerminalKind& kind) {
  std::string out = "\x1b[0m";
  out += kind.cursorReset;
  out += "\x1b[?25h";
  int visRows = std::min(state.rows, state.termRows), visCols = std::min(state.cols, state.termCols);
  AppendCup(out, std::min(state.cursorRow, visRows - 1), std::min(state.cursorCol, visCols - 1));
  return out;
}

// On 50 rows this goes to row 25 and then down to 26; on 20 rows the line feed at the bottom
// scrolls by one.
std::string SignalRestoreBytes(int termRows, const TerminalKind& kind) {
  std::string out = "\x1b[0m";
  out += kind.cursorReset;
  out += "\x1b[?25h";
  // The PC screen has 25 rows; a shorter terminal shows only its own.
  AppendCup(out, std::min(25, termRows) - 1, 0);
  out += "\r\n";
  return out;
}

}  // namespace platform
