#pragma once
// A model of a sixel terminal's cursor, for checking where images land: cells of 16 pixel rows,
// autowrap off, and after a sixel image (sixel scrolling on, the default) the cursor on
// the row below the image's last row, the screen scrolling when that row is past the bottom, as
// xterm -ti vt340 does. It follows only what moves the cursor, what scrolls, and the background
// colour that erasing fills cells with (a terminal with background colour erase).

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace regiscan::testing {

class SixelTerminal {
 public:
  static constexpr int kCellHeight = 16;
  SixelTerminal(int columns, int rows) : kColumns(columns), kRows(rows) {}

  struct Image {
    int row, column;  // the cell of its top-left pixel, as the screen stands now (scrolls move it)
    int width, height;
  };

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }

  std::vector<Image> images;  // every image drawn on the alternate screen, oldest first
  int scrolled = 0;           // lines the alternate screen scrolled
  int row = 1, column = 1;    // the cursor
  bool alternate = false;
  std::vector<int> writtenRows;  // rows where characters were written on the alternate screen
  struct Cell {
    int row, column;
  };
  std::vector<Cell> written;    // cells where characters other than blanks were written there
  int background = 49;          // the SGR code of the background in force (49: the terminal's own)
  std::vector<int> erasedWith;  // the background of every erase on the alternate screen

 private:
  const int kColumns, kRows;

  void scroll(int lines) {
    if (!alternate) return;
    scrolled += lines;
    for (Image& image : images) image.row -= lines;
  }
  void lineFeed() {
    if (row == kRows) {
      scroll(1);
    } else {
      ++row;
    }
  }
  static int param(const std::vector<int>& ps, std::size_t i, int otherwise) {
    return i < ps.size() && ps[i] > 0 ? ps[i] : otherwise;
  }

  std::size_t step(std::string_view b, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c == 0x1B && i + 1 < b.size()) {
      if (b[i + 1] == '[') return csi(b, i + 2);
      if (b[i + 1] == 'P') return dcs(b, i + 2);
      if (b[i + 1] == '_') {  // an application program command: skipped whole
        std::size_t end = b.find("\x1b\\", i + 2);
        return end == std::string_view::npos ? b.size() : end + 2;
      }
      return i + 2;
    }
    if (c == '\r') {
      column = 1;
    } else if (c == '\n') {
      lineFeed();
    } else if (c == '\b') {
      column = std::max(1, column - 1);
    } else if (c >= 0x20 && (c < 0x80 || c >= 0xC0)) {  // a character (UTF-8 continuation bytes aside)
      if (alternate && c != ' ') {
        writtenRows.push_back(row);
        if (c < 0x80 || c >= 0xC0) written.push_back({row, column});
      }
      column = std::min(kColumns, column + 1);
    }
    return i + 1;
  }

  std::size_t csi(std::string_view b, std::size_t i) {
    bool privateMode = i < b.size() && b[i] == '?';
    if (privateMode) ++i;
    std::vector<int> ps{0};
    for (; i < b.size(); ++i) {
      char c = b[i];
      if (c >= '0' && c <= '9') {
        ps.back() = ps.back() * 10 + (c - '0');
      } else if (c == ';') {
        ps.push_back(0);
      } else if (c >= 0x40 && c <= 0x7E) {
        final(c, ps, privateMode);
        return i + 1;
      }
    }
    return i;
  }

  void final(char f, const std::vector<int>& ps, bool privateMode) {
    if (privateMode) {
      if ((f == 'h' || f == 'l') && ps[0] == 1049) {
        alternate = f == 'h';
        if (alternate) row = column = 1;
      }
      return;
    }
    switch (f) {
      case 'H':
      case 'f':
        row = std::clamp(param(ps, 0, 1), 1, kRows);
        column = std::clamp(param(ps, 1, 1), 1, kColumns);
        break;
      case 'G':
        column = std::clamp(param(ps, 0, 1), 1, kColumns);
        break;
      case 'd':
        row = std::clamp(param(ps, 0, 1), 1, kRows);
        break;
      case 'A':
        row = std::max(1, row - param(ps, 0, 1));
        break;
      case 'B':
        row = std::min(kRows, row + param(ps, 0, 1));
        break;
      case 'C':
        column = std::min(kColumns, column + param(ps, 0, 1));
        break;
      case 'D':
        column = std::max(1, column - param(ps, 0, 1));
        break;
      case 'J':
      case 'K':
      case 'X':
        if (alternate) erasedWith.push_back(background);
        break;
      case 'm':
        for (int p : ps) {
          if (p == 0 || p == 49) background = 49;
          if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) background = p;
        }
        break;
      default:
        break;  // other sequences leave the cursor where it is
    }
  }

  // A device control string; a sixel image when its final byte is 'q'.
  std::size_t dcs(std::string_view b, std::size_t i) {
    std::size_t end = b.find("\x1b\\", i);
    std::string_view body = b.substr(i, (end == std::string_view::npos ? b.size() : end) - i);
    std::size_t q = body.find('q');
    if (q != std::string_view::npos) sixel(body.substr(q + 1));
    return end == std::string_view::npos ? b.size() : end + 2;
  }

  // The image's drawn size: the columns and rows its sixels set.
  void sixel(std::string_view data) {
    int band = 0, x = 0, width = 0, height = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
      char c = data[i];
      int repeat = 1;
      if (c == '"' || c == '#') {  // raster attributes, colour: their numbers are skipped
        while (i + 1 < data.size() && ((data[i + 1] >= '0' && data[i + 1] <= '9') || data[i + 1] == ';')) ++i;
        continue;
      }
      if (c == '!') {
        repeat = 0;
        while (i + 1 < data.size() && data[i + 1] >= '0' && data[i + 1] <= '9')
          repeat = repeat * 10 + (data[++i] - '0');
        if (++i >= data.size()) break;
        c = data[i];
      }
      if (c == '$') {
        x = 0;
      } else if (c == '-') {
        x = 0;
        ++band;
      } else if (c >= '?' && c <= '~') {
        int bits = c - '?';
        if (bits != 0) {
          int top = 5;
          while (!((bits >> top) & 1)) --top;
          height = std::max(height, band * 6 + top + 1);
          width = std::max(width, x + repeat);
        }
        x += repeat;
      }
    }
    images.push_back({row, column, width, height});
    int rows = (height + kCellHeight - 1) / kCellHeight;
    row += rows;
    if (row > kRows) {
      scroll(row - kRows);
      row = kRows;
    }
  }
};

}  // namespace regiscan::testing
