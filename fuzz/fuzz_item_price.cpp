// numericValue and itemPrice on any bytes: the only error is "Overflow", every result is finite, a
// text with no digit reads 0, plain ASCII numbers read as the C library's strtod reads them, and
// full-width digits, leading blanks and a minus sign act as they should.

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "services/half_width.h"
#include "services/numeric.h"
#include "show/item_price.h"

namespace {

// A reading: the value, or nullopt for the fatal error "Overflow"; any other error stops the run.
template <typename T, typename F>
std::optional<T> reading(F&& read) {
  try {
    T value = read();
    FUZZ_REQUIRE(std::isfinite(value));
    return value;
  } catch (const regiscan::FatalError& e) {
    FUZZ_REQUIRE(std::string_view(e.what()) == regiscan::kOverflow);
    return std::nullopt;
  }
}

std::optional<double> valueOf(std::string_view text) {
  return reading<double>([&] { return regiscan::numericValue(text); });
}

std::optional<float> priceOf(std::string_view text) {
  return reading<float>([&] { return regiscan::itemPrice(text); });
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The value strtod gives for an ASCII text of number characters and blanks, blanks taken out and the
// exponent letter D read as E; it does not apply to any other text, nor where strtod reports a range
// error below the double range.
struct StrtodReading {
  bool applies = false;
  bool overflow = false;
  double value = 0.0;
};

StrtodReading strtodReading(std::string_view text) {
  std::string plain;
  for (char c : text) {
    if (isBlank(c)) continue;
    if (c == 'd' || c == 'D') c = 'e';
    if (std::string_view("0123456789+-.eE").find(c) == std::string_view::npos) return {};
    plain += c;
  }
  errno = 0;
  const double value = std::strtod(plain.c_str(), nullptr);
  if (errno == ERANGE) {
    if (std::isinf(value)) return {true, true, 0.0};
    return {};
  }
  return {true, false, value};
}

// The price rule's last step: a double stored as a single, 0 below the normal range, "Overflow" beyond.
std::optional<float> asSingle(std::optional<double> value) {
  if (!value) return std::nullopt;
  const auto single = static_cast<float>(*value);
  if (std::isinf(single)) return std::nullopt;
  return std::fabs(single) < FLT_MIN ? 0.0f : single;
}

void checkNumericValue(std::string_view text) {
  const std::optional<double> value = valueOf(text);

  bool mayHoldDigit = false;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    mayHoldDigit = mayHoldDigit || (b >= '0' && b <= '9') || (b >= 0x4F && b <= 0x58);
  }
  if (!mayHoldDigit) FUZZ_REQUIRE(value == 0.0);

  FUZZ_REQUIRE(valueOf(" \t\r\n" + std::string(text)) == value);

  std::size_t first = 0;
  while (first < text.size() && isBlank(text[first])) ++first;
  if (first == text.size() || (text[first] != '+' && text[first] != '-')) {
    const std::optional<double> negated = valueOf("-" + std::string(text));
    FUZZ_REQUIRE(negated.has_value() == value.has_value());
    if (value) FUZZ_REQUIRE(*negated == -*value);
  }

  if (!isAscii(text)) return;
  if (const StrtodReading reference = strtodReading(text); reference.applies) {
    FUZZ_REQUIRE(value.has_value() != reference.overflow);
    if (value) FUZZ_REQUIRE(*value == reference.value);
  }
  std::string fullWidth;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      fullWidth += '\x82';
      fullWidth += static_cast<char>(0x4F + (c - '0'));
    } else {
      fullWidth += c;
    }
  }
  FUZZ_REQUIRE(valueOf(fullWidth) == value);
}

void checkItemPrice(std::string_view text) {
  const std::optional<float> price = priceOf(text);
  // Pure ASCII with no yen sign is read from its first byte.
  if (isAscii(text) && text.find('\\') == std::string_view::npos) {
    FUZZ_REQUIRE(price == asSingle(valueOf(text.substr(0, 6))));
  }
  // After a full-width yen sign in front, the price is read from the half-width form of the rest.
  const std::string half = regiscan::toHalfWidth(text);
  FUZZ_REQUIRE(priceOf("\x81\x8F" + std::string(text)) ==
               asSingle(valueOf(std::string_view(half).substr(0, 6))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = regiscan::fuzz::asText(data, size);
  checkNumericValue(text);
  checkItemPrice(text);
  return 0;
}
