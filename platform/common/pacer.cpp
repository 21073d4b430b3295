/*
 * Converts between machine ticks and wall time along a line through one base point, machineBase_
 * at wallBase_, with the speed as its slope. look and wake ask where the machine stands on that
 * line, and restart moves the base point when the machine should go on from the present.
 */
#include "platform/common/pacer.h"

#include <algorithm>
#include <cmath>

namespace regiscan {

namespace {

double validSpeed(double speed) { return std::isfinite(speed) && speed > 0.0 ? speed : 0.0; }

}  // namespace

Pacer::Pacer(double speed, MachineTicks now, Wall wall, Clock::duration mostAhead)
    : speed_(validSpeed(speed)),
      // At the slowest speeds a look falls due at every service call: each costs more than a tick.
      lookEvery_(speed_ > 0.0
                     ? std::max<MachineTicks>(
                           1, static_cast<MachineTicks>(std::chrono::duration<double>(kLookEvery).count() *
                                                        speed_ * kInputClockHz))
                     : kUnthrottledLookEvery),
      machineBase_(now),
      wallBase_(wall),
      nextLook_(now),
      mostAhead_(mostAhead) {}

void Pacer::restart(MachineTicks now, Wall wall) {
  machineBase_ = now;
  wallBase_ = wall;
}

void Pacer::keyCame(MachineTicks now, Wall wall) {
  if (throttled() && wallOf(now) > wall) restart(now, wall);
}

Pacer::Wall Pacer::look(MachineTicks now, Wall wall) {
  nextLook_ = now + lookEvery_;
  if (!throttled()) return wall;
  Wall due = wallOf(now);
  // 300 ms behind, the machine starts afresh from `wall`; 200 ms behind, the base stays and it
  // catches up.
  if (due < wall - kMaxLag) {
    restart(now, wall);
    return wall;
  }
  return due;
}

std::optional<Pacer::Wall> Pacer::wake(MachineTicks now, Wall wall, bool changed) {
  Wall due = look(now, wall);
  if (!throttled() || due <= wall) return std::nullopt;
  // With the machine 30 ms ahead, a change is waited for (over 16 ms), but without one it runs on
  // under the default limit of 50 ms.
  if ((changed && due - wall > kShownEarly) || due - wall > mostAhead_) return due;
  return std::nullopt;
}

Pacer::Wall Pacer::wallOf(MachineTicks t) const {
  if (!throttled()) return wallBase_;
  double seconds = static_cast<double>(t - machineBase_) / (speed_ * kInputClockHz);
  return wallBase_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

MachineTicks Pacer::machineAt(Wall wall) const {
  if (!throttled()) return machineBase_;
  double seconds = std::chrono::duration<double>(wall - wallBase_).count();
  // floor rounds down for times before wallBase_ too, where a plain cast would round towards the
  // base.
  return machineBase_ + static_cast<MachineTicks>(std::floor(seconds * speed_ * kInputClockHz));
}

}  // namespace regiscan
