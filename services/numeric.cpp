#include "services/numeric.h"

#include <cfenv>
#include <cmath>

namespace regiscan {

namespace {

// Nearest whole number, ties to even, independent of the current rounding mode.
double roundHalfEven(double value) {
  double whole = std::floor(value);
  double fraction = value - whole;
  if (fraction > 0.5) return whole + 1.0;
  if (fraction < 0.5) return whole;
  return std::fmod(whole, 2.0) == 0.0 ? whole : whole + 1.0;
}

}  // namespace

std::int16_t roundToInt16(double value) {
  if (std::isnan(value)) throw FatalError(kOverflow);
  double r = roundHalfEven(value);
  if (r < -32768.0 || r > 32767.0) throw FatalError(kOverflow);
  return static_cast<std::int16_t>(r);
}

std::int32_t roundToInt32(double value) {
  if (std::isnan(value)) throw FatalError(kOverflow);
  double r = roundHalfEven(value);
  if (r < -2147483648.0 || r > 2147483647.0) throw FatalError(kOverflow);
  return static_cast<std::int32_t>(r);
}

float floorSingle(float value) { return std::floor(value); }

double floorDouble(double value) { return std::floor(value); }

double addInt32AndSingle(std::int32_t integer, float single) {
  if (integer > -16777216 && integer < 16777216) {
    float sum = static_cast<float>(integer) + single;
    return static_cast<double>(sum);
  }
  return static_cast<double>(integer) + static_cast<double>(single);
}

}  // namespace regiscan
