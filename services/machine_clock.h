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

// What each service call of the machine costs in machine time: a PC-9801 of its day.
struct PaceCosts {
  MachineTicks clearGraphics = ticksFromMicroseconds(30'000);  // filling a 640 x 400 page
  MachineTicks clearAll = ticksFromMicroseconds(32'000);
  MachineTicks clearText = ticksFromMicroseconds(3'000);
  MachineTicks selectScreen = ticksFromMicroseconds(1'000);
  MachineTicks selectMode = ticksFromMicroseconds(60'000);  // a mode change clears both pages
  MachineTicks setCursor = ticksFromMicroseconds(100);
  MachineTicks writeTextByte = ticksFromMicroseconds(300);
  MachineTicks fillBox = ticksFromMicroseconds(1'000);  // one 3 x 91 bar module
  MachineTicks pollKey = ticksFromMicroseconds(60);
  MachineTicks nextRandom = ticksFromMicroseconds(50);
  MachineTicks playTone = ticksFromMicroseconds(100);
  MachineTicks countLoopStep = ticksFromMicroseconds(10);  // one step of a counted pause
};

inline constexpr PaceCosts kPaceCosts{};

}  // namespace regiscan
