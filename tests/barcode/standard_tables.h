#pragma once
// The EAN-13 number sets and parity rows as printed in the standard (ISO/IEC 15420), typed here
// on their own so that the library's derived tables are checked against them.

#include <array>
#include <string_view>

namespace JANTPL::testing {

// Number set A, digits 0..9.
inline constexpr std::array<std::string_view, 10> kStandardSetA = {
    "0001101", "0011001", "0010011", "0111101", "0100011",
    "0110001", "0101111", "0111011", "0110111", "0001011",
};

// Number set B, digits 0..9.
inline constexpr std::array<std::string_view, 10> kStandardSetB = {
    "0100111", "0110011", "0011011", "0100001", "0011101",
    "0111001", "0000101", "0010001", "0001001", "0010111",
};

// Number set C, digits 0..9.
inline constexpr std::array<std::string_view, 10> kStandardSetC = {
    "1110010", "1100110", "1101100", "1000010", "1011100",
    "1001110", "1010000", "1000100", "1001000", "1110100",
};

// The sets of the six left-half digits by leading digit, A or B.
inline constexpr std::array<std::string_view, 10> kStandardParity = {
    "AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB", "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA",
};

}  // namespace JANTPL::testing
