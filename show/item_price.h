#pragma once
// The price of an item, read out of its item text each time it is scanned.

#include <string_view>

namespace regiscan {

// The numeric reading of a text (blanks skipped, sign, digits, point, exponent E or D); 0 when no number begins.
double numericValue(std::string_view text);

// The number after the first yen sign of the item text's half-width form, at most six bytes of it.
float itemPrice(std::string_view itemText);

}  // namespace regiscan
