#pragma once
// The price of an item, read out of its item text each time it is scanned.

#include <string_view>

namespace regiscan {

// The numeric reading of a Shift-JIS text (blanks skipped anywhere, sign, digits, point, exponent E or D),
// correctly rounded; full-width digits (the two-byte characters 0x824F to 0x8258) count as digits; 0 when
// no number begins or the value is below the double range, "Overflow" when it is beyond it.
double numericValue(std::string_view text);

// The number in at most six bytes after the first yen sign of the item text's half-width form, stored as a
// single (0 below the normal single range, "Overflow" beyond it).
float itemPrice(std::string_view itemText);

}  // namespace regiscan
