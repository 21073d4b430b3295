#pragma once
// A screen holding one catalogue code drawn as the checkout draws it, for the cell-picture tests.

#include <string>
#include <vector>

#include "barcode/jantpl.h"
#include "services/screen.h"
#include "show/catalogue.h"

namespace regiscan::testing {

// The codes of the catalogue's 31 items.
inline std::vector<std::string> catalogueCodes() {
  Catalogue catalogue;
  loadCatalogue(catalogue);
  std::vector<std::string> codes;
  for (int i = 1; i <= catalogue.itemCount; ++i) codes.push_back(catalogue.itemCodes[i]);
  return codes;
}

// A screen in the graphics mode with page 0 drawn on and shown, the cursor hidden, and `code`'s
// bars at (8 column, 16 row): one 3 x 91-pixel box per dark module.
inline Screen screenWithCode(const std::string& code, int column, int row) {
  Screen s;
  s.openScreen();
  s.selectScreen(kGraphicsMode, 0, 0);
  s.setCursor(std::nullopt, std::nullopt, 0);
  std::string image = JANTPL::janBitImage(code, 1.0f);
  int x = column * 8;
  for (std::size_t pos = 5; pos < image.size(); pos += 3, x += 3) {
    if (static_cast<unsigned char>(image[pos]) == 0xFF) s.fillBox(x, row * 16, x + 2, row * 16 + 90, kWhite);
  }
  return s;
}

// Text row of the top of a code drawn at `row`, and the number of modules of its bit image.
inline int codeTopRow(int row) { return row + 1; }
inline int codeModules(const std::string& code) {
  return static_cast<int>(JANTPL::janBitImage(code, 1.0f).size() - 5) / 3;
}

// Whether the top pixel row of text cell (row, column) is lit all across on page 0: where a code's
// bars run through a cell, the cell is lit in full.
inline bool topLitInFull(const Screen& s, int row, int column) {
  const std::uint8_t* line = s.page(0) + (row - 1) * kCellHeight * kScreenWidth + (column - 1) * kCellWidth;
  for (int x = 0; x < kCellWidth; ++x) {
    if (line[x] == kBlack) return false;
  }
  return true;
}

}  // namespace regiscan::testing
