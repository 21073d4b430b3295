#include "platform/terminal/audio_player.h"

#include "platform/common/quiet_stderr.h"

#ifdef REGISCAN_TERMINAL_SDL2
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <vector>

namespace regiscan {

#ifdef REGISCAN_TERMINAL_SDL2

namespace {

// How far ahead of the machine clock samples are queued: enough to ride over a slow step of the show.
constexpr std::int64_t kLeadSamples = kSampleRate * 60 / 1000;

class SdlAudioPlayer : public AudioPlayer {
 public:
  explicit SdlAudioPlayer(SDL_AudioDeviceID device) : device_(device) { SDL_PauseAudioDevice(device_, 0); }
  ~SdlAudioPlayer() override {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  ToneSink& sink() override { return renderer_; }

  void keepUp(MachineTicks now) override {
    std::int64_t due = sampleAtTick(now);
    if (SDL_GetQueuedAudioSize(device_) == 0 && renderer_.samplesRendered() < due) {
      // The device ran dry while the machine was held up: skip what should already have sounded,
      // so the sound stays with the machine clock instead of lagging behind it from now on.
      samples_.clear();
      renderer_.renderUntil(now, samples_);
    }
    samples_.clear();
    renderer_.renderUntil(tickAtSample(due + kLeadSamples), samples_);
    if (!samples_.empty()) {
      SDL_QueueAudio(device_, samples_.data(), static_cast<Uint32>(samples_.size() * sizeof(std::int16_t)));
    }
  }

 private:
  SDL_AudioDeviceID device_;
  SoundRenderer renderer_;
  std::vector<std::int16_t> samples_;
};

}  // namespace

std::unique_ptr<AudioPlayer> openAudioPlayer() {
  QuietStandardError quiet;
  // SIGINT and SIGTERM belong to the terminal session, which puts the terminal back before it ends.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlAudioPlayer>(device);
}

#else

std::unique_ptr<AudioPlayer> openAudioPlayer() { return nullptr; }

#endif

}  // namespace regiscan
