#pragma once
// The pace model: what each service call of the machine costs in machine time, in one table.

#include "services/machine_clock.h"

namespace regiscan {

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
