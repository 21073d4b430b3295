#include "platform/terminal/cell_painter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/terminal/bar_code_screen.h"
#include "tests/support/tmux_session.h"
#include "tests/support/tools.h"
#include "tests/support/wait.h"

namespace regiscan::terminal {
namespace {

using testing::TmuxSession;
namespace fs = std::filesystem;

TermCell glyphCell(std::string_view utf8, bool reverse = false, std::uint8_t colour = kWhite,
                   CellKind kind = CellKind::single, bool uncertain = false) {
  TermCell c;
  c.bytes = {};
  for (std::size_t i = 0; i < utf8.size(); ++i) c.bytes[i] = utf8[i];
  c.length = static_cast<std::uint8_t>(utf8.size());
  c.reverse = reverse;
  c.colour = colour;
  c.kind = kind;
  c.widthUncertain = uncertain;
  return c;
}

// Puts a character of `width` columns at (row, column), blanking whatever it cuts in half.
void put(CellFrame& f, int row, int column, const TermCell& lead, int width) {
  if (column + width - 1 > kTextColumns) return;
  if (frameCell(f, row, column).kind == CellKind::trail) frameCell(f, row, column - 1) = TermCell{};
  int last = column + width - 1;
  if (frameCell(f, row, last).kind == CellKind::lead && last < kTextColumns)
    frameCell(f, row, last + 1) = TermCell{};
  frameCell(f, row, column) = lead;
  if (width == 2) frameCell(f, row, column + 1) = trailOf(lead);
}

// The characters the random frames are made of: block elements, one-column text, sure and
// uncertain two-column text.
struct Piece {
  std::string_view utf8;
  int width;
  bool uncertain;
};
constexpr std::array<Piece, 12> kPieces = {{
    {"\u2588", 1, false},
    {"\u258D", 1, false},
    {"\u2590", 1, false},
    {"\u2583", 1, false},
    {"\u259A", 1, false},
    {"A", 1, false},
    {"\u00A5", 1, false},
    {"\uFF71", 1, false},
    {"\u203E", 1, true},
    {"\u3042", 2, false},
    {"\u6F22", 2, false},
    {"\u2606", 2, true},
}};

// A frame changed from `f` by a handful of random runs of pieces and of blanks.
CellFrame edited(CellFrame f, std::mt19937& rng) {
  int edits = 1 + static_cast<int>(rng() % 12);
  for (int e = 0; e < edits; ++e) {
    int row = 1 + static_cast<int>(rng() % kTextRows);
    int column = 1 + static_cast<int>(rng() % kTextColumns);
    int length = 1 + static_cast<int>(rng() % 30);
    bool blanks = rng() % 4 == 0;
    const Piece& piece = kPieces[rng() % kPieces.size()];
    bool reverse = piece.width == 1 && rng() % 3 == 0;
    std::uint8_t colour = rng() % 4 == 0 ? 2 : kWhite;
    for (int k = 0; k < length && column <= kTextColumns; ++k) {
      if (blanks) {
        put(f, row, column, TermCell{}, 1);
        ++column;
      } else {
        put(f, row, column,
            glyphCell(piece.utf8, reverse, colour, piece.width == 2 ? CellKind::lead : CellKind::single,
                      piece.uncertain),
            piece.width);
        column += piece.width;
      }
    }
  }
  return f;
}

bool isBlockElement(std::string_view text) { return text == " " || blockPixels(text) != CellPixels{}; }

// One cell as the test compares it. A block element (or blank) is compared by the pixels it lights
// (a reversed one lights the others), with its colour unless it lights none; any other character
// by itself, whether it is reversed and its foreground as an SGR code (white 97, red 91).
std::string token(std::string_view text, bool reverse, int sgr) {
  if (isBlockElement(text)) {
    CellPixels p = blockPixels(text);
    if (reverse) p = {~p.upper, ~p.lower};
    if (p == CellPixels{}) return "blank|";
    char hex[40];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(p.upper),
                  static_cast<unsigned long long>(p.lower));
    return std::to_string(sgr) + ":" + hex + "|";
  }
  return (reverse ? "R" : "-") + std::to_string(sgr) + ":" + std::string(text) + "|";
}

void trimTrailingBlanks(std::vector<std::string>& tokens) {
  while (!tokens.empty() && tokens.back() == token(" ", false, 0)) tokens.pop_back();
}

std::string joined(const std::vector<std::string>& tokens) {
  std::string s;
  for (const auto& t : tokens) s += t;
  return s;
}

// What a terminal shows of a frame, as tokens: a character of uncertain width drawn one column wide
// is followed by the blank the painter writes after it. The bottom-right cell stays blank.
std::string expectedRow(const CellFrame& f, int row) {
  std::vector<std::string> tokens;
  for (int c = 1; c <= kTextColumns; ++c) {
    const TermCell& cell = frameCell(f, row, c);
    if (row == kTextRows && (c == kTextColumns || (c == kTextColumns - 1 && cell.kind == CellKind::lead))) {
      tokens.push_back(token(" ", false, 0));
      continue;
    }
    if (cell.kind == CellKind::trail) continue;
    int sgr = cell.colour == 2 ? 91 : 97;
    tokens.push_back(token(cell.text(), cell.reverse, sgr));
    if (cell.kind == CellKind::lead && cell.widthUncertain) tokens.push_back(token(" ", cell.reverse, sgr));
  }
  trimTrailingBlanks(tokens);
  return joined(tokens);
}

// The rendition in force while `capture-pane -e` is read: it carries over from row to row.
struct Rendition {
  bool reverse = false;
  int fg = 39;
};

// One character of a row of `capture-pane -e` and the rendition it is drawn in.
struct CapturedCell {
  std::string text;
  bool reverse = false;
  int fg = 39;
};

// The characters of one row of `capture-pane -e`, in the order they are written.
std::vector<CapturedCell> capturedCells(const std::string& line, Rendition& rendition) {
  std::vector<CapturedCell> cells;
  bool& reverse = rendition.reverse;
  int& fg = rendition.fg;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') {
        std::string params = line.substr(i + 2, end - i - 2);
        if (params.empty()) params = "0";
        std::size_t start = 0;
        while (start <= params.size()) {
          std::size_t semi = params.find(';', start);
          int p = std::stoi(params.substr(start, semi - start));
          if (p == 0) {
            reverse = false;
            fg = 39;
          } else if (p == 7) {
            reverse = true;
          } else if (p == 27) {
            reverse = false;
          } else if ((p >= 30 && p <= 39) || (p >= 90 && p <= 97)) {
            fg = p;
          }
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
      }
      i = end + 1;
      continue;
    }
    auto b = static_cast<unsigned char>(line[i]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    cells.push_back({line.substr(i, n), reverse, fg});
    i += n;
  }
  return cells;
}

