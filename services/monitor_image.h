#pragma once
// What the monitor shows: the page on view (black while the graphics display is off) with the
// glyphs of the text plane in white in front of it, as 640 x 400 RGB.

#include <array>
#include <cstdint>
#include <vector>

#include "services/screen.h"

namespace regiscan {

inline constexpr int kMonitorBytes = 640 * 400 * 3;

// 640 x 400 pixels, 3 bytes each (red, green, blue), row by row from the top.
using MonitorImage = std::vector<std::uint8_t>;

// Composes the monitor image into `out` (resized to kMonitorBytes); the cursor, when visible, is
// drawn only when `cursorLit` (the blink phase).
void composeMonitorImage(const Screen& screen, bool cursorLit, MonitorImage& out);

// Keeps the monitor image of one screen up to date, composing again only the bands of 16 lines
// (one text row each) whose text, cursor or graphics changed since the last compose, and in each
// only the columns of the cells and boxes that changed: a live face composes many times a
// second, and a pass changes a few rows and the box of its code.
class MonitorComposer {
 public:
  // The pixels of one line that changed, first to last (none when last < first).
  struct LineChange {
    std::int16_t first = 0;
    std::int16_t last = -1;
    bool changed() const { return last >= first; }
  };
  // What one compose did: bit r-1 of `bands` for each text row r composed again, and for each line
  // the pixels that now differ from those of the image before.
  struct Changes {
    std::uint32_t bands = 0;
    std::array<LineChange, kScreenHeight> lines{};
    bool any() const;
  };

  // Brings image() up to what composeMonitorImage(screen, cursorLit) gives. Every call must be
  // about the same screen; after forget() it may be another.
  Changes compose(const Screen& screen, bool cursorLit);
  // 640 x 400 RGB as composeMonitorImage lays it out; empty before the first compose.
  const MonitorImage& image() const { return image_; }
  // The next compose composes every band and reports every line changed.
  void forget() { image_.clear(); }

 private:
  struct Shown {  // what the bands of the last compose showed besides the text
    bool graphicsOn = false;
    int page = 0;
    std::uint64_t pageVersion = 0;
    int inkTop = 0, inkBottom = -1;       // the lines of the page's inked box, none when top > bottom
    int inkLeft = 0, inkRight = -1;       // and its columns
    int cursorRow = 0, cursorColumn = 0;  // the cursor drawn, row 0 when none
  };
  MonitorImage image_;
  std::array<TextCell, kTextColumns * kTextRows> cells_{};
  Shown shown_;
  std::vector<std::uint8_t> band_;  // one band composed before it is compared with the image
};

// The 16 rows of the 8 x 16 glyph of a one-byte code, bit 7 the leftmost pixel.
const std::array<std::uint8_t, 16>& halfWidthGlyph(std::uint8_t code);

// The 16 rows of the 16 x 16 glyph of a two-byte Shift-JIS character, bit 15 the leftmost pixel;
// a blank glyph where the font has none.
const std::array<std::uint16_t, 16>& fullWidthGlyph(std::uint8_t lead, std::uint8_t trail);

}  // namespace regiscan
