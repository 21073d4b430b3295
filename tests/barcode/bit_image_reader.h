#pragma once
// Reads bit-image strings back into what a printer would see: the header's count and the columns.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace JANTPL::testing {

inline constexpr std::array<unsigned char, 3> kFullBar = {0xFF, 0xFF, 0xFF};
inline constexpr std::array<unsigned char, 3> kShortBar = {0x00, 0x7E, 0x00};

// The column count that the two count bytes after ESC "*" 33 announce.
inline std::size_t headerCount(std::string_view image) {
  if (image.size() < 5) return 0;
  return static_cast<unsigned char>(image[3]) + 256u * static_cast<unsigned char>(image[4]);
}

// One character a column: '1' for `dark`, '0' for 00 00 00, '?' for anything else and '!' for a
// trailing part column, so that a single comparison checks every column at once.
inline std::string columnsAsModules(std::string_view image, const std::array<unsigned char, 3>& dark,
                                    std::size_t perModule = 1) {
  std::string modules;
  if (image.size() < 5) return "!";
  if (perModule == 0) return image.size() == 5 ? "" : "!";
  for (std::size_t at = 5; at < image.size(); at += 3 * perModule) {
    if (image.size() - at < 3 * perModule) return modules + "!";
    char kind = 0;
    for (std::size_t k = 0; k < perModule; ++k) {
      const auto* column = reinterpret_cast<const unsigned char*>(image.data() + at + 3 * k);
      char c = '?';
      if (column[0] == dark[0] && column[1] == dark[1] && column[2] == dark[2]) {
        c = '1';
      } else if (column[0] == 0 && column[1] == 0 && column[2] == 0) {
        c = '0';
      }
      kind = (k == 0 || kind == c) ? c : '?';  // the columns of one module must all agree
    }
    modules += kind;
  }
  return modules;
}

}  // namespace JANTPL::testing