// The same tokens read from one row of `capture-pane -e`; `literal` keeps every character as it is
// written, with whether it is reversed, instead of the pixels a block element lights.
std::string capturedRow(const std::string& line, Rendition& rendition, bool literal = false) {
  std::vector<std::string> tokens;
  for (const CapturedCell& cell : capturedCells(line, rendition)) {
    tokens.push_back(literal ? (cell.reverse ? "R" : "-") + cell.text + "|"
                             : token(cell.text, cell.reverse, cell.fg));
  }
  while (literal && !tokens.empty() && tokens.back() == "- |") tokens.pop_back();
  trimTrailingBlanks(tokens);
  return joined(tokens);
}

class PainterInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    REGISCAN_NEED_TOOL("tmux");
    dir_ = fs::temp_directory_path() / ("regiscan-painter-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fifo_ = (dir_ / "bytes").string();
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    tmux_.start(kTextColumns, kTextRows, "stty -echo -onlcr; exec cat " + testing::shellQuoted(fifo_));
    fd_ = ::open(fifo_.c_str(), O_WRONLY);
    ASSERT_GE(fd_, 0);
    send("\x1b[?7l");  // the painter expects autowrap off, as the terminal platform sets it
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    fs::remove_all(dir_);
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // Paints `frame` and waits until the terminal shows it; false (with the difference) if it never does.
  ::testing::AssertionResult paintAndCompare(CellPainter& painter, const CellFrame& frame,
                                             std::size_t& bytes) {
    std::string out;
    painter.paint(frame, out);
    bytes = out.size();
    send(out);
    std::vector<std::string> rows;
    auto matches = [&] {
      rows = tmux_.capture(true);
      if (rows.size() != static_cast<std::size_t>(kTextRows)) return false;
      Rendition rendition;
      for (int r = 1; r <= kTextRows; ++r) {
        if (capturedRow(rows[static_cast<std::size_t>(r - 1)], rendition) != expectedRow(frame, r))
          return false;
      }
      return true;
    };
    if (testing::waitFor(matches, std::chrono::milliseconds(3000))) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    Rendition rendition;
    for (int r = 1; r <= kTextRows && r <= static_cast<int>(rows.size()); ++r) {
      std::string got = capturedRow(rows[static_cast<std::size_t>(r - 1)], rendition);
      if (got != expectedRow(frame, r)) {
        failure << "row " << r << "\n  want " << expectedRow(frame, r) << "\n  got  " << got << "\n";
      }
    }
    return failure;
  }

  TmuxSession tmux_;
  fs::path dir_;
  std::string fifo_;
  int fd_ = -1;
};

