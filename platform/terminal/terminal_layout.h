#pragma once
// Where the machine's picture goes in a terminal of a given size: centred, the text rows shown,
// and for images the graphics lines drawn as an image and the row left to character cells.

#include "platform/common/graphics_mode.h"

namespace regiscan::terminal {

struct TerminalLayout {
  bool fits = false;     // the terminal can show the show
  int shownRows = 0;     // machine rows shown: 25, or 24 with row 25 left out
  int originRow = 1;     // terminal row of the picture's top (the image's, or machine row 1's)
  int originColumn = 1;  // terminal column of the picture's left edge
  // Images only: graphics lines 0 to imageLines - 1 drawn as one image at the origin, covering
  // imageRows x imageColumns terminal cells; the machine rows after them, if any, in cells below.
  int imageLines = 0;
  int imageRows = 0;
  int imageColumns = 0;
  // Kitty only: the image of all 400 lines scaled by the terminal over imageRows x imageColumns
  // cells, the largest that fit at the picture's aspect, where the text area is too small to
  // hold it one to one.
  bool scaled = false;
  // The first machine row drawn in cells under the image (0 for none): a sixel image that reaches
  // the terminal's last row makes the terminal scroll, so it never does.
  int cellsFrom = 0;
  // Why it does not fit: fewer than 80 x 24 character cells, or, for images, too few pixels.
  bool charactersShort = false;
  // Images only: the pixels the terminal tells (0 x 0 when it tells none, or none that make sense),
  // as whole cells, and the pixels the picture needs (640 x 400, or 640 x 384 in 24 rows).
  bool pixelsKnown = false;
  int width = 0, height = 0;
  int neededWidth = 0, neededHeight = 0;
};

// Whether cells of `cellWidth` x `cellHeight` pixels are ones a terminal could have: a terminal
// that answers 0 x 0, a negative or an enormous size has told nothing.
bool plausibleCell(int cellWidth, int cellHeight);

// The layout for a terminal of `columns` x `rows` cells and, where it tells them (else 0),
// `width` x `height` pixels (else 0, and sizes that make no plausible cell count as untold). A
// terminal of 24 rows shows rows 1 to 24; any larger one all 25. Untold pixels are taken as cells
// of the machine's 8 x 16. A kitty image that does not fit one to one in told pixels is scaled.
TerminalLayout layoutTerminal(Graphics graphics, int columns, int rows, int width, int height);

// The machine row shown on terminal row `shownRow` of the picture (1 to layout.shownRows): itself,
// except that with 24 rows shown the last one shows row 25 when `row25Blank` is false.
int machineRowShown(const TerminalLayout& layout, int shownRow, bool row25Blank);

}  // namespace regiscan::terminal
