#pragma once
// The screen of the machine: a text plane of 80 x 25 Shift-JIS cells in front of
// two 640 x 400 graphics pages, with the display state and the cursor. A plain
// state machine: it knows cells and pixels, not windows or terminals, and it
// costs no time (the machine charges that).

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace regiscan {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextWindowRows = 24;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 400;
inline constexpr int kGraphicsMode = 88;
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kWhite = 7;

// What a text cell holds: a one-byte character, or one half of a two-byte one.
enum class CellKind : std::uint8_t { single, lead, trail };

struct TextCell {
  std::uint8_t code = 0x20;  // the Shift-JIS byte stored in this cell
  CellKind kind = CellKind::single;
};

struct Cursor {
  int row = 1;     // 1 to 25
  int column = 1;  // 1 to 81: 81 is "beyond column 80" after a full row
  bool visible = true;
};

// The sixteen colours of the graphics mode as 8-bit red, green, blue.
struct Rgb {
  std::uint8_t r, g, b;
};
extern const std::array<Rgb, 16> kPalette;

// True for the bytes that begin a two-byte Shift-JIS character.
constexpr bool isLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Shift-JIS text split into its cells once: a text written again and again then costs a copy a row.
class CellText {
 public:
  CellText() = default;
  explicit CellText(std::string_view sjis);
  // A cell for each byte: a one-byte character, or a lead followed by its trail.
  std::span<const TextCell> cells() const { return cells_; }
  bool hasTwoByte() const { return hasTwoByte_; }

 private:
  std::vector<TextCell> cells_;
  bool hasTwoByte_ = false;
};

// One of a row of boxes of one width: how far right of the row's left edge it stands, and the key
// polls that follow it.
struct Stroke {
  std::int16_t offset = 0;
  std::int16_t polls = 0;
};

class Screen {
 public:
  Screen();

  // Puts the machine in 80-column text mode with the graphics display off; cursor at (row, column), visible.
  void openScreen(int cursorRow = 1, int cursorColumn = 1);
  // Selects the mode and the page roles; "Illegal function call" for a mode other than 88 or a page other
  // than 0 or 1.
  void selectScreen(std::optional<int> mode, std::optional<int> drawPage, std::optional<int> showPage);
  // Blanks text rows 1 to 24, clears the page drawn on when the graphics display is on, blanks row 25, cursor
  // home.
  void clearAll();
  // With the graphics display on: clears the page drawn on, blanks row 25, cursor home; otherwise nothing.
  void clearGraphics();
  // Blanks text rows 1 to 24 and puts the cursor home.
  void clearText();
  // Moves and shows or hides the cursor; "Illegal function call" for a row outside 1..25, a column
  // outside 1..80 or visible not 0/1.
  void setCursor(std::optional<int> row, std::optional<int> column, std::optional<int> visible);
  // Writes Shift-JIS text at the cursor with wrapping and scrolling inside rows 1 to 24, then ends the line
  // if asked.
  void writeText(std::string_view text, bool endLine);
  // The same for a text split into cells beforehand, as the show's texts written every pass are.
  void writeText(const CellText& text, bool endLine);
  // Fills the box between two corners, both included, on the page drawn on, clipped to the screen.
  void fillBox(int x1, int y1, int x2, int y2, int colour) {
    if (colour < 0 || colour > 15) illegalCall();
    int left = std::max(std::min(x1, x2), 0);
    int right = std::min(std::max(x1, x2), kScreenWidth - 1);
    int top = std::max(std::min(y1, y2), 0);
    int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
    if (left > right || top > bottom) return;
    Page& page = pages_[drawPage_];
    // Far more boxes than a pass draws: paint them so the list stays small.
    if (page.boxCount == kBoxesKept) paint(page);
    page.boxes[page.boxCount++] =
        Box{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::int16_t>(right),
            static_cast<std::int16_t>(bottom), static_cast<std::int16_t>(colour)};
    touchedPage(drawPage_);
  }
  // The same as fillBox for each stroke in turn, from (left + offset, top) to
  // (left + offset + width - 1, bottom).
  void fillStrokes(int left, int top, int bottom, int width, std::span<const Stroke> strokes, int colour);
  // Back to text mode: graphics display off, both pages cleared, cursor shown where it stands, text kept.
  void closeScreen();

  // --- what the monitor shows, for presentation ---
  const TextCell& cell(int row, int column) const { return cells_[(row - 1) * kTextColumns + (column - 1)]; }
  const std::uint8_t* page(int p) const { return pixels(p).data(); }
  std::uint8_t pixel(int page, int x, int y) const {
    return pixels(page)[static_cast<std::size_t>(y * kScreenWidth + x)];
  }
  // A box (corners included) outside which every pixel of the page is black; x2 < x1 when it is all black.
  struct PixelBox {
    int x1, y1, x2, y2;
  };
  PixelBox inkedBox(int p) const {
    pixels(p);
    const Extent& e = pages_[p].extent;
    return PixelBox{e.x1, e.y1, e.x2, e.y2};
  }
  int drawPage() const { return drawPage_; }
  int showPage() const { return showPage_; }
  bool graphicsOn() const { return graphicsOn_; }
  int mode() const { return mode_; }
  const Cursor& cursor() const { return cursor_; }
  // Grows whenever what the monitor shows may have changed; equal versions show equal images.
  std::uint64_t version() const { return version_; }
  // Grows whenever page p is cleared or drawn on; equal versions hold equal pixels.
  std::uint64_t pageVersion(int p) const { return pages_[p].version; }
  // The text row as Shift-JIS bytes (80 bytes, a two-byte character as its two bytes).
  std::string rowBytes(int row) const;

 private:
  struct Extent {  // the smallest box holding every non-black pixel of a page
    int x1 = kScreenWidth, y1 = kScreenHeight, x2 = -1, y2 = -1;
    bool empty() const { return x2 < x1; }
  };
  struct Box {  // all 16-bit: a byte-wide member would make the compiler reload the page after each box
    std::int16_t left, top, right, bottom, colour;
  };
  // A page's pixels are brought up to date only when somebody looks at them: clearing and
  // filling are recorded, which keeps a pass that nobody watches cheap.
  struct Page {
    std::vector<std::uint8_t> pixels;
    Extent extent;              // of the non-black pixels in `pixels`
    bool clearPending = false;  // `pixels` is to be cleared before the boxes are drawn
    std::vector<Box> boxes;  // kBoxesKept of them; the first boxCount are drawn after the clearing, in order
    std::size_t boxCount = 0;
    std::uint64_t version = 0;  // counts the clearings and fillings
  };
  static constexpr std::size_t kBoxesKept = 4096;
  const std::vector<std::uint8_t>& pixels(int p) const;
  static void paint(Page& page);
  [[noreturn]] static void illegalCall();

  // Blanks the row; false when it was blank already.
  bool blankRow(int row);
  void homeCursor(bool rowBlanked);
  void scrollWindow();
  void newLine();
  // Before `kind` is written at `column` of `row`: blanks the other half of a two-byte character it cuts.
  static void keepWhole(TextCell* row, int column, CellKind kind);
  static constexpr std::uint32_t rowBit(int row) { return std::uint32_t{1} << (row - 1); }
  void clearPage(int p);
  void touched() { ++version_; }
  void touchedPage(int p) {
    ++pages_[p].version;
    if (graphicsOn_ && p == showPage_) ++version_;
  }

  std::array<TextCell, kTextColumns * kTextRows> cells_{};
  // A bit for each row that may hold something other than blanks (bit 0 for row 1): blanking a
  // screen then touches only the rows written since.
  std::uint32_t inkedRows_ = 0;
  // A bit for each row that may hold a two-byte character, whose halves a write has to look after.
  std::uint32_t wideRows_ = 0;
  mutable std::array<Page, 2> pages_;
  int drawPage_ = 0;
  int showPage_ = 0;
  bool graphicsOn_ = false;
  int mode_ = 0;  // 0 for text mode
  Cursor cursor_{};
  std::uint64_t version_ = 1;
};

}  // namespace regiscan
