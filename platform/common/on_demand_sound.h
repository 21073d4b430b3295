#pragma once
// The beeper of a live face heard on the default audio device, the live sound's top layer: the
// DeviceSound (device_sound.h) is opened at the first tone (a silent show never touches it), kept
// up as the host looks, and at the end either played out within a limit or stopped at once.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/common/device_sound.h"
#include "platform/common/pacer.h"
#include "services/tones.h"

namespace regiscan {

class OnDemandSound : public ToneSink {
 public:
  using Clock = Pacer::Clock;
  // Opens a feed at `speed` machine seconds per wall second; nullptr, with the reason in `error`,
  // when there is no device.
  using Opener = std::function<std::unique_ptr<DeviceSound>(double speed, std::string& error)>;
  // Told, with the reason, when the device could not be opened.
  using NoDevice = std::function<void(const std::string& error)>;
  // Waits no later than the wall time it is given (a host may hear its events meanwhile).
  using Wait = std::function<void(Clock::time_point until)>;

  // At most this long for the last beep to play out before the device is closed.
  static constexpr Clock::duration kDrainLimit = std::chrono::seconds(1);
  // At most this long, after stop(), for the blocks the device holds to play out: the show was
  // dismissed and is gone from the screen already, so only the short fade still queued is waited
  // for, never the rest of a beep.
  static constexpr Clock::duration kStoppedDrainLimit = std::chrono::milliseconds(200);
  // While the sound plays out, an ending signal is looked for at least this often.
  static constexpr Clock::duration kDrainStep = std::chrono::milliseconds(10);
  // A device that takes nothing for this long while the show goes on has stalled: the sound is
  // given up for the run, and the show goes on silent.
  static constexpr std::chrono::milliseconds kStallLimit{1000};
  // While the sound plays out at the end, a device that takes nothing for this long is waited for
  // no more.
  static constexpr std::chrono::milliseconds kDrainStallLimit{250};

  // The sound of a machine held to the wall clock by `pacer` (which outlives it, and which the
  // sound moves to keep the audio device's pace where the sound goes on); unthrottled, the
  // show has no pace for its tones to keep and the device is never opened. `noDevice` is told once
  // when the device cannot be had.
  OnDemandSound(Pacer& pacer, NoDevice noDevice, Opener open = &DeviceSound::open);

  // The first tone opens the device, at most once; the tones then play on it.
  void toneQueued(const ToneEvent& tone) override;
  void tonesCut(MachineTicks at) override;

  // True while the device is open: the tones are heard on it.
  bool playing() const { return feed_ != nullptr; }
  // At machine time `now` and wall time `wall`, queues the sound that is final by now.
  void keepUp(MachineTicks now, Clock::time_point wall);
  // The program has ended: queues the rest of the sound, up to the end of the last ramp.
  void finish();
  // Queues the rest of the sound and waits while it plays out, kDrainLimit at the most, by `wait`
  // in steps of kDrainStep at the most (by default a sleep); an ending signal ends the wait at
  // once. The device is closed then.
  void drain(const Wait& wait = {});
  // Ends the sound at once without a click: what plays dies away over 2 ms, on the device that
  // stays open until close() or the end of this object.
  void stop();
  // Closes the device at once (one whose thread is stuck in it is left to itself).
  void close();
  // `lost` is told once, in a sentence, when a device that was open stalls and is given up.
  void whenLost(NoDevice lost) { lost_ = std::move(lost); }

 private:
  Pacer& pacer_;
  // Gives the device up, its reason told to lost_.
  void giveUp(const std::string& why);
  NoDevice noDevice_;
  NoDevice lost_;
  Opener open_;
  bool tried_ = false;
  std::unique_ptr<DeviceSound> feed_;
};

}  // namespace regiscan
