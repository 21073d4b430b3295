#pragma once
// The number rules every part of the machine and the show follows: IEEE 754
// single and double arithmetic one operation at a time, conversions to 16- and
// 32-bit integers rounding half to even, floor in the operand's own type, and
// the fatal errors that end the program. "Overflow" comes from a rounding to an
// integer out of range; "Illegal function call" from a service called outside its
// ranges; "Division by zero" would come from a division by zero, which no
// operation of the machine or the show makes: it is named for the message table.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace regiscan {

// The system's fatal error messages, byte for byte.
inline constexpr const char* kOverflow = "Overflow";
inline constexpr const char* kDivisionByZero = "Division by zero";
inline constexpr const char* kIllegalFunctionCall = "Illegal function call";

// A fatal error of the machine; what() is the system's own message.
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] void overflow();

// The nearest whole number, ties to even, by adding and taking away 2^52: exact in IEEE double
// arithmetic for every magnitude below 2^52 (above it every double is whole already).
inline double nearestEven(double value) {
  constexpr double kTwoTo52 = 4503599627370496.0;
  double magnitude = std::fabs(value);
  if (!(magnitude < kTwoTo52)) return value;
  return std::copysign((magnitude + kTwoTo52) - kTwoTo52, value);
}

// Rounds to the nearest 16-bit integer, ties to even; "Overflow" outside -32768..32767 or for NaN.
inline std::int16_t roundToInt16(double value) {
  double r = nearestEven(value);
  if (!(r >= -32768.0 && r <= 32767.0)) overflow();
  return static_cast<std::int16_t>(r);
}

// Rounds to the nearest 32-bit integer, ties to even; "Overflow" outside the 32-bit range or for NaN.
inline std::int32_t roundToInt32(double value) {
  double r = nearestEven(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) overflow();
  return static_cast<std::int32_t>(r);
}

// The largest whole number not above the value, as a single. Below 2^23 in magnitude a single may
// have a fraction, and cutting it off through a 32-bit integer is exact (std::floor is a library
// call on baseline x86-64); a whole value, -0 included, comes back as it is, and so do the others.
inline float floorSingle(float value) {
  if (!(std::fabs(value) < 8388608.0f)) return value;
  auto cut = static_cast<float>(static_cast<std::int32_t>(value));
  if (cut == value) return value;
  return cut > value ? cut - 1.0f : cut;
}

// The largest whole number not above the value, as a double.
double floorDouble(double value);

// A 32-bit integer as it enters a floating expression: exact, as a single below 2^24 in magnitude.
// Adding a single to a 32-bit integer is a single operation below 2^24 and a double one above.
double addInt32AndSingle(std::int32_t integer, float single);

}  // namespace regiscan
