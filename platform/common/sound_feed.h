#pragma once
// The beeper heard live on an audio device: the machine's tones rendered and queued a fixed
// latency behind machine time as the pacer maps it to the wall clock, at any speed.

#include <chrono>
#include <memory>
#include <string>

#include "platform/common/live_sound.h"
#include "platform/common/pacer.h"
#include "services/tones.h"

namespace regiscan {

// An audio device as a SampleQueue, closed when destroyed.
class AudioDevice : public SampleQueue {};

// Opens the default audio output for 48 kHz mono 16-bit in blocks of SoundFeed::kBlockSamples,
// with the sound libraries' complaints about the outputs they try kept off standard error;
// nullptr, with the reason in `error`, when there is none or this build has no audio.
std::unique_ptr<AudioDevice> openAudioDevice(std::string& error);

// Hears the machine's tones (add it to the tone service, or hand it what the host hears).
class SoundFeed : public ToneSink {
 public:
  // The device takes samples in blocks of this many (10 ms).
  static constexpr int kBlockSamples = 480;
  // The sound is heard this much after its machine time, so the device never runs dry between two
  // looks of the host, and no tone is rendered before it is known.
  static constexpr std::chrono::milliseconds kLatency{25};
  // Machine time the sound is rendered ahead of the wall clock at the most, so that at the
  // slowest speeds the queue stays short.
  static constexpr std::chrono::milliseconds kMostAhead{500};

  // Plays on `device` at `speed` machine seconds per wall second.
  SoundFeed(std::unique_ptr<AudioDevice> device, double speed);
  // The feed on the default audio output; nullptr, with the reason in `error`, when there is none.
  static std::unique_ptr<SoundFeed> open(double speed, std::string& error);

  void toneQueued(const ToneEvent& tone) override { live_->toneQueued(tone); }
  void tonesCut(MachineTicks at) override { live_->tonesCut(at); }

  // At machine time `now` and wall time `wall`, queues the sound that is final by now, deep enough
  // for it to be heard kLatency after the wall time the pacer gives it.
  void keepUp(MachineTicks now, const Pacer& pacer, Pacer::Wall wall);
  // The program has ended: queues the rest of the sound, up to the end of the last ramp.
  void finish();
  // How long the device still plays what it holds, its last block included.
  std::chrono::milliseconds playingFor();
  // Ends the sound at once, without a click: what plays dies away over 2 ms.
  void stop();

 private:
  std::unique_ptr<AudioDevice> device_;
  std::unique_ptr<LiveSound> live_;
};

}  // namespace regiscan
