/*
 * Turns the machine's screen into bytes for the terminal, either as character cells or as one
 * sixel or kitty image, with a last row in cells where the layout asks for it. takeSize picks the
 * protocol and the layout for the present size and sets up the painters; present follows that
 * layout and sends each frame to the session in one write. The painters, the last image sent and
 * two flags remember what the terminal shows, so that unchanged parts need not be sent again, and
 * redraw forgets all of it. presentIfDue adds the pacing, while present paints whenever it is
 * called.
 */
#include "platform/terminal/terminal_picture.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "output/png_writer.h"
#include "platform/terminal/kitty_graphics.h"
#include "platform/terminal/sixel_encoder.h"

namespace regiscan::terminal {

namespace {

// Showing and deleting use the same id, so a delete takes away the image shown last.
constexpr int kImageId = 1;
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";

// `text` broken at spaces into lines shorter than `columns`; a word too long is cut.
std::vector<std::string> wrappedLines(const std::string& text, int columns) {
  std::vector<std::string> lines;
  // One column is kept free: 80 columns give lines of at most 79 characters, and 0 or 1 column
  // gives no lines.
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  if (room == 0) return lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    std::size_t cut = rest.size();
    if (cut > room) {
      // The search starts at index `room` itself, so a word ending exactly there still fits. With
      // room 10, "regiscan needs 80" is cut at the space at 8, leaving "needs 80" for the next
      // line.
      cut = rest.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) cut = room;
    }
    lines.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return lines;
}

// Any value but kitty reads as sixel, so this suits image protocols only. Cells never get here:
// their layout fails only for want of characters, which has its own message.
std::string protocolWord(Graphics graphics) { return graphics == Graphics::kitty ? "kitty" : "sixel"; }

}  // namespace

TerminalPicture::TerminalPicture(TerminalSession& session, Charset charset, const PictureGraphics& graphics,
                                 const TerminalAbilities& abilities, Blocks blocks,
                                 const std::string& codeset)
    : session_(session),
      charset_(charset),
      abilities_(abilities),
      blocks_(blocks),
      localeCharset_(charset == Charset::locale ? std::make_unique<LocaleCharset>(codeset) : nullptr),
      asked_(graphics),
      graphics_(graphics.protocol) {
  // Put back with the terminal on every way out, so that no image stays on the screen.
  if (asked_.protocol == Graphics::kitty) TerminalSession::setExtraRestore(kittyDeleteImage(kImageId));
  // Comes last because it reads the session, the abilities and the protocol asked for.
  takeSize();
}

void TerminalPicture::takeSize() {
  size_ = session_.size();
  const int columns = size_.columns;
  const int rows = size_.rows;
  // The counts are tested before the divisions, so a size of 0 columns or rows never divides by
  // zero.
  bool told = size_.width > 0 && size_.height > 0 && columns > 0 && rows > 0 &&
              plausibleCell(size_.width / columns, size_.height / rows);
  // The cell size answered earlier stands in for the untold pixels: 10 x 20 cells in 80 x 25 make
  // 800 x 500.
  if (!told && plausibleCell(asked_.cell.width, asked_.cell.height)) {
    size_.width = asked_.cell.width * columns;
    size_.height = asked_.cell.height * rows;
  }
  // Each size starts again from the protocol asked for, not the one in use, so a chosen image
  // returns once the terminal is large enough.
  Graphics next = asked_.protocol;
  layout_ = layoutTerminal(next, columns, rows, size_.width, size_.height);
  // A chosen sixel in 80 columns of 6 pixels would need 107 columns, so cells are used instead. A
  // protocol that was asked for keeps its failed layout, and present shows the size message.
  if (asked_.chosen && next != Graphics::cells && !(layout_.fits && layout_.pixelsKnown)) {
    next = Graphics::cells;
    layout_ = layoutTerminal(next, columns, rows, size_.width, size_.height);
  }
  if (next != graphics_) {
    if (graphics_ == Graphics::kitty) session_.write(kittyDeleteImage(kImageId));
    graphics_ = next;
    imageShown_ = false;
  }
  const std::string blank = blankScreen(abilities_, columns, rows);
  painter_.setAbilities(abilities_, blank);
  rowPainter_.setAbilities(abilities_, blank);
  if (graphics_ == Graphics::cells) {
    painter_.setArea(1, layout_.shownRows, layout_.originRow - 1, layout_.originColumn - 1, true);
  } else if (layout_.cellsFrom > 0) {
    // The first terminal row below the image. The area takes the distance from machine row to
    // terminal row: 27 rows of 15 pixels hold a sixel image of 26 rows, so machine row 25 goes on
    // row 27, an offset of 2.
    int row = layout_.originRow + layout_.imageRows;
    rowPainter_.setArea(layout_.cellsFrom, layout_.shownRows, row - layout_.cellsFrom,
                        layout_.originColumn - 1, false);
  }
}

