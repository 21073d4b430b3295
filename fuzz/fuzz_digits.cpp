// digitAt, invertedDigitAt and checkDigit on any text and any position: a digit is a whole number
// from 0 to 9 read from the byte at the position rounded half to even, and a check digit completes
// its code so that the standard's verification sum comes out a multiple of 10.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "barcode/jantpl.h"
#include "fuzz/fuzz_check.h"

namespace {

bool hasBlankEnd(std::string_view text) {
  return text.starts_with(' ') || text.ends_with(' ') || text.starts_with("\x81\x40") ||
         text.ends_with("\x81\x40");
}

// The verification rule of a complete code: from the right, weights 1, 3, 1, 3, ...
bool verifies(std::string_view complete) {
  int sum = 0;
  int weight = 1;
  for (std::size_t i = complete.size(); i-- > 0;) {
    sum += regiscan::fuzz::digitValue(complete[i]) * weight;
    weight = weight == 1 ? 3 : 1;
  }
  return sum % 10 == 0;
}

void checkDigits(std::string_view text, float position) {
  const float digit = JANTPL::digitAt(text, position);
  FUZZ_REQUIRE(digit >= 0.0f && digit <= 9.0f && digit == std::floor(digit));

  // The default rounding mode is to nearest, ties to even.
  const double at = std::nearbyint(static_cast<double>(position));
  const bool inside = at >= 1.0 && at <= static_cast<double>(text.size());  // false for NaN
  const int expected = inside ? regiscan::fuzz::digitValue(text[static_cast<std::size_t>(at) - 1]) : 0;
  FUZZ_REQUIRE(digit == static_cast<float>(expected));

  const float inverted = JANTPL::invertedDigitAt(text, position);
  FUZZ_REQUIRE(inverted == (expected == 0 ? 1.0f : expected == 1 ? 0.0f : digit));
}

void checkCheckDigit(std::string_view code) {
  const std::string check = JANTPL::checkDigit(code);
  FUZZ_REQUIRE(check.size() == 1 && check[0] >= '0' && check[0] <= '9');

  // Blanks at the ends, ASCII or full-width, never change the result.
  const std::string padded = " \x81\x40" + std::string(code) + "\x81\x40 ";
  FUZZ_REQUIRE(JANTPL::checkDigit(padded) == check);

  if (hasBlankEnd(code)) return;
  const std::size_t n = code.size();
  if (n == 7 || n == 12) {
    FUZZ_REQUIRE(verifies(std::string(code) + check));
  } else if (n == 8 || n == 13) {
    FUZZ_REQUIRE(verifies(std::string(code.substr(0, n - 1)) + check));
  } else {
    FUZZ_REQUIRE(check == "0");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = regiscan::fuzz::asText(data, size);
  const float position = regiscan::fuzz::takeFloat(text);
  checkDigits(text, position);
  checkCheckDigit(text);
  return 0;
}
