#pragma once
// Machine time held to wall time times a speed: a plain state machine that is told the machine
// time and the wall time and answers how long to wait; it reads no clock and knows no platform.

#include <chrono>
#include <optional>

#include "services/machine_clock.h"

namespace regiscan {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Wall = Clock::time_point;

  // A host looks at the wall clock this often in wall time: often enough for keys and pictures to
  // follow at once, seldom enough that the looks and the waits cost nothing.
  static constexpr Clock::duration kLookEvery = std::chrono::milliseconds(10);
  // Unthrottled, the machine time between two looks.
  static constexpr MachineTicks kUnthrottledLookEvery = ticksFromMicroseconds(1'000);
  // Unthrottled, or behind the wall clock, a live face still hears its window and shows the show
  // this often in wall time.
  static constexpr Clock::duration kUnthrottledFrame = std::chrono::milliseconds(16);
  // A machine further behind the wall clock than this has been held up (the window was dragged,
  // the process stopped, the computer slept, the terminal was slow): it goes on from the present
  // instead of racing to catch up.
  static constexpr Clock::duration kMaxLag = std::chrono::milliseconds(250);
  // A machine with nothing new to show runs on without waiting until it is this far ahead of the
  // wall clock: its host wakes only when something is due, and a key waits at most this much
  // longer for the machine's next key poll.
  static constexpr Clock::duration kMostAhead = std::chrono::milliseconds(50);
  // The same for a host whose wait ends at once when a key comes and that then tells keyCame: the
  // key is answered as soon as if the machine had not run ahead, so the machine may run further
  // ahead and the host wake only about as often as the picture changes.
  static constexpr Clock::duration kMostAheadKeyWoken = std::chrono::milliseconds(150);
  // A change due sooner than this (a display frame) is shown at once: a picture a frame early is
  // not seen, and the host saves a wake.
  static constexpr Clock::duration kShownEarly = std::chrono::milliseconds(16);

  // Holds machine time to `speed` machine seconds per wall second from machine time `now` at wall
  // time `wall`; a speed of 0 or less (or not finite) is unthrottled: the machine never waits.
  // With nothing new to show the machine runs up to `mostAhead` ahead of the wall clock.
  Pacer(double speed, MachineTicks now, Wall wall, Clock::duration mostAhead = kMostAhead);

  bool throttled() const { return speed_ > 0.0; }
  // Machine seconds per wall second; 0 when unthrottled.
  double speed() const { return speed_; }

  // Whether the machine has come to the time of the host's next look.
  bool lookDue(MachineTicks now) const { return now >= nextLook_; }
  // The host looks at machine time `now` and wall time `wall`: returns the wall time it waits for
  // before the machine goes on (not after `wall` when it need not wait, always `wall` unthrottled)
  // and sets the next look. A machine more than kMaxLag behind is due at `wall` from now on.
  Wall look(MachineTicks now, Wall wall);
  // The wake rule, a look that sleeps only when something is due: when `changed` (what shows
  // differs from what was last shown) and the change is due more than kShownEarly from now, or
  // when the machine is more than mostAhead ahead, the wall time to wait for, as look gives it;
  // nullopt when the machine goes on at once (nothing due, or not so far ahead, or unthrottled).
  std::optional<Wall> wake(MachineTicks now, Wall wall, bool changed);
  // Machine time `now` is wall time `wall` from here on: after a hold, a stop or a repaint that
  // took its time.
  void restart(MachineTicks now, Wall wall);
  // A key came at wall time `wall`, the machine at `now`: a machine ahead of the wall clock goes on
  // from the present, so that it reaches its next key poll as soon as if it had not run ahead.
  void keyCame(MachineTicks now, Wall wall);

  // The wall time at which machine time `t` is due (throttled only; the start unthrottled).
  Wall wallOf(MachineTicks t) const;
  // The machine time due at wall time `wall` (throttled only; the start unthrottled).
  MachineTicks machineAt(Wall wall) const;

 private:
  double speed_;
  MachineTicks lookEvery_;
  MachineTicks machineBase_;
  Wall wallBase_;
  MachineTicks nextLook_;
  Clock::duration mostAhead_;
};

}  // namespace regiscan
