/*
 * Opens a sound feed when the first tone comes at a throttled pace, then hands tones, cuts and
 * pacing on to it. Without a feed the show runs silent. drain() queues the remaining sound, waits
 * while it plays and closes the feed.
 */
#include "platform/common/on_demand_sound.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/common/signal_flags.h"

namespace regiscan {

OnDemandSound::OnDemandSound(Pacer& pacer, NoDevice noDevice, Opener open)
    : pacer_(pacer), noDevice_(std::move(noDevice)), open_(std::move(open)) {}

void OnDemandSound::toneQueued(const ToneEvent& tone) {
  if (!tried_ && pacer_.throttled()) {
    // Set before opening, so a device that failed or was lost is not tried again.
    tried_ = true;
    std::string error;
    feed_ = open_(pacer_.speed(), error);
    if (!feed_ && noDevice_) noDevice_(error);
  }
  if (feed_) feed_->toneQueued(tone);
}

void OnDemandSound::tonesCut(MachineTicks at) {
  if (feed_) feed_->tonesCut(at);
}

void OnDemandSound::keepUp(MachineTicks now, Clock::time_point wall) {
  if (feed_ && feed_->stalled(wall, kStallLimit))
    giveUp("the audio device took no sound for a second; the show goes on silent");
  if (feed_) feed_->keepUp(now, pacer_, wall);
}

void OnDemandSound::giveUp(const std::string& why) {
  feed_.reset();
  if (lost_) lost_(why);
  lost_ = nullptr;
}

void OnDemandSound::close() {
  if (!feed_) return;
  // The flag is process-wide and stays set, so only a change across the reset means this feed's
  // device was left behind.
  bool before = audioDeviceAbandoned();
  feed_.reset();
  if (!before && audioDeviceAbandoned())
    giveUp("the audio device did not let go of its sound; it was left behind");
}

void OnDemandSound::finish() {
  if (feed_) feed_->finish();
}

void OnDemandSound::drain(const Wait& wait) {
  if (!feed_) return;
  feed_->finish();
  Clock::time_point until = Clock::now() + std::min<Clock::duration>(feed_->playingFor(), kDrainLimit);
  for (Clock::time_point wall = Clock::now();
       wall < until && signalflags::pendingEnding() == 0 && !feed_->stalled(wall, kDrainStallLimit);
       wall = Clock::now()) {
    // Steps longer than half of kDrainStallLimit would make stalled() restart its count at each
    // look and miss a stuck device.
    Clock::time_point step = std::min(until, wall + kDrainStep);
    if (wait) {
      wait(step);
    } else {
      std::this_thread::sleep_until(step);
    }
  }
  close();
}

void OnDemandSound::stop() {
  if (feed_) feed_->stop();
}

}  // namespace regiscan