TEST_F(PainterInTmux, SuccessiveRandomFramesAppearExactly) {
  std::mt19937 rng(20240611);
  CellPainter painter;
  CellFrame frame{};
  std::size_t bytes = 0;
  for (int step = 0; step < 40; ++step) {
    frame = edited(frame, rng);
    ASSERT_TRUE(paintAndCompare(painter, frame, bytes)) << "after step " << step;
  }
}

// Where erasing does not fill with the background colour (no bce), the same frames appear, and
// after the first blanking every blank is written: no ED, EL or ECH.
TEST_F(PainterInTmux, WithoutBceRandomFramesAppearExactlyWithoutErasing) {
  std::mt19937 rng(20240611);
  TerminalAbilities abilities;
  abilities.eraseInBackground = false;
  CellPainter painter;
  painter.setAbilities(abilities, blankScreen(abilities, kTextColumns, kTextRows));
  CellFrame frame{};
  std::size_t bytes = 0;
  ASSERT_TRUE(paintAndCompare(painter, frame, bytes));
  for (int step = 0; step < 40; ++step) {
    frame = edited(frame, rng);
    std::string out;
    CellPainter probe = painter;
    probe.paint(frame, out);
    EXPECT_EQ(out.find("\x1b[K"), std::string::npos) << "step " << step;
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "step " << step;
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
      std::size_t end = out.find_first_not_of("0123456789;", at + 2);
      EXPECT_FALSE(end != std::string::npos && out[end] == 'X') << "ECH at step " << step;
    }
    ASSERT_TRUE(paintAndCompare(painter, frame, bytes)) << "after step " << step;
  }
}

TEST_F(PainterInTmux, WideAndNarrowCharactersReplaceEachOther) {
  // Each frame cuts the two-column characters of the one before in another place.
  std::vector<CellFrame> frames(5);
  TermCell a = glyphCell("\u3042", false, kWhite, CellKind::lead);
  TermCell star = glyphCell("\u2606", false, kWhite, CellKind::lead, true);
  for (int c = 1; c + 1 <= kTextColumns; c += 2) put(frames[0], 3, c, a, 2);
  for (int c = 2; c + 1 <= kTextColumns; c += 2) put(frames[1], 3, c, a, 2);
  for (int c = 1; c <= kTextColumns; c += 3) put(frames[2], 3, c, glyphCell("x"), 1);
  for (int c = 1; c + 1 <= kTextColumns; c += 2) put(frames[3], 3, c, star, 2);
  frames[4] = frames[0];
  put(frames[4], kTextRows, kTextColumns - 1, a, 2);  // only the bottom-right cell's neighbour can show
  put(frames[4], kTextRows, kTextColumns - 3, glyphCell("\u2588", true), 1);
  CellPainter painter;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(paintAndCompare(painter, frames[i], bytes)) << "frame " << i;
  }
}

TEST_F(PainterInTmux, EveryRowOfABarIsWrittenAsTheSameCharacters) {
  // The codes one after another, each where the one before was not, as the show draws them: the
  // terminal shows each frame exactly and every full row of the bars with the same characters in
  // the same rendition (a reversed block and its plain complement look different in real fonts).
  const std::vector<std::string> codes = testing::catalogueCodes();
  CellPainter painter;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    int column = 1 + static_cast<int>(i * 7 % 39);
    int row = 2 + static_cast<int>(i * 5 % 14);
    SCOPED_TRACE(codes[i] + " at column " + std::to_string(column) + ", row " + std::to_string(row));
    Screen screen = testing::screenWithCode(codes[i], column, row);
    CellFrame frame;
    pictureOfScreen(screen, Charset::utf8, Blocks::all, frame);
    ASSERT_TRUE(paintAndCompare(painter, frame, bytes));
    std::vector<std::string> rows = tmux_.capture(true);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kTextRows));
    Rendition rendition;
    std::vector<std::string> literal;
    for (const std::string& line : rows) literal.push_back(capturedRow(line, rendition, true));
    const int top = testing::codeTopRow(row);
    for (int r = top + 1; r < top + 5; ++r) {
      EXPECT_EQ(literal[static_cast<std::size_t>(r - 1)], literal[static_cast<std::size_t>(top - 1)])
          << "row " << r;
    }
  }
}

