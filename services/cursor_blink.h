#pragma once
// The cursor's blink on a live monitor: lit for a half-period from its start, dark for the next,
// and so on. A plain state machine told the wall time; it reads no clock.

#include <chrono>

namespace regiscan {

class CursorBlink {
 public:
  using Clock = std::chrono::steady_clock;

  // The cursor is lit this long, then dark this long.
  static constexpr std::chrono::milliseconds kHalfPeriod{400};

  // A blink that starts, lit, at `start`.
  explicit CursorBlink(Clock::time_point start) : start_(start) {}

  // The blink starts afresh, lit, at `start`.
  void restart(Clock::time_point start) { start_ = start; }
  // Whether a visible cursor is lit at `wall` (not before the start).
  bool lit(Clock::time_point wall) const { return ((wall - start_) / kHalfPeriod) % 2 == 0; }
  // The first time after `wall` (not before the start) at which the cursor turns on or off.
  Clock::time_point next(Clock::time_point wall) const {
    return start_ + ((wall - start_) / kHalfPeriod + 1) * kHalfPeriod;
  }

 private:
  Clock::time_point start_;
};

}  // namespace regiscan
