#pragma once
// Sums of money as 23-column figures with thousands separators.

#include <cstdint>
#include <string>

namespace regiscan {

// The pattern's width in columns: "###,###,###,###,###,###".
inline constexpr int kAmountFieldWidth = 23;

// The figure right-aligned in 23 columns; a figure 1 to 4 characters too wide comes whole behind "%".
std::string formatAmount(double value);
std::string formatAmount(std::int32_t value);

}  // namespace regiscan