// The terminal's rows as `capture-pane -e` gives them, drawn one pixel per eighth of a cell: lit
// where a block element (or a reversed blank) shows its cell's foreground. Row by row from the top.
std::vector<std::vector<bool>> eighthsOf(const std::vector<std::string>& rows) {
  std::vector<std::vector<bool>> lit(rows.size() * 8, std::vector<bool>(kTextColumns * 8, false));
  Rendition rendition;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t column = 0;
    for (const CapturedCell& cell : capturedCells(rows[r], rendition)) {
      CellPixels p = blockPixels(cell.text);
      if (cell.reverse) p = {~p.upper, ~p.lower};
      for (int y = 0; y < 8 && column < kTextColumns; ++y) {
        for (int x = 0; x < 8; ++x) lit[r * 8 + y][column * 8 + x] = p.lit(x, 2 * y);
      }
      ++column;
    }
  }
  return lit;
}

TEST_F(PainterInTmux, EveryCodeReachesTheTerminalWithFilledCellsAndStraightEnds) {
  // What the terminal shows, not what the painter meant: a cell the bars light in full arrives as a
  // reversed blank (never a block glyph, which fonts draw short of the cell's edges), and every
  // pixel column of the bars starts and ends on the same row, so the code's edges are straight.
  CellPainter painter;
  std::size_t bytes = 0;
  constexpr int kColumn = 20;
  constexpr int kRow = 4;
  int full = 0;
  for (const std::string& code : testing::catalogueCodes()) {
    SCOPED_TRACE(code);
    Screen screen = testing::screenWithCode(code, kColumn, kRow);
    CellFrame frame;
    pictureOfScreen(screen, Charset::utf8, Blocks::all, frame);
    ASSERT_TRUE(paintAndCompare(painter, frame, bytes));
    const std::vector<std::string> rows = tmux_.capture(true);
    Rendition rendition;
    const int top = testing::codeTopRow(kRow);
    std::vector<CapturedCell> barRow = capturedCells(rows[static_cast<std::size_t>(top - 1)], rendition);
    barRow.resize(kTextColumns);  // the capture leaves out blanks at the end of a row
    for (int c = 1; c < kTextColumns; ++c) {
      const CapturedCell& shown = barRow[static_cast<std::size_t>(c - 1)];
      EXPECT_NE(shown.text, "\u2588") << "column " << c;
      if (!testing::topLitInFull(screen, top, c)) continue;
      ++full;
      EXPECT_EQ(shown.text, " ") << "column " << c;
      EXPECT_TRUE(shown.reverse) << "column " << c;
    }
    const std::vector<std::vector<bool>> lit = eighthsOf(rows);
    int first = -1;
    int last = -1;
    for (std::size_t x = 0; x < lit[0].size(); ++x) {
      int from = -1;
      int to = -1;
      for (std::size_t y = 0; y < lit.size(); ++y) {
        if (!lit[y][x]) continue;
        if (from < 0) from = static_cast<int>(y);
        EXPECT_EQ(to, from < static_cast<int>(y) ? static_cast<int>(y) - 1 : -1)
            << "a gap in pixel column " << x << " at eighth row " << y;
        to = static_cast<int>(y);
      }
      if (from < 0) continue;
      if (first < 0) {
        first = from;
        last = to;
      }
      EXPECT_EQ(from, first) << "the top edge is not straight at pixel column " << x;
      EXPECT_EQ(to, last) << "the lower edge is not straight at pixel column " << x;
    }
    EXPECT_EQ(first, (top - 1) * 8);
  }
  EXPECT_GT(full, 0) << "no code lit a cell in full: the check above checked nothing";
}