bool TerminalPicture::presentDue(MachineTicks now, Clock::time_point wall) const {
  Clock::duration interval = graphics_ == Graphics::cells ? kCellsFrameInterval : kImageFrameInterval;
  // Settling is judged in machine time and the interval in wall time; both must be met.
  return settle_.settled(now) && wall - lastPresent_ >= interval;
}

void TerminalPicture::presentIfDue(const Screen& screen, MachineTicks now, Clock::time_point wall) {
  if (presentDue(now, wall)) {
    present(screen);
    settle_.shown();
    lastPresent_ = wall;
  }
}

void TerminalPicture::redraw(MachineTicks now) {
  painter_.invalidate();
  rowPainter_.invalidate();
  imageShown_ = false;
  sizeMessageShown_ = false;
  settle_.redraw(now);
  // The clock's epoch as the last paint keeps the frame interval from delaying the next one.
  lastPresent_ = Clock::time_point{};
}

void TerminalPicture::pictureInCharset(const Screen& screen, CellFrame& frame) {
  pictureOfScreen(screen, charset_, blocks_, frame);
  if (localeCharset_) localeCharset_->convert(frame);
}

void TerminalPicture::shownFrame(const Screen& screen, CellFrame& frame) {
  pictureInCharset(screen, frame);
  if (layout_.shownRows == kTextRows) return;
  bool row25Blank = true;
  for (int c = 1; c <= kTextColumns; ++c) row25Blank = row25Blank && frameCell(frame, kTextRows, c).blank();
  // Gives row 25 if it holds anything, else the last shown row, which is then copied onto itself.
  int from = machineRowShown(layout_, layout_.shownRows, row25Blank);
  for (int c = 1; c <= kTextColumns; ++c) frameCell(frame, layout_.shownRows, c) = frameCell(frame, from, c);
}

void TerminalPicture::presentSizeMessage() {
  // present comes here for every frame while the picture does not fit; the message is written
  // once, until redraw or a fitting picture clears the flag.
  if (sizeMessageShown_) return;
  std::string message;
  if (layout_.charactersShort) {
    message = "regiscan needs 80 x 24 characters; this terminal is " + std::to_string(size_.columns) + " x " +
              std::to_string(size_.rows);
  } else {
    // All 25 rows need 400 lines; in 24 rows the picture leaves the last one out.
    std::string needed = std::to_string(kScreenWidth) + " x " + std::to_string(kScreenHeight) +
                         " pixels for " + protocolWord(graphics_);
    if (layout_.neededHeight != kScreenHeight)
      needed += " (" + std::to_string(layout_.neededWidth) + " x " + std::to_string(layout_.neededHeight) +
                " in " + std::to_string(layout_.shownRows) + " rows)";
    // Kept without the program's name for pixelsShortLine, and not cleared when the picture fits
    // later.
    pixelsShortLine_ = "needs " + needed + "; this terminal has " + std::to_string(layout_.width) + " x " +
                       std::to_string(layout_.height) + "; try --graphics=cells";
    message = "regiscan " + pixelsShortLine_;
  }
  // The last column is left alone, so that no terminal wraps or scrolls.
  std::string out = blankScreen(abilities_, size_.columns, size_.rows);
  std::vector<std::string> lines = wrappedLines(message, size_.columns);
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < size_.rows; ++i)
    out += "\x1b[" + std::to_string(i + 1) + "H" + lines[i];
  if (graphics_ == Graphics::kitty) out = kittyDeleteImage(kImageId) + out;
  session_.write(out);
  sizeMessageShown_ = true;
  // The message has replaced the picture, so the next one must be painted from nothing.
  painter_.invalidate();
  rowPainter_.invalidate();
  imageShown_ = false;
}

