#pragma once
// When a change of the screen is shown: once the screen has kept still for a while in machine
// time, or at the latest a while after the change began. The show clears the text, writes a
// label, swaps the pages and writes a notice within about 10 ms; showing each step would cost a
// paint and a wake-up apiece for a picture nobody sees.

#include <cstdint>

#include "services/machine_clock.h"

namespace regiscan {

class ChangeSettle {
 public:
  // The screen is to have kept still this long, or the change to have begun this long ago.
  static constexpr MachineTicks kSettle = ticksFromMicroseconds(12'000);
  static constexpr MachineTicks kLatest = ticksFromMicroseconds(60'000);

  // The screen's version at machine time `now`: a change since the last look is noted.
  void look(std::uint64_t version, MachineTicks now) {
    if (version == seen_) return;
    seen_ = version;
    lastChange_ = now;
    if (!waiting_) firstChange_ = now;
    waiting_ = true;
  }
  // Whether a change waits to be shown.
  bool waiting() const { return waiting_; }
  // Whether the change waiting has settled by machine time `now`.
  bool settled(MachineTicks now) const {
    return waiting_ && (now - lastChange_ >= kSettle || now - firstChange_ >= kLatest);
  }
  // What the screen showed at its last look has been shown.
  void shown() { waiting_ = false; }
  // Everything is to be shown afresh, settled at machine time `now`.
  void redraw(MachineTicks now) {
    waiting_ = true;
    firstChange_ = lastChange_ = now - kLatest;
  }

 private:
  std::uint64_t seen_ = 0;
  bool waiting_ = true;
  MachineTicks firstChange_ = 0;
  MachineTicks lastChange_ = 0;
};

}  // namespace regiscan
