#pragma once
// What the terminal shows, cell for cell, and the short byte sequences that turn it into the
// next frame: only cells that changed are written. A plain state machine; it writes nothing itself.

#include <string>

#include "platform/terminal/cell_picture.h"

namespace regiscan {

class CellPainter {
 public:
  // Forgets what the terminal shows: the next paint clears the screen and writes every cell.
  void invalidate();
  // Appends to `out` the bytes that make a terminal with autowrap off show `next` at its top-left
  // corner. The bottom-right cell is never written (only erased).
  void paint(const CellFrame& next, std::string& out);
  // Appends the bytes that put the terminal's cursor at (row, column) and show it, or hide it.
  void placeCursor(int row, int column, bool visible, std::string& out);
  // What the terminal shows after the bytes appended so far.
  const CellFrame& shown() const { return shown_; }

 private:
  std::string moveTo(int row, int column) const;
  std::string sgrFor(std::uint8_t colour, bool reverse) const;
  void setSgr(std::uint8_t colour, bool reverse, std::string& out);
  void goTo(int row, int column, std::string& out);
  void erase(int row, int first, int last);
  void writeUnit(int row, int column, const TermCell& lead, std::string& out);

  CellFrame shown_{};
  bool valid_ = false;
  int row_ = 0;  // the terminal's cursor; 0 when not known
  int column_ = 0;
  int colour_ = -1;  // the current graphic rendition; -1 when not known
  bool reverse_ = false;
  int cursorVisible_ = -1;
};

// Row `row` of a frame as a line of text for the terminal's normal screen: trailing blanks dropped,
// colours ignored, the column pinned after each character of uncertain width. No line end.
std::string lineOfText(const CellFrame& frame, int row);

}  // namespace regiscan
