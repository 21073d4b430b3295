#include "platform/common/sound_feed.h"

#include <algorithm>
#include <cstdint>

#ifdef REGISCAN_HAVE_SDL_AUDIO
#include <SDL.h>
#endif

#include "platform/common/quiet_stderr.h"
#include "services/sound.h"

namespace regiscan {

namespace {

#ifdef REGISCAN_HAVE_SDL_AUDIO

// The default SDL audio device, fed through SDL's queue; closed and its subsystem stopped when
// destroyed.
class SdlAudioDevice : public AudioDevice {
 public:
  SdlAudioDevice(SDL_AudioDeviceID id) : id_(id) { SDL_PauseAudioDevice(id_, 0); }
  ~SdlAudioDevice() override {
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::size_t queuedSamples() override { return SDL_GetQueuedAudioSize(id_) / sizeof(std::int16_t); }
  void queue(const std::int16_t* samples, std::size_t count) override {
    SDL_QueueAudio(id_, samples, static_cast<Uint32>(count * sizeof(std::int16_t)));
  }
  void clear() override { SDL_ClearQueuedAudio(id_); }
  void hold() override { SDL_LockAudioDevice(id_); }
  void release() override { SDL_UnlockAudioDevice(id_); }

 private:
  SDL_AudioDeviceID id_;
};

#endif

}  // namespace

std::unique_ptr<AudioDevice> openAudioDevice(std::string& error) {
#ifdef REGISCAN_HAVE_SDL_AUDIO
  QuietStandardError quiet;
  // The ending signals are the program's, caught for the whole run: SDL must not take them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = SoundFeed::kBlockSamples;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlAudioDevice>(id);
#else
  error = "this build has no audio";
  return nullptr;
#endif
}

SoundFeed::SoundFeed(std::unique_ptr<AudioDevice> device, double speed)
    : device_(std::move(device)), live_(std::make_unique<LiveSound>(*device_, speed)) {}

std::unique_ptr<SoundFeed> SoundFeed::open(double speed, std::string& error) {
  std::unique_ptr<AudioDevice> device = openAudioDevice(error);
  if (!device) return nullptr;
  return std::make_unique<SoundFeed>(std::move(device), speed);
}

void SoundFeed::keepUp(MachineTicks now, const Pacer& pacer, Pacer::Wall wall) {
  // A tone queued from now on starts one tone-clock period later at the soonest, so the sound up
  // to then is final (unless the program ends and cuts it).
  MachineTicks until = std::min(now + kToneClockCount, pacer.machineAt(wall + kMostAhead));
  // The queue holds the sound from the wall clock's present to `until`, plus the latency, less
  // what the device has taken already (half a block on average).
  double seconds = std::chrono::duration<double>(pacer.wallOf(until) - wall + kLatency).count();
  auto want = static_cast<std::int64_t>(seconds * kSampleRate) - kBlockSamples / 2;
  live_->feed(until, std::max<std::int64_t>(want, 0));
}

void SoundFeed::finish() { live_->finish(); }

std::chrono::milliseconds SoundFeed::playingFor() {
  auto queued = static_cast<std::int64_t>(device_->queuedSamples());
  return std::chrono::milliseconds((queued + 2 * kBlockSamples) * 1000 / kSampleRate);
}

void SoundFeed::stop() { live_->fadeOut(); }

}  // namespace regiscan
