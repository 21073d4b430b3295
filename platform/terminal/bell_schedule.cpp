#include "platform/terminal/bell_schedule.h"

namespace regiscan::terminal {

void BellSchedule::toneQueued(const ToneEvent& tone) {
  if (tone.divisor == 0) {
    last_.reset();
    return;
  }
  // Asked for within a tone-clock period of the last one's queueing: nothing else came between
  // the two requests.
  bool continues = last_ && last_->end == tone.start && tone.requested - last_->queued <= kToneClockCount;
  if (!continues) bells_.push_back(tone.start);
  last_ = tone;
}

void BellSchedule::tonesCut(MachineTicks at) {
  while (!bells_.empty() && bells_.back() >= at) bells_.pop_back();
  last_.reset();
}

int BellSchedule::takeDue(MachineTicks now) {
  int due = 0;
  while (!bells_.empty() && bells_.front() <= now) {
    bells_.pop_front();
    ++due;
  }
  return due;
}

}  // namespace regiscan::terminal
