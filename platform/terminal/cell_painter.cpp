#include "platform/terminal/cell_painter.h"

#include <algorithm>
#include <array>

namespace regiscan::terminal {

namespace {

// The SGR foreground code of each machine colour: 0 to 7 at full intensity (the bright set), 8 to
// 15 the dim set, in the terminal's order black, red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<int, 16> kForegroundSgr = {30, 94, 91, 95, 92, 96, 93, 97,
                                                90, 34, 31, 35, 32, 36, 33, 37};

// Blank runs at least this long are erased rather than written as spaces.
constexpr int kEraseAtLeast = 9;
// Blank runs to the end of the row at least this long are erased to the end of the line.
constexpr int kEraseToEndAtLeast = 4;

std::string csi(int n, char final) { return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final; }

// A cell whose content on the terminal is not known: it equals no cell of any frame.
TermCell unknownCell() {
  TermCell cell;
  cell.known = false;
  return cell;
}

const std::string& shortest(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

}  // namespace

std::string blankScreen(const TerminalAbilities& abilities, int columns, int rows) {
  if (!abilities.colours) return "\x1b[0m\x1b[2J";
  std::string out = "\x1b[0;97;40m";
  if (abilities.eraseInBackground) return out + "\x1b[2J";
  const std::string line(static_cast<std::size_t>(std::max(columns, 0)), ' ');
  for (int row = 1; row <= rows; ++row) out += "\x1b[" + std::to_string(row) + "H" + line;
  return out;
}

void CellPainter::setAbilities(const TerminalAbilities& abilities, const std::string& blank) {
  abilities_ = abilities;
  blank_ = blank;
  invalidate();
}

void CellPainter::invalidate() {
  valid_ = false;
  cursorVisible_ = -1;
}

void CellPainter::setArea(int firstRow, int lastRow, int rowOffset, int columnOffset, bool ownsScreen) {
  firstRow_ = std::clamp(firstRow, 1, kTextRows);
  lastRow_ = std::clamp(lastRow, firstRow_, kTextRows);
  rowOffset_ = rowOffset;
  columnOffset_ = columnOffset;
  ownsScreen_ = ownsScreen;
  invalidate();
}

std::string CellPainter::sgrFor(std::uint8_t colour, bool reverse) const {
  std::string params;
  auto add = [&params](int code) {
    if (!params.empty()) params += ';';
    params += std::to_string(code);
  };
  if (colour_ != colour && abilities_.colours) add(kForegroundSgr[colour & 0x0F]);
  if (colour_ < 0 || reverse_ != reverse) add(reverse ? 7 : 27);
  return params.empty() ? std::string() : "\x1b[" + params + "m";
}

void CellPainter::setSgr(std::uint8_t colour, bool reverse, std::string& out) {
  out += sgrFor(colour, reverse);
  colour_ = colour;
  reverse_ = reverse;
}

// The shortest bytes that take the cursor from where it is to (row, column).
std::string CellPainter::moveTo(int row, int column) const {
  // Absolute positions are the terminal's; relative moves are the same in both.
  const int termRow = row + rowOffset_;
  const int termColumn = column + columnOffset_;
  std::string best = "\x1b[" + (termRow == 1 && termColumn == 1 ? std::string() : std::to_string(termRow)) +
                     (termColumn == 1 ? std::string() : ";" + std::to_string(termColumn)) + "H";
  if (row_ == 0 || column_ == 0) return best;
  if (row_ == row && column_ == column) return {};
  if (row_ == row) {
    best = shortest(best, csi(termColumn, 'G'));
    if (termColumn == 1) best = shortest(best, "\r");
    if (column > column_) {
      best = shortest(best, csi(column - column_, 'C'));
      // Writing the unchanged cells again can be shorter than any move.
      std::string again;
      bool fits = true;
      for (int c = column_; c < column && fits; ++c) {
        const TermCell& cell = frameCell(shown_, row, c);
        if (!cell.known || cell.widthUncertain || cell.kind != CellKind::single || cell.colour != colour_ ||
            cell.reverse != reverse_) {
          fits = false;
        } else {
          again += cell.text();
        }
        if (again.size() >= best.size()) fits = false;
      }
      if (fits) best = again;
    } else {
      best = shortest(best, column_ - column == 1 ? std::string("\b") : csi(column_ - column, 'D'));
    }
  } else if (column_ == column) {
    best = shortest(best, csi(termRow, 'd'));
    best = shortest(best, row > row_ ? csi(row - row_, 'B') : csi(row_ - row, 'A'));
  } else if (termColumn == 1 && row == row_ + 1) {
    best = shortest(best, "\r\n");
  }
  return best;
}

void CellPainter::goTo(int row, int column, std::string& out) {
  out += moveTo(row, column);
  row_ = row;
  column_ = column;
}

// Marks cells first..last of a row blank, and the far half of any two-column character they cut
// as unknown: terminals differ in what they leave there.
void CellPainter::erase(int row, int first, int last) {
  if (frameCell(shown_, row, first).kind == CellKind::trail && first > 1) {
    frameCell(shown_, row, first - 1) = unknownCell();
  }
  if (frameCell(shown_, row, last).kind == CellKind::lead && last < kTextColumns) {
    frameCell(shown_, row, last + 1) = unknownCell();
  }
  for (int c = first; c <= last; ++c) frameCell(shown_, row, c) = TermCell{};
}

void CellPainter::writeUnit(int row, int column, const TermCell& lead, std::string& out) {
  int width = lead.kind == CellKind::lead ? 2 : 1;
  goTo(row, column, out);
  // Each cell is drawn as the frame says, in its own rendition: a block element reversed and its
  // complement drawn plainly cover the same pixels in theory, but fonts draw them differently, and
  // a bar must look the same in every row.
  setSgr(lead.colour, lead.reverse, out);
  // A terminal that gives the character one column blanks the second with the space after it,
  // and, as the space comes in the same run, draws the whole glyph over it rather than clipping it
  // to one cell (xterm). One that gives it two columns puts the space in the cell after: that
  // cell is written again. In the last two columns the space could land on the glyph itself:
  // there both cells are blanked first.
  bool spaceAfter = lead.widthUncertain && width == 2 && column + 2 <= kTextColumns;
  if (lead.widthUncertain && width == 2 && !spaceAfter) {
    out += "  ";
    column_ = 0;
    goTo(row, column, out);
  }
  out += lead.text();
  if (spaceAfter) out += ' ';
  erase(row, column, column + width - 1);
  frameCell(shown_, row, column) = lead;
  if (width == 2) frameCell(shown_, row, column + 1) = trailOf(lead);
  if (spaceAfter) {
    erase(row, column + 2, column + 2);
    frameCell(shown_, row, column + 2) = unknownCell();
  }
  column_ += width;
  // After a character of uncertain width, or in the last column, where the cursor stops is not known.
  if (lead.widthUncertain || column_ > kTextColumns) column_ = 0;
}

void CellPainter::paint(const CellFrame& next, std::string& out) {
  CellFrame want = next;
  TermCell& corner = frameCell(want, lastRow_, kTextColumns);
  if (corner.kind == CellKind::trail) frameCell(want, lastRow_, kTextColumns - 1) = TermCell{};
  corner = TermCell{};

  if (!valid_) {
    // Black around and behind the picture.
    out += abilities_.colours ? "\x1b[0;97;40m" : "\x1b[0m";
    if (ownsScreen_) {
      out += blank_;
      shown_.fill(TermCell{});
    } else {
      shown_.fill(unknownCell());
    }
    colour_ = kWhite;
    reverse_ = false;
    row_ = column_ = 0;
    valid_ = true;
  }

  for (int row = firstRow_; row <= lastRow_; ++row) {
    for (int c = 1; c <= kTextColumns;) {
      const TermCell& target = frameCell(want, row, c);
      if (frameCell(shown_, row, c) == target) {
        ++c;
        continue;
      }
      if (target.kind == CellKind::trail) {
        // The character's lead cell is equal but its trail is not: write the whole character again.
        writeUnit(row, c - 1, frameCell(want, row, c - 1), out);
        ++c;
        continue;
      }
      if (!target.blank()) {
        writeUnit(row, c, target, out);
        c += target.kind == CellKind::lead ? 2 : 1;
        continue;
      }
      int end = c;
      while (end < kTextColumns && frameCell(want, row, end + 1).blank()) ++end;
      int lastChanged = c;
      for (int k = c; k <= end; ++k) {
        if (!(frameCell(shown_, row, k) == frameCell(want, row, k))) lastChanged = k;
      }
      int span = lastChanged - c + 1;
      bool toEnd = end == kTextColumns && (span >= kEraseToEndAtLeast || lastChanged == kTextColumns);
      // Erased cells take the terminal's default colour where erasing does not fill with the
      // background colour: there blanks are written.
      bool eraseBlack = abilities_.eraseInBackground || !abilities_.colours;
      if (eraseBlack && (toEnd || span >= kEraseAtLeast)) {
        goTo(row, c, out);
        setSgr(colour_ < 0 ? kWhite : static_cast<std::uint8_t>(colour_), false, out);
        out += toEnd ? std::string("\x1b[K") : "\x1b[" + std::to_string(span) + "X";
        int last = toEnd ? kTextColumns : lastChanged;
        erase(row, c, last);
        c = last + 1;
        continue;
      }
      writeUnit(row, c, target, out);
      ++c;
    }
  }
}

void CellPainter::placeCursor(int row, int column, bool visible, std::string& out) {
  if (visible) {
    goTo(row, column, out);
    if (cursorVisible_ != 1) out += abilities_.showCursor;
  } else if (cursorVisible_ != 0) {
    out += abilities_.hideCursor;
  }
  cursorVisible_ = visible ? 1 : 0;
}

std::string lineOfText(const CellFrame& frame, int row, int columnOffset) {
  int last = kTextColumns;
  while (last >= 1 && frameCell(frame, row, last).blank()) --last;
  std::string line;
  for (int c = 1; c <= last; ++c) {
    const TermCell& cell = frameCell(frame, row, c);
    if (cell.kind == CellKind::trail) continue;
    line += cell.blank() || !cell.known ? std::string_view(" ") : cell.text();
    int next = c + (cell.kind == CellKind::lead ? 2 : 1);
    // The space after a two-column character of uncertain width keeps it whole (see writeUnit).
    if (cell.widthUncertain && cell.kind == CellKind::lead && next <= kTextColumns) line += ' ';
    if (cell.widthUncertain && next <= last) line += "\x1b[" + std::to_string(next + columnOffset) + "G";
  }
  return line;
}

}  // namespace regiscan::terminal
