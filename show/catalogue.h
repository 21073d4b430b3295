#pragma once
// The 31 groceries the show sells: their JAN codes and their item texts (Shift-JIS).

#include <array>
#include <string>

namespace regiscan {

inline constexpr int kCatalogueRows = 31;
inline constexpr int kCatalogueSize = 201;  // positions 0 to 200; 1 to 31 are filled

struct Catalogue {
  int itemCount = 0;
  std::array<std::string, kCatalogueSize> itemCodes;
  std::array<std::string, kCatalogueSize> itemTexts;
};

// Fills positions 1 to 31 of both tables from the catalogue lines, by the field rule.
void loadCatalogue(Catalogue& catalogue);

}  // namespace regiscan