// The graphics lines as one image, sent again only when they changed, and the rows under it in
// cells.
void TerminalPicture::presentImage(const Screen& screen, std::string& out) {
  composeMonitorImage(screen, true, image_);
  // Cuts off the lines below the image, at three bytes a pixel: 384 lines keep 737,280 bytes of
  // 768,000.
  image_.resize(static_cast<std::size_t>(layout_.imageLines) * kScreenWidth * 3);
  if (!imageShown_ || image_ != shownImage_) {
    if (!imageShown_) out = blankScreen(abilities_, size_.columns, size_.rows);
    out += "\x1b[" + std::to_string(layout_.originRow) + ";" + std::to_string(layout_.originColumn) + "H";
    out += graphics_ == Graphics::sixel ? encodeSixel(image_, kScreenWidth, layout_.imageLines)
                                        : kittyShowPng(encodePng(image_, kScreenWidth, layout_.imageLines),
                                                       kImageId, layout_.scaled ? layout_.imageColumns : 0,
                                                       layout_.scaled ? layout_.imageRows : 0);
    shownImage_ = image_;
    imageShown_ = true;
    // Sending the image moved the cursor without the row painter's knowledge, so it must not count
    // on its last position.
    rowPainter_.cursorMoved();
  }
  if (layout_.cellsFrom > 0) {
    shownFrame(screen, frame_);
    rowPainter_.paint(frame_, out);
  }
}

void TerminalPicture::present(const Screen& screen) {
  if (!layout_.fits) {
    presentSizeMessage();
    return;
  }
  sizeMessageShown_ = false;
  std::string out;
  if (graphics_ == Graphics::cells) {
    shownFrame(screen, frame_);
    painter_.paint(frame_, out);
    const Cursor& cursor = screen.cursor();
    // With 24 rows shown, a cursor on row 25 is placed on row 24, where that row's text appears.
    painter_.placeCursor(std::min(cursor.row, layout_.shownRows), std::min(cursor.column, kTextColumns),
                         cursor.visible, out);
  } else {
    presentImage(screen, out);
  }
  if (out.empty()) return;
  // A synchronized update, where the terminal answered for them: it shows the new frame whole, as
  // the machine's page swap brings the new code into view at once.
  if (asked_.synchronized) out = std::string(kBeginUpdate) + out + std::string(kEndUpdate);
  session_.write(out);
}

std::string TerminalPicture::finalText(const Screen& screen) {
  CellFrame last;
  // Takes the full picture rather than shownFrame's, so row 25 keeps its own place even if the
  // terminal showed 24 rows.
  pictureInCharset(screen, last);
  // A cursor on row 10 asks for 9 rows, but text on row 14 raises that to 14; the search runs
  // upwards from the bottom and stops at the first row with text.
  int rows = std::clamp(screen.cursor().row - 1, 0, kTextRows);
  for (int row = kTextRows; row > rows; --row) {
    if (!lineOfText(last, row).empty()) {
      rows = row;
      break;
    }
  }
  // In the columns where the centred picture was.
  const int offset = std::max(0, (size_.columns - kTextColumns) / 2);
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    std::string line = lineOfText(last, row, offset);
    // Empty rows get no indent, only their line end.
    if (!line.empty()) text += std::string(static_cast<std::size_t>(offset), ' ') + line;
    text += "\r\n";
  }
  return text;
}

}  // namespace regiscan::terminal
