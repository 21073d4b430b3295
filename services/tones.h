#pragma once
// The beeper's tone service: a queue of 38 tone records sounded one after another on
// the 600.6 Hz tone clock, with the wait rule that holds a request back. It knows
// periods and divisors, not audio devices: what it sounds is a timeline of tones.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "services/machine_clock.h"

namespace regiscan {

inline constexpr int kToneQueueSize = 38;

// One tone on the machine clock: sounding from `start` to `end`; divisor 0 is silence. It was
// asked for at `requested` and queued at `queued`, once the wait rule let the request go on.
struct ToneEvent {
  MachineTicks start = 0;
  MachineTicks end = 0;
  MachineTicks requested = 0;
  MachineTicks queued = 0;
  std::uint16_t periods = 0;  // length in tone-clock periods
  std::uint16_t divisor = 0;  // input clock / frequency, fraction dropped; 0 for silence
  double pitchHz() const { return divisor == 0 ? 0.0 : static_cast<double>(kInputClockHz) / divisor; }
};

// Receives the timeline as it is made.
class ToneSink {
 public:
  virtual ~ToneSink() = default;
  // A tone has been queued; its start and end are final unless a cut-off follows.
  virtual void toneQueued(const ToneEvent& tone) = 0;
  // Everything sounding or queued stops at `at`.
  virtual void tonesCut(MachineTicks at) = 0;
};

// A sink that keeps the whole timeline, cut-offs applied.
class ToneRecorder : public ToneSink {
 public:
  void toneQueued(const ToneEvent& tone) override { tones.push_back(tone); }
  void tonesCut(MachineTicks at) override;
  std::vector<ToneEvent> tones;
};

// The records sounding or waiting, oldest first, kept in place: a queue of at most 38 waiting behind
// the one sounding, in room that never grows, so queueing a tone never allocates.
class ToneRecords {
 public:
  bool empty() const { return count_ == 0; }
  const ToneEvent& front() const { return slots_[first_]; }
  const ToneEvent& back() const { return slots_[first_ + count_ - 1]; }
  const ToneEvent* begin() const { return slots_.data() + first_; }
  const ToneEvent* end() const { return begin() + count_; }
  void popFront() {
    ++first_;
    --count_;
  }
  void pushBack(const ToneEvent& tone) {
    if (count_ == slots_.size()) popFront();  // more than the queue can hold: the oldest goes
    // The records still held move to the front of the room when its end is reached.
    if (first_ + count_ == slots_.size()) {
      std::copy(begin(), end(), slots_.begin());
      first_ = 0;
    }
    slots_[first_ + count_] = tone;
    ++count_;
  }
  void clear() { first_ = count_ = 0; }

 private:
  std::array<ToneEvent, kToneQueueSize + 1> slots_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

class ToneService {
 public:
  // Queues a tone of `duration` clock ticks; returns the machine time at which the request
  // returns once the wait rule lets it. "Illegal function call" for a duration below 0 or
  // above 65535, or a frequency of 1 to 37 Hz or below 0. Duration 0 stops all tones.
  MachineTicks playTone(int frequency, float duration, MachineTicks now);
  // Stops the tone now sounding and empties the queue.
  void cutOff(MachineTicks now);
  // Periods left of the tone sounding at `t` (0 when none sounds).
  int periodsLeft(MachineTicks t) const;
  // Tones queued and not yet started at `t`.
  int tonesWaiting(MachineTicks t) const;
  // True while the tone clock runs at `t`.
  bool clockRunning(MachineTicks t) const { return !records_.empty() && t < records_.back().end; }
  // The time the last queued tone ends (or `t` when none is queued).
  MachineTicks silentFrom(MachineTicks t) const { return clockRunning(t) ? records_.back().end : t; }

  void addSink(ToneSink* sink) { sinks_.push_back(sink); }
  // `sink` hears nothing more; a sink about to be destroyed takes itself off so.
  void removeSink(ToneSink* sink) { std::erase(sinks_, sink); }

 private:
  void forget(MachineTicks t);
  ToneRecords records_;
  std::vector<ToneSink*> sinks_;
};

}  // namespace regiscan
