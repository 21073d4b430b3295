#pragma once
// JANTPL: JAN (EAN-13 and EAN-8) codes as the bit image of a 24-pin dot-matrix
// printer, one ESC "*" 33 command. Depends on the C++ standard library only;
// every result is a new string owned by the caller.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace JANTPL {

// Number set A of the EAN-13 standard, the odd-parity left-half patterns of digits 0..9.
inline constexpr std::array<std::string_view, 10> kSetA = {
    "0001101", "0011001", "0010011", "0111101", "0100011",
    "0110001", "0101111", "0111011", "0110111", "0001011",
};

// Modules of one digit in any set.
inline constexpr std::size_t kDigitModules = 7;

namespace detail {

// Sets A, B and C back to back, 7 characters a digit: C is A inverted, B is C read backwards.
constexpr std::array<char, 30 * kDigitModules> buildDigitPatternText() {
  std::array<char, 30 * kDigitModules> text{};
  for (std::size_t d = 0; d < 10; ++d) {
    for (std::size_t m = 0; m < kDigitModules; ++m) {
      const char a = kSetA[d][m];
      const char c = a == '1' ? '0' : '1';
      text[d * kDigitModules + m] = a;
      text[(20 + d) * kDigitModules + m] = c;
      text[(10 + d) * kDigitModules + (kDigitModules - 1 - m)] = c;
    }
  }
  return text;
}

inline constexpr std::array<char, 30 * kDigitModules> kDigitPatternText = buildDigitPatternText();

constexpr std::array<std::string_view, 30> buildDigitPatterns() {
  std::array<std::string_view, 30> patterns{};
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    patterns[i] = std::string_view(kDigitPatternText.data() + i * kDigitModules, kDigitModules);
  }
  return patterns;
}

}  // namespace detail

// The module texts of digits 0..9 in set A (entries 0..9), set B (10..19) and set C (20..29).
inline constexpr std::array<std::string_view, 30> digitPatterns = detail::buildDigitPatterns();

// The sets of the six left-half digits of an EAN-13 code by its leading digit, "0" set A, "1" set B.
inline constexpr std::array<std::string_view, 10> parityRows = {
    "000000", "001011", "001101", "001110", "010011", "011001", "011100", "010101", "010110", "011010",
};

// The start and end guard.
inline constexpr std::string_view kEdgeGuard = "101";

// The centre guard.
inline constexpr std::string_view kCentreGuard = "01010";

// Modules of a 13-digit and of an 8-digit code, guards included.
inline constexpr std::size_t kJan13Modules = 95;
inline constexpr std::size_t kJan8Modules = 67;

// The value 0..9 of the byte at 1-based `position`; any other byte, or none, gives 0.
// A position that is not whole is rounded half to even; one that rounds below 1 or past the end,
// and NaN, gives no byte.
float digitAt(std::string_view text, float position);

// digitAt with 0 and 1 exchanged.
float invertedDigitAt(std::string_view text, float position);

// The modulo-10 check digit ("0".."9") of a 7/12-digit code or of the data digits of an 8/13-digit one.
// Blanks (0x20 and 0x81 0x40) at both ends are removed first; any other length gives "0".
std::string checkDigit(std::string_view code);

// One "1" (dark) or "0" (light) per module, left to right: 95 for a 13-byte code, 67 for an 8-byte
// code (non-digits read as 0, the check digit encoded as given), empty for any other length.
std::string modulePattern(std::string_view code);

// The printer columns of a 13- or 8-byte code's bit image, the header's count: its modules times the
// whole part of `scale` (none for NaN or a scale below 1, or for any other length), or 0 when that
// exceeds 65,535 (a 13-digit code above scale 689, an 8-digit one above 978, any infinity), so the
// two count bytes always tell exactly how many 3-byte columns follow.
std::size_t columnCount(std::string_view code, float scale);

// The bit-image string of a 13- or 8-byte code, `scale` columns per module, a bar 0xFF 0xFF 0xFF.
// 5 + 3 × columnCount(code, scale) bytes; for any other length, or a count of 0, 1B 2A 21 00 00.
std::string janBitImage(std::string_view code, float scale);

// As janBitImage, a bar being 0x00 0x7E 0x00.
std::string janBitImageShort(std::string_view code, float scale);

}  // namespace JANTPL
