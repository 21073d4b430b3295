#include "services/amount_format.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace regiscan {

namespace {

// Digits of the magnitude grouped by threes from the right, "-" in front when negative, padded to the
// field; a figure too wide for the field comes whole behind "%" however much too wide it is.
std::string layOut(bool negative, std::string_view digits) {
  std::string figure;
  if (negative) figure.push_back('-');
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) figure.push_back(',');
    figure.push_back(digits[i]);
  }
  if (figure.size() > static_cast<std::size_t>(kAmountFieldWidth)) return "%" + figure;
  return std::string(kAmountFieldWidth - figure.size(), ' ') + figure;
}

}  // namespace

std::string formatAmount(double value) {
  // Machine arithmetic stops at "Overflow" before a value becomes infinite, so these never reach a screen.
  if (std::isnan(value)) return layOut(false, "NaN");
  if (std::isinf(value)) return layOut(value < 0, "Inf");
  double whole = std::round(value);  // halves away from zero
  // %.0f of a whole double prints its exact decimal digits, however large.
  char digits[320];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(whole));
  return layOut(whole < 0, digits);
}

std::string formatAmount(std::int32_t value) {
  auto magnitude = value < 0 ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  return layOut(value < 0, std::to_string(magnitude));
}

}  // namespace regiscan
