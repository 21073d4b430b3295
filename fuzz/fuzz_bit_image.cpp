// janBitImage and janBitImageShort on any bytes and any scale: the count bytes announce exactly the
// 3-byte columns that follow, every module is `scale` alike columns, and the bars read back, by the
// standard's own tables, as the code's digits (a non-digit as 0).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "barcode/jantpl.h"
#include "fuzz/fuzz_check.h"
#include "tests/barcode/bit_image_reader.h"
#include "tests/barcode/standard_tables.h"

namespace {

using JANTPL::testing::columnsAsModules;
using JANTPL::testing::headerCount;
using JANTPL::testing::kStandardParity;
using JANTPL::testing::kStandardSetA;
using JANTPL::testing::kStandardSetB;
using JANTPL::testing::kStandardSetC;

constexpr std::size_t kMaxCount = 65535;

std::optional<int> find(const std::array<std::string_view, 10>& set, std::string_view modules) {
  for (int d = 0; d < 10; ++d) {
    if (set[d] == modules) return d;
  }
  return std::nullopt;
}

// Reads a 95- or 67-module pattern as a decoder would: guards in place, each left digit in set A or
// B (a 13-digit code's leading digit told by their order), each right digit in set C.
std::optional<std::string> decode(std::string_view modules) {
  const bool jan13 = modules.size() == JANTPL::kJan13Modules;
  if (!jan13 && modules.size() != JANTPL::kJan8Modules) return std::nullopt;
  const std::size_t half = jan13 ? 6 : 4;
  const std::size_t centre = 3 + 7 * half;
  if (modules.substr(0, 3) != "101" || modules.substr(centre, 5) != "01010" ||
      modules.substr(modules.size() - 3) != "101") {
    return std::nullopt;
  }
  std::string digits;
  std::string parity;
  for (std::size_t i = 0; i < half; ++i) {
    const std::string_view chunk = modules.substr(3 + 7 * i, 7);
    if (auto d = find(kStandardSetA, chunk)) {
      digits += static_cast<char>('0' + *d);
      parity += 'A';
    } else if (auto b = find(kStandardSetB, chunk); b && jan13) {
      digits += static_cast<char>('0' + *b);
      parity += 'B';
    } else {
      return std::nullopt;
    }
  }
  for (std::size_t i = 0; i < half; ++i) {
    auto d = find(kStandardSetC, modules.substr(centre + 5 + 7 * i, 7));
    if (!d) return std::nullopt;
    digits += static_cast<char>('0' + *d);
  }
  if (jan13) {
    std::optional<int> leading;
    for (int d = 0; d < 10; ++d) {
      if (kStandardParity[d] == parity) leading = d;
    }
    if (!leading) return std::nullopt;
    digits.insert(digits.begin(), static_cast<char>('0' + *leading));
  }
  return digits;
}

// The columns a printer gets: the whole part of the scale per module, none at all when the total
// would not fit the two count bytes.
std::size_t expectedCount(std::size_t modules, float scale) {
  if (modules == 0 || !(scale >= 1.0f) || scale > static_cast<float>(kMaxCount)) return 0;
  const std::size_t total = modules * static_cast<std::size_t>(scale);
  return total > kMaxCount ? 0 : total;
}

void checkImage(const std::string& image, std::string_view code, float scale,
                const std::array<unsigned char, 3>& dark, const std::string& modules) {
  FUZZ_REQUIRE(image.size() >= 5);
  FUZZ_REQUIRE(image.substr(0, 3) == "\x1B\x2A\x21");
  const std::size_t count = headerCount(image);
  FUZZ_REQUIRE(image.size() == 5 + 3 * count);
  FUZZ_REQUIRE(count == JANTPL::columnCount(code, scale));
  FUZZ_REQUIRE(count == expectedCount(modules.size(), scale));
  if (count == 0) return;
  FUZZ_REQUIRE(count % modules.size() == 0);
  FUZZ_REQUIRE(columnsAsModules(image, dark, count / modules.size()) == modules);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view code = regiscan::fuzz::asText(data, size);
  const float scale = regiscan::fuzz::takeFloat(code);

  const std::string modules = JANTPL::modulePattern(code);
  if (code.size() == 13 || code.size() == 8) {
    std::string digits;
    for (char byte : code) digits += static_cast<char>('0' + regiscan::fuzz::digitValue(byte));
    FUZZ_REQUIRE(decode(modules) == digits);
  } else {
    FUZZ_REQUIRE(modules.empty());
  }

  const std::string full = JANTPL::janBitImage(code, scale);
  const std::string shortBars = JANTPL::janBitImageShort(code, scale);
  checkImage(full, code, scale, JANTPL::testing::kFullBar, modules);
  checkImage(shortBars, code, scale, JANTPL::testing::kShortBar, modules);
  FUZZ_REQUIRE(full.substr(0, 5) == shortBars.substr(0, 5));
  return 0;
}
