#pragma once
// The terminal's stand-in for the beeper: one bell for each beep of the tone timeline. A beep is
// a run of sounding tones that join end to start, each asked for as soon as the one before it
// was queued; tones that join but were asked for after other work are the next beep.

#include <deque>
#include <optional>

#include "services/tones.h"

namespace regiscan::terminal {

class BellSchedule : public ToneSink {
 public:
  void toneQueued(const ToneEvent& tone) override;
  // Bells of beeps that would have started at or after `at` do not ring.
  void tonesCut(MachineTicks at) override;
  // How many bells are due by machine time `now`; they are taken off the schedule.
  int takeDue(MachineTicks now);
  // Whether a bell is due by machine time `now`.
  bool dueBy(MachineTicks now) const { return !bells_.empty() && bells_.front() <= now; }

 private:
  std::deque<MachineTicks> bells_;
  // The last sounding tone, while no silence and no cut has come after it.
  std::optional<ToneEvent> last_;
};

}  // namespace regiscan::terminal
