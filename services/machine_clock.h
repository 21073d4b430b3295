#pragma once
// Machine time: the one time base of the machine, counted in cycles of the timer's
// 2,457,600 Hz input clock so that tone-clock periods and service costs are exact.

#include <cstdint>

namespace regiscan {

using MachineTicks = std::int64_t;

inline constexpr std::int64_t kInputClockHz = 2'457'600;
// The tone clock's counter: one period is 4092 input-clock cycles (600.6 Hz).
inline constexpr std::int64_t kToneClockCount = 4092;
inline constexpr double kToneClockHz = static_cast<double>(kInputClockHz) / kToneClockCount;

// Machine ticks for a duration in microseconds, rounded to the nearest cycle.
constexpr MachineTicks ticksFromMicroseconds(std::int64_t us) {
  return (us * kInputClockHz + 500'000) / 1'000'000;
}
constexpr double secondsFromTicks(MachineTicks t) { return static_cast<double>(t) / kInputClockHz; }

}  // namespace regiscan
