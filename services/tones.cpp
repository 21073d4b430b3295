/*
 * Schedules beeper tones on the machine clock and reports them to the registered sinks. playTone
 * turns a duration into tone-clock periods, moves a local time forward until the wait rule is met,
 * queues the record and returns that time. cutOff empties the records and has the sinks trim their
 * timelines. Ended records can linger until the next playTone, so the queries compare times
 * instead of counting records.
 */
#include "services/tones.h"

#include <algorithm>
#include <cmath>

#include "services/numeric.h"

namespace regiscan {

void ToneRecorder::tonesCut(MachineTicks at) {
  std::erase_if(tones, [at](const ToneEvent& t) { return t.start >= at; });
  for (auto& t : tones) t.end = std::min(t.end, at);
}

void ToneService::forget(MachineTicks t) {
  while (!records_.empty() && records_.front().end <= t) records_.popFront();
}

int ToneService::periodsLeft(MachineTicks t) const {
  for (const auto& r : records_) {
    // Only whole elapsed periods are taken off, so the period in progress still counts and a
    // sounding tone has at least 1 left.
    if (r.start <= t && t < r.end) return r.periods - static_cast<int>((t - r.start) / kToneClockCount);
  }
  return 0;
}

int ToneService::tonesWaiting(MachineTicks t) const {
  return static_cast<int>(
      std::count_if(records_.begin(), records_.end(), [t](const ToneEvent& r) { return r.start > t; }));
}

MachineTicks ToneService::playTone(int frequency, float duration, MachineTicks now) {
  if (std::isnan(duration) || duration < 0.0f) throw FatalError(kIllegalFunctionCall);
  if (duration == 0.0f) {
    cutOff(now);
    return now;
  }
  float rounded = std::nearbyint(duration);
  if (rounded > 65535.0f) throw FatalError(kIllegalFunctionCall);
  float product = duration * 22.0f;
  std::int32_t n = product > 65535.0f ? 65535 : roundToInt32(product);
  if (n == 0) return now;

  MachineTicks t = now;
  forget(t);
  // Hold the request while the sounding tone has 2 or more periods left, while 2 or more
  // tones wait, and while the queue is full.
  for (;;) {
    int left = periodsLeft(t);
    int waiting = tonesWaiting(t);
    if (left < 2 && waiting < 2 && waiting < kToneQueueSize) break;
    MachineTicks next = t;
    if (left >= 2) {
      for (const auto& r : records_) {
        // One period before the tone's end, the first moment at which periodsLeft falls to 1.
        if (r.start <= t && t < r.end) next = r.start + (r.periods - 1) * kToneClockCount;
      }
    } else {
      for (const auto& r : records_) {
        if (r.start > t) {
          next = r.start;
          break;
        }
      }
    }
    // Moving by at least one tick keeps the loop from standing still.
    t = std::max(next, t + 1);
    forget(t);
  }

  // Tested after the duration, so a request of duration 0 stops the tones whatever its frequency.
  if (frequency < 0 || (frequency >= 1 && frequency <= 37) || frequency > 32767)
    throw FatalError(kIllegalFunctionCall);
  // A duration of 2 gives n = 44 and 44 + 22 = 66 periods; from n = 43690 on the length stays at
  // 65535.
  std::int32_t length = std::min<std::int32_t>(n + n / 2, 65535);
  ToneEvent tone;
  tone.requested = now;
  tone.queued = t;
  tone.periods = static_cast<std::uint16_t>(length);
  tone.divisor = frequency == 0 ? 0 : static_cast<std::uint16_t>(kInputClockHz / frequency);
  // A stopped tone clock starts now and takes the record at its first period.
  tone.start = clockRunning(t) ? records_.back().end : t + kToneClockCount;
  tone.end = tone.start + static_cast<MachineTicks>(length) * kToneClockCount;
  records_.pushBack(tone);
  for (auto* s : sinks_) s->toneQueued(tone);
  return t;
}

void ToneService::cutOff(MachineTicks now) {
  // Asked before the records are cleared, since clockRunning reads them.
  bool anything = clockRunning(now);
  records_.clear();
  if (anything) {
    for (auto* s : sinks_) s->tonesCut(now);
  }
}

}  // namespace regiscan
