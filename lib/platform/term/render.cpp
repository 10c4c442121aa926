#include "platform/term/render.h"

#include <algorithm>

#include "platform/dos/cp437.h"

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

bool CursorShapeIsBlock(uint16_t shape) {
  int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
  return end - start >= 3;
}

bool CursorMoved(const RenderState& state, const Frame& frame) {
  return frame.cursorCol != state.cursorCol || frame.cursorRow != state.cursorRow ||
         frame.cursorShape != state.cursorShape;
}

bool NeedsFullPaint(const RenderState& state, const Frame& frame) {
  return frame.cols != state.cols || frame.rows != state.rows || frame.mono != state.mono ||
         frame.termCols != state.termCols || frame.termRows != state.termRows;
}

std::string RenderFrame(RenderState& state, const Frame& frame, const RenderStyle& style, bool full) {
  if (NeedsFullPaint(state, frame)) full = true;
  const int cols = frame.cols, rows = frame.rows;
  std::string out;
  if (full) {
    state.termCols = frame.termCols;
    state.termRows = frame.termRows;
    state.cols = cols;
    state.rows = rows;
    state.mono = frame.mono;
    state.shadow.assign(static_cast<std::size_t>(cols * rows), 0);
    out += "\x1b[0m\x1b[H\x1b[2J";
    state.sgr = -1;
    state.atRow = 0;
    state.atCol = 0;
    state.shownVisible = -1;
    state.shownBlock = -1;
  }
  int visCols = std::min(cols, state.termCols);
  int visRows = std::min(rows, state.termRows);
  bool clipped = visCols < cols || visRows < rows;
  std::string notice;
  if (clipped) {
    notice = " terminal " + std::to_string(state.termCols) + "x" + std::to_string(state.termRows) + ", needs " +
             std::to_string(cols) + "x" + std::to_string(rows) + " ";
  }
  const std::string* sgr = frame.mono ? style.sgr->mono : style.sgr->colour;
  for (int r = 0; r < visRows; ++r) {
    bool noticeRow = clipped && frame.notice && r == visRows - 1;
    for (int c = 0; c < visCols; ++c) {
      uint16_t cell;
      if (noticeRow) {
        cell = static_cast<std::size_t>(c) < notice.size()
                   ? static_cast<uint16_t>(static_cast<uint8_t>(notice[static_cast<std::size_t>(c)]) | 0x4F00)
                   : static_cast<uint16_t>(' ' | 0x0700);
      } else {
        cell = frame.cells[static_cast<std::size_t>(r * cols + c)];
      }
      uint16_t& seen = state.shadow[static_cast<std::size_t>(r * cols + c)];
      if (!full && seen == cell) continue;
      seen = cell;
      if (state.atRow != r || state.atCol != c) AppendCup(out, r, c);
      int attr = cell >> 8;
      if (attr != state.sgr) {
        out += sgr[attr];
        state.sgr = attr;
      }
      AppendGlyph(out, static_cast<uint8_t>(cell & 0xFF), style.utf8);
      state.atRow = r;
      state.atCol = c + 1;
      // Never rely on how a terminal handles the pending wrap.
      if (state.atCol >= state.termCols) state.atRow = -1;
    }
  }

  // Between frames the terminal is left in its plain attributes: a program
  // killed outright (nothing restores then) must not colour the shell's
  // next lines.
  if (state.sgr != -1) {
    if (sgr[state.sgr] != "\x1b[0m") out += "\x1b[0m";
    state.sgr = -1;
  }

  bool visible = !CursorShapeHidden(frame.cursorShape) && frame.cursorRow < visRows && frame.cursorCol < visCols;
  bool block = CursorShapeIsBlock(frame.cursorShape);
  if (static_cast<int>(visible) != state.shownVisible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    state.shownVisible = visible;
    if (visible) state.shownBlock = -1;
  }
  if (visible && static_cast<int>(block) != state.shownBlock) {
    out += block ? style.kind->blockCursor : style.kind->lineCursor;
    state.shownBlock = block;
  }
  state.cursorCol = frame.cursorCol;
  state.cursorRow = frame.cursorRow;
  state.cursorShape = frame.cursorShape;
  int toRow = std::min(frame.cursorRow, visRows - 1), toCol = std::min(frame.cursorCol, visCols - 1);
  if (!out.empty() || toRow != state.atRow || toCol != state.atCol) {
    AppendCup(out, toRow, toCol);
    state.atRow = toRow;
    state.atCol = toCol;
  }
  return out;
}

std::string OpeningBytes(int termRows) {
  std::string out = "\x1b[0m";
  AppendCup(out, termRows - 1, 0);
  out.append(static_cast<std::size_t>(termRows), '\n');
  out += "\x1b[H";
  return out;
}

std::string ClosingBytes(const RenderState& state, const TerminalKind& kind, bool belowPicture) {
  std::string out = "\x1b[0m";
  out += kind.cursorReset;
  out += "\x1b[?25h";
  int visRows = std::min(state.rows, state.termRows), visCols = std::min(state.cols, state.termCols);
  if (belowPicture || state.cursorRow >= visRows) {
    // Whatever comes next (a report, the shell's prompt) must not land on
    // the picture.
    AppendCup(out, visRows - 1, 0);
    out += "\r\n";
  } else {
    AppendCup(out, state.cursorRow, std::min(state.cursorCol, visCols - 1));
  }
  return out;
}

std::string SignalRestoreBytes(int termRows, const TerminalKind& kind, bool clipped) {
  std::string out = "\x1b[0m";
  out += kind.cursorReset;
  out += "\x1b[?25h";
  // The PC screen has 25 rows; a shorter terminal shows only its own.
  AppendCup(out, std::min(25, termRows) - 1, 0);
  if (clipped) out += "\x1b[2K";
  out += "\r\n";
  return out;
}

}  // namespace platform