TEST(CellPainter, WritesNothingForAnUnchangedFrameAndLittleForOneCell) {
  CellPainter painter;
  CellFrame frame{};
  put(frame, 5, 10, glyphCell("A"), 1);
  std::string out;
  painter.paint(frame, out);
  ASSERT_FALSE(out.empty());

  out.clear();
  painter.paint(frame, out);
  EXPECT_EQ(out, "");

  // One changed cell: a cursor position of at most "ESC [ 12 ; 34 H" and the character's bytes.
  put(frame, 12, 34, glyphCell("\u2588"), 1);
  out.clear();
  painter.paint(frame, out);
  EXPECT_LE(out.size(), std::string("\x1b[12;34H").size() + 3);
  EXPECT_NE(out.find("\u2588"), std::string::npos);
}

TEST(CellPainter, DrawsABlankAsABlankEvenWhileReversed) {
  CellPainter painter;
  CellFrame frame{};
  for (int c = 1; c <= 3; ++c) put(frame, 3, c, glyphCell("B"), 1);
  std::string out;
  painter.paint(frame, out);
  // Reversed, blank, reversed: the blank in the middle must not become a reversed full block,
  // which a font whose block falls short of the cell edges shows with lit slivers.
  put(frame, 3, 1, glyphCell("\u258D", true), 1);
  put(frame, 3, 2, TermCell{}, 1);
  put(frame, 3, 3, glyphCell("\u258D", true), 1);
  out.clear();
  painter.paint(frame, out);
  EXPECT_EQ(out.find("\u2588"), std::string::npos);
  EXPECT_NE(out.find(' '), std::string::npos);
}

// Without colours only reverse video is written; without civis the cursor is never hidden.
TEST(CellPainter, KeepsToTheTerminalsAbilities) {
  TerminalAbilities abilities;
  abilities.colours = false;
  abilities.hideCursor = abilities.showCursor = "";
  CellPainter painter;
  painter.setAbilities(abilities, blankScreen(abilities, kTextColumns, kTextRows));
  CellFrame frame{};
  put(frame, 2, 2, glyphCell("A", false, 3), 1);
  put(frame, 2, 3, glyphCell(" ", true, 2), 1);
  std::string out;
  painter.paint(frame, out);
  painter.placeCursor(2, 5, false, out);
  EXPECT_EQ(out.find("\x1b[?25"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[7m"), std::string::npos) << out;
  for (const char* colour : {"3", "4", "9"}) {
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
      std::size_t end = out.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos || out[end] != 'm') continue;
      std::string parameters = ";" + out.substr(at + 2, end - at - 2);
      EXPECT_EQ(parameters.find(std::string(";") + colour), std::string::npos) << parameters;
    }
  }
}

TEST(CellPainter, NeverWritesTheBottomRightCell) {
  CellPainter painter;
  CellFrame frame{};
  put(frame, kTextRows, kTextColumns, glyphCell("Z"), 1);
  std::string out;
  painter.paint(frame, out);
  EXPECT_EQ(out.find('Z'), std::string::npos);
  EXPECT_TRUE(frameCell(painter.shown(), kTextRows, kTextColumns).blank());
}

TEST(LineOfText, DropsTrailingBlanksAndPinsAfterUncertainWidths) {
  CellFrame frame{};
  put(frame, 1, 3, glyphCell("\u2606", false, kWhite, CellKind::lead, true), 2);
  put(frame, 1, 5, glyphCell("\u3042", false, kWhite, CellKind::lead), 2);
  put(frame, 1, 7, glyphCell("!"), 1);
  EXPECT_EQ(lineOfText(frame, 1), "  \u2606 \x1b[5G\u3042!");
  EXPECT_EQ(lineOfText(frame, 1, 26), "  \u2606 \x1b[31G\u3042!");
  EXPECT_EQ(lineOfText(frame, 2), "");
  // Last on its line, the star is still followed by its blank, but not in the last two columns,
  // where a terminal drawing it two columns wide would wrap the blank to the next line.
  put(frame, 3, 9, glyphCell("\u2605", false, kWhite, CellKind::lead, true), 2);
  EXPECT_EQ(lineOfText(frame, 3), std::string(8, ' ') + "\u2605 ");
  put(frame, 4, kTextColumns - 1, glyphCell("\u2605", false, kWhite, CellKind::lead, true), 2);
  EXPECT_EQ(lineOfText(frame, 4), std::string(kTextColumns - 2, ' ') + "\u2605");
}

}  // namespace
}  // namespace regiscan::terminal
