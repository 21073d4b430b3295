#include "platform/common/device_sound.h"

#include <algorithm>
#include <cstdint>
#include <deque>

#ifdef REGISCAN_HAVE_SDL_AUDIO
#include <SDL.h>
#endif

#include "platform/common/quiet_stderr.h"
#include "services/sound.h"

namespace regiscan {

namespace {

#ifdef REGISCAN_HAVE_SDL_AUDIO

// The default SDL audio device, fed from a queue of its own that SDL's thread takes its blocks
// from, so that it knows how much of the last block it took is still to play; closed and its
// subsystem stopped when destroyed.
class SdlAudioDevice : public AudioDevice {
 public:
  using Clock = std::chrono::steady_clock;

  ~SdlAudioDevice() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // Opens the default output; false, with the reason in `error`, when there is none.
  bool open(std::string& error) {
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = DeviceSound::kDeviceBlockSamples;
    want.callback = &SdlAudioDevice::take;
    want.userdata = this;
    SDL_AudioSpec have{};
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id_ == 0) {
      error = SDL_GetError();
      return false;
    }
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }

  std::size_t blockSamples() const override { return DeviceSound::kDeviceBlockSamples; }
  std::optional<std::size_t> playingSamples() override {
    Held held(id_);
    auto played =
        static_cast<std::size_t>(std::chrono::duration<double>(Clock::now() - tookAt_).count() * kSampleRate);
    return took_ > played ? took_ - played : 0;
  }
  std::size_t queuedSamples() override {
    Held held(id_);
    return waiting_.size();
  }
  void queue(const std::int16_t* samples, std::size_t count) override {
    Held held(id_);
    waiting_.insert(waiting_.end(), samples, samples + count);
  }
  void clear() override {
    Held held(id_);
    waiting_.clear();
  }
  void hold() override { SDL_LockAudioDevice(id_); }
  void release() override { SDL_UnlockAudioDevice(id_); }

 private:
  // SDL's thread is kept from the queue for the life of the object (SDL's lock may be taken again
  // by the thread that holds it).
  class Held {
   public:
    explicit Held(SDL_AudioDeviceID id) : id_(id) { SDL_LockAudioDevice(id_); }
    ~Held() { SDL_UnlockAudioDevice(id_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    SDL_AudioDeviceID id_;
  };

  // SDL's thread takes a block, silence where the queue runs dry; SDL holds its lock meanwhile.
  static void SDLCALL take(void* self, Uint8* stream, int bytes) {
    auto& device = *static_cast<SdlAudioDevice*>(self);
    std::size_t count = static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
    std::size_t from = std::min(count, device.waiting_.size());
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    std::copy_n(device.waiting_.begin(), from, out);
    std::fill(out + from, out + count, std::int16_t{0});
    device.waiting_.erase(device.waiting_.begin(),
                          device.waiting_.begin() + static_cast<std::ptrdiff_t>(from));
    device.took_ = count;
    device.tookAt_ = Clock::now();
  }

  SDL_AudioDeviceID id_ = 0;
  std::deque<std::int16_t> waiting_;
  std::size_t took_ = 0;  // samples in the block taken last
  Clock::time_point tookAt_{};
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
  auto device = std::make_unique<SdlAudioDevice>();
  if (!device->open(error)) return nullptr;
  return device;
#else
  error = "this build has no audio";
  return nullptr;
#endif
}

std::size_t AudioDevice::blockSamples() const { return DeviceSound::kBlockSamples; }

namespace {

std::chrono::microseconds samplesTime(std::size_t samples) {
  return std::chrono::microseconds(static_cast<std::int64_t>(samples) * 1'000'000 / kSampleRate);
}

}  // namespace

DeviceSound::DeviceSound(std::unique_ptr<AudioDevice> device, double speed)
    : device_(std::move(device)),
      live_(std::make_unique<QueuedSound>(*device_, speed)),
      latency_(samplesTime(device_->blockSamples()) + kLatencyMargin +
               (device_->playingSamples() ? std::chrono::microseconds{0}
                                          : samplesTime(device_->blockSamples() / 2))) {}

std::unique_ptr<DeviceSound> DeviceSound::open(double speed, std::string& error) {
  std::unique_ptr<AudioDevice> device = openAudioDevice(error);
  if (!device) return nullptr;
  return std::make_unique<DeviceSound>(std::move(device), speed);
}

void DeviceSound::keepUp(MachineTicks now, Pacer& pacer, Pacer::Wall wall) {
  // A tone queued from now on starts one tone-clock period later at the soonest, so the sound up
  // to then is final (unless the program ends and cuts it).
  MachineTicks until = std::min(now + kToneClockCount, pacer.machineAt(wall + kMostAhead));
  // The queue holds the sound from the wall clock's present to `until`, plus the latency, less
  // what the device has taken already and still plays.
  double seconds = std::chrono::duration<double>(pacer.wallOf(until) - wall + latency_).count();
  auto deep = static_cast<std::int64_t>(seconds * kSampleRate);
  auto playing = static_cast<std::int64_t>(device_->playingSamples().value_or(device_->blockSamples() / 2));
  live_->feed(until, std::max<std::int64_t>(deep - playing, 0));

  // What the device holds now plays out later than the wall clock asks by `late`: the machine is
  // held back (or let on) so that the sound it makes from here on is due as late.
  if (live_->samplesQueued() > 0 && lastFed_ && wall > *lastFed_) {
    auto held = static_cast<std::int64_t>(device_->queuedSamples()) + playing;
    std::chrono::duration<double> late(static_cast<double>(held - deep) / kSampleRate);
    if (std::chrono::abs(late) > kSteerBeyond && std::chrono::abs(late) < kSteerWithin) {
      std::chrono::duration<double> most = (wall - *lastFed_) * kMostSteered;
      auto step = std::chrono::duration_cast<Pacer::Clock::duration>(std::clamp(late, -most, most));
      pacer.restart(now, pacer.wallOf(now) + step);
    }
  }
  lastFed_ = wall;
}

void DeviceSound::finish() { live_->finish(); }

std::chrono::milliseconds DeviceSound::playingFor() {
  auto queued = static_cast<std::int64_t>(device_->queuedSamples());
  auto block = static_cast<std::int64_t>(device_->blockSamples());
  return std::chrono::milliseconds((queued + 2 * block) * 1000 / kSampleRate);
}

void DeviceSound::stop() { live_->fadeOut(); }

}  // namespace regiscan
