/*
 * Holds the number rules kept out of line; an integer strictly between -2^24 and 2^24 is exact as
 * a single, so only there is the sum rounded to single.
 */
#include "services/numeric.h"

#include <cmath>

namespace regiscan {

void overflow() { throw FatalError(kOverflow); }

double floorDouble(double value) { return std::floor(value); }

double addInt32AndSingle(std::int32_t integer, float single) {
  if (integer > -16777216 && integer < 16777216) {
    float sum = static_cast<float>(integer) + single;
    return static_cast<double>(sum);
  }
  return static_cast<double>(integer) + static_cast<double>(single);
}

}  // namespace regiscan
