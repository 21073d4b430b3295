#pragma once
// What the terminal shows, cell for cell, and the short byte sequences that turn it into the
// next frame: only cells that changed are written. A plain state machine; it writes nothing itself.

#include <string>

#include "platform/terminal/cell_picture.h"
#include "platform/terminal/terminal_type.h"

namespace regiscan::terminal {

class CellPainter {
 public:
  // Forgets what the terminal shows: the next paint clears the screen (or, when the painter does
  // not own the screen, the cells of its rows) and writes every cell.
  void invalidate();
  // Where frames go from now on: frame rows firstRow to lastRow on terminal rows firstRow +
  // rowOffset on, frame column c on terminal column c + columnOffset. A painter that does not own
  // the screen never clears it whole, so that what others drew beside its rows stays.
  void setArea(int firstRow, int lastRow, int rowOffset, int columnOffset, bool ownsScreen);
  // What the terminal can do (colours, erasing in the background colour, hiding the cursor), and
  // the bytes that blank its screen (see blankScreen), from now on.
  void setAbilities(const TerminalAbilities& abilities, const std::string& blank);
  // Forgets where the terminal's cursor is, after bytes written by others moved it.
  void cursorMoved() { row_ = column_ = 0; }
  // Appends to `out` the bytes that make a terminal with autowrap off show the area's rows of
  // `next`. The bottom-right cell of the area is never written (only erased).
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

  TerminalAbilities abilities_;
  std::string blank_ = "\x1b[0;97;40m\x1b[2J";
  CellFrame shown_{};
  bool valid_ = false;
  int firstRow_ = 1;
  int lastRow_ = kTextRows;
  int rowOffset_ = 0;
  int columnOffset_ = 0;
  bool ownsScreen_ = true;
  int row_ = 0;  // the terminal's cursor; 0 when not known
  int column_ = 0;
  int colour_ = -1;  // the current graphic rendition; -1 when not known
  bool reverse_ = false;
  int cursorVisible_ = -1;
};

// The bytes that blank a terminal of `columns` x `rows` cells to the show's background, the
// current rendition left white on black (or plain, without colours): erased where erasing fills
// with the background colour, else written as spaces, every cell (autowrap is off).
std::string blankScreen(const TerminalAbilities& abilities, int columns, int rows);

// Row `row` of a frame as a line of text for the terminal's normal screen, frame column c on
// terminal column c + `columnOffset`: trailing blanks dropped, colours ignored, a blank written
// after each two-column character of uncertain width (so that no terminal clips it) and the column
// pinned after each character of uncertain width. No line end; the offset's blanks are not written.
std::string lineOfText(const CellFrame& frame, int row, int columnOffset = 0);

}  // namespace regiscan::terminal
