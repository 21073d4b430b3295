#pragma once
// The machine's screen as the terminal shows it: where the picture goes in the terminal's size,
// the text rows in character cells and the graphics as a sixel or kitty image, the message shown
// while the terminal is too small, and when a change of the screen is painted.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/common/change_settle.h"
#include "platform/common/graphics_mode.h"
#include "platform/terminal/cell_painter.h"
#include "platform/terminal/cell_picture.h"
#include "platform/terminal/locale_charset.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_layout.h"
#include "platform/terminal/terminal_session.h"
#include "services/machine_clock.h"
#include "services/monitor_image.h"
#include "services/screen.h"

namespace regiscan::terminal {

// How the picture is drawn.
struct PictureGraphics {
  Graphics protocol = Graphics::cells;  // cells, sixel or kitty
  // Chosen for the terminal rather than asked for: cells whenever the protocol's image does not
  // fit the terminal's pixels (or the terminal tells none), the image again once it does.
  bool chosen = false;
  PixelSize cell;  // a cell's pixels as the terminal answered, for when its size tells none
  // The terminal answered for synchronized updates (mode 2026): each frame is sent as one.
  bool synchronized = false;
};

class TerminalPicture {
 public:
  using Clock = std::chrono::steady_clock;

  // The fastest the picture is repainted, in wall time, for cells and for whole images.
  static constexpr Clock::duration kCellsFrameInterval = std::chrono::milliseconds(16);
  static constexpr Clock::duration kImageFrameInterval = std::chrono::milliseconds(50);

  // Paints on `session` (which outlives the picture) in `charset`, by `graphics`, for the
  // terminal's present size, with what `abilities` allow, cells in `blocks`. With
  // Charset::locale the text is converted to `codeset`.
  TerminalPicture(TerminalSession& session, Charset charset, const PictureGraphics& graphics,
                  const TerminalAbilities& abilities, Blocks blocks, const std::string& codeset = "");

  // True while the terminal is large enough to show the show.
  bool fits() const { return layout_.fits; }
  // The terminal's size is taken afresh, after it changed.
  void takeSize();
  // The graphics in use: the protocol, or cells while a chosen protocol does not fit.
  Graphics graphics() const { return graphics_; }
  // When the show was held because the terminal had too few pixels for the protocol asked for,
  // the last such line shown ("needs 640 x 400 pixels for sixel; this terminal has 480 x 312; try
  // --graphics=cells"); else empty.
  const std::string& pixelsShortLine() const { return pixelsShortLine_; }

  // `screen` as the machine has it at machine time `now`: a change since the last look is noted.
  void look(const Screen& screen, MachineTicks now) { settle_.look(screen.version(), now); }
  // Whether presentIfDue would paint at machine time `now` and wall time `wall`.
  bool presentDue(MachineTicks now, Clock::time_point wall) const;
  // Paints `screen` at machine time `now` and wall time `wall` when a change has settled and the
  // last paint is far enough behind.
  void presentIfDue(const Screen& screen, MachineTicks now, Clock::time_point wall);
  // Paints `screen` now, or the size message while the terminal is too small.
  void present(const Screen& screen);
  // Forgets what the terminal shows, as at machine time `now`: everything is painted afresh at
  // the next chance.
  void redraw(MachineTicks now);

  // The text plane of `screen` as lines for the terminal's normal screen, each ended by "\r\n",
  // so that a prompt after them comes where the machine's cursor stands: the rows down to the row
  // above the cursor, or down to the last row that holds text when that is further down.
  std::string finalText(const Screen& screen);

 private:
  // The picture of the text rows shown; with 24 rows, row 25 shows on row 24 when it holds text.
  void shownFrame(const Screen& screen, CellFrame& frame);
  // The picture of `screen`'s cells in the terminal's charset.
  void pictureInCharset(const Screen& screen, CellFrame& frame);
  void presentSizeMessage();
  void presentImage(const Screen& screen, std::string& out);

  TerminalSession& session_;
  Charset charset_;
  TerminalAbilities abilities_;
  Blocks blocks_;
  std::unique_ptr<LocaleCharset> localeCharset_;  // with Charset::locale
  PictureGraphics asked_;
  Graphics graphics_;
  std::string pixelsShortLine_;
  TerminalSession::Size size_;
  TerminalLayout layout_;

  CellPainter painter_;
  CellPainter rowPainter_;  // the rows under an image
  CellFrame frame_{};
  MonitorImage image_;
  MonitorImage shownImage_;
  bool imageShown_ = false;
  bool sizeMessageShown_ = false;

  // A change is painted once it has settled.
  ChangeSettle settle_;
  Clock::time_point lastPresent_{};
};

}  // namespace regiscan::terminal
