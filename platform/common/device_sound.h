#pragma once
// The beeper heard live on an audio device, the live sound's middle layer: a QueuedSound
// (queued_sound.h) on an opened device, the machine's tones rendered and queued a fixed latency
// behind machine time as the pacer maps it to the wall clock, at any speed.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/common/pacer.h"
#include "platform/common/queued_sound.h"
#include "services/tones.h"

namespace regiscan {

// An audio device as a SampleQueue, closed when destroyed.
class AudioDevice : public SampleQueue {
 public:
  // The most samples the device takes from its queue at once.
  virtual std::size_t blockSamples() const;
  // Samples the device has taken from its queue and not played yet; nullopt where it cannot tell
  // (half a block on average).
  virtual std::optional<std::size_t> playingSamples() { return std::nullopt; }
  // When the device last took a block from its queue (or opened); nullopt where it cannot tell,
  // and is then never seen to stall.
  virtual std::optional<std::chrono::steady_clock::time_point> lastTaken() { return std::nullopt; }
};

// Opens the default audio output for 48 kHz mono 16-bit in blocks of DeviceSound::kDeviceBlockSamples,
// with the sound libraries' complaints about the outputs they try kept off standard error;
// nullptr, with the reason in `error`, when there is none, when it does not open within a second
// (or before an ending signal) or this build has no audio. A device that does not open in time,
// or whose thread does not let go of it when it is closed, is left to itself for the rest of the
// process.
std::unique_ptr<AudioDevice> openAudioDevice(std::string& error);
// Whether an audio device was left to itself: the sound library must then not be stopped (that
// would wait for the device's stuck thread).
bool audioDeviceAbandoned();

// Hears the machine's tones (add it to the tone service, or hand it what the host hears).
class DeviceSound : public ToneSink {
 public:
  // A device takes samples in blocks of this many (10 ms) unless it says otherwise.
  static constexpr int kBlockSamples = 480;
  // The default output takes blocks of this many (40 ms): each block wakes the sound library's
  // thread once, and a longer block adds to the latency.
  static constexpr int kDeviceBlockSamples = 1920;
  // The sound is heard this much after its machine time beyond the device's block, which it takes
  // whole, and beyond half a block where the device cannot tell how much of it has played: the
  // device never runs dry when the host wakes a little late to feed it, and no tone is rendered
  // before it is known.
  static constexpr std::chrono::milliseconds kLatencyMargin{10};
  // Machine time the sound is rendered ahead of the wall clock at the most, so that at the
  // slowest speeds the queue stays short.
  static constexpr std::chrono::milliseconds kMostAhead{500};
  // The pacer is moved when the sound is heard more than kSteerBeyond earlier or later than it
  // should be, but less than kSteerWithin (further off, the device keeps no pace near the wall
  // clock's: it has stalled, or the pacer was restarted), by at most kMostSteered of the wall time
  // that passed.
  static constexpr std::chrono::milliseconds kSteerBeyond{3};
  static constexpr std::chrono::milliseconds kSteerWithin{200};
  static constexpr double kMostSteered = 0.05;

  // Plays on `device` at `speed` machine seconds per wall second.
  DeviceSound(std::unique_ptr<AudioDevice> device, double speed);
  // The feed on the default audio output; nullptr, with the reason in `error`, when there is none.
  static std::unique_ptr<DeviceSound> open(double speed, std::string& error);

  void toneQueued(const ToneEvent& tone) override { live_->toneQueued(tone); }
  void tonesCut(MachineTicks at) override { live_->tonesCut(at); }

  // At machine time `now` and wall time `wall`, queues the sound that is final by now, deep enough
  // for it to be heard latency() after the wall time the pacer gives it. Where the sound goes on
  // without a silence to stretch or shorten, a device that plays faster or slower than the wall
  // clock would take the sound ever earlier or later; the pacer is moved instead, by at most
  // kMostSteered of the wall time that passed, so that the machine keeps the device's pace.
  void keepUp(MachineTicks now, Pacer& pacer, Pacer::Wall wall);
  // The program has ended: queues the rest of the sound, up to the end of the last ramp.
  void finish();
  // How long after its machine time the sound is heard (25 ms in blocks of kBlockSamples).
  std::chrono::microseconds latency() const { return latency_; }
  // How long the device still plays what it holds, its last block included.
  std::chrono::milliseconds playingFor();
  // Ends the sound at once, without a click: what plays dies away over 2 ms.
  void stop();
  // Whether the device has taken nothing for `limit` up to `wall`: its thread is stuck (a sound
  // server that hangs, a reader that stopped reading).
  bool stalled(Pacer::Wall wall, std::chrono::milliseconds limit);

 private:
  std::unique_ptr<AudioDevice> device_;
  std::unique_ptr<QueuedSound> live_;
  std::chrono::microseconds latency_;
  std::optional<Pacer::Wall> lastFed_;
  std::optional<Pacer::Wall> lastLook_;  // when stalled() was last asked
  Pacer::Wall awake_{};                  // when this thread ran again after a gap
};

}  // namespace regiscan
