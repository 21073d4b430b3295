#include "platform/common/device_sound.h"

#include <algorithm>
#include <cstdint>
#include <deque>

#ifdef REGISCAN_HAVE_SDL_AUDIO
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/common/signal_flags.h"
#endif

#include "platform/common/quiet_stderr.h"
#include "services/sound.h"

namespace regiscan {

namespace {

#ifdef REGISCAN_HAVE_SDL_AUDIO

using Clock = std::chrono::steady_clock;

// Opening the device may wait for ever on a sound server that hangs or a file that nobody reads,
// and closing it waits for SDL's thread, which may be stuck writing to it: both are waited for this
// long at most, and then left to finish on their own.
constexpr std::chrono::milliseconds kOpenLimit{1000};
constexpr std::chrono::milliseconds kCloseLimit{500};

std::atomic<bool> abandoned{false};

// What cuts a wait for SDL short besides its limit.
enum class Cut { byLimit, bySignal };

// Runs `work` on a thread of its own and waits for it until `limit` has passed (or, with
// Cut::bySignal, an ending signal comes); true when it is done. Otherwise the thread is left
// running, and `late` is what it does once `work` returns.
bool doneWithin(std::function<void()> work, std::function<void()> late, std::chrono::milliseconds limit,
                Cut cut) {
  struct Shared {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool givenUp = false;
  };
  auto shared = std::make_shared<Shared>();
  std::thread thread([shared, work = std::move(work), late = std::move(late)] {
    work();
    // What SDL keeps for this thread (its error text) goes with it.
    SDL_TLSCleanup();
    std::lock_guard<std::mutex> held(shared->lock);
    shared->finished = true;
    if (shared->givenUp && late) late();
    shared->done.notify_all();
  });
  Clock::time_point until = Clock::now() + limit;
  std::unique_lock<std::mutex> held(shared->lock);
  // The signals' flags are looked at every few milliseconds: a wait on them and the condition at
  // once would take a second thread.
  while (!shared->finished && Clock::now() < until &&
         (cut == Cut::byLimit || signalflags::pendingEnding() == 0))
    shared->done.wait_for(held, std::chrono::milliseconds(10));
  if (shared->finished) {
    held.unlock();
    thread.join();
    return true;
  }
  shared->givenUp = true;
  abandoned = true;
  thread.detach();
  return false;
}

// What SDL's thread works on: the samples waiting for it and the block it took last. It lives on
// its own, so that a device left to close by itself never reaches into a destroyed object.
struct DeviceQueue {
  std::deque<std::int16_t> waiting;
  std::size_t took = 0;  // samples in the block taken last
  Clock::time_point tookAt{};
};

// What is kept for the rest of the process because a thread left to finish may still use it.
void keepForever(void* thing) {
  static auto* kept = new std::vector<void*>;
  static std::mutex lock;
  std::lock_guard<std::mutex> held(lock);
  kept->push_back(thing);
}

// The default SDL audio device, fed from a queue of its own that SDL's thread takes its blocks
// from, so that it knows how much of the last block it took is still to play; closed and its
// subsystem stopped when destroyed, unless SDL's thread does not let go of it within kCloseLimit.
class SdlAudioDevice : public AudioDevice {
 public:
  ~SdlAudioDevice() override {
    if (!initialised_) return;
    SDL_AudioDeviceID id = id_;
    // SDL's thread is waited for kCloseLimit at most, even where it has taken nothing for a while
    // (the whole process may just have been stopped, and SDL's thread with it), and even where an
    // ending signal came: closing is part of that ending.
    DeviceQueue* queue = queue_.release();
    if (abandoned) {
      abandoned = true;
      keepForever(queue);
      return;
    }
    auto close = [id] { SDL_CloseAudioDevice(id); };
    if (id == 0 || doneWithin(close, {}, kCloseLimit, Cut::byLimit)) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      delete queue;
    } else {
      keepForever(queue);
    }
  }
  // Starts SDL's audio and opens the default output; false, with the reason in `error`, when
  // there is none.
  bool open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = DeviceSound::kDeviceBlockSamples;
    want.callback = &SdlAudioDevice::take;
    want.userdata = queue_.get();
    SDL_AudioSpec have{};
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id_ == 0) {
      error = SDL_GetError();
      return false;
    }
    openedAt_ = Clock::now();
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }

  std::size_t blockSamples() const override { return DeviceSound::kDeviceBlockSamples; }
  std::optional<std::size_t> playingSamples() override {
    Held held(id_);
    auto played = static_cast<std::size_t>(
        std::chrono::duration<double>(Clock::now() - queue_->tookAt).count() * kSampleRate);
    return queue_->took > played ? queue_->took - played : 0;
  }
  std::optional<Clock::time_point> lastTaken() override {
    Held held(id_);
    return std::max(openedAt_, queue_->tookAt);
  }
  std::size_t queuedSamples() override {
    Held held(id_);
    return queue_->waiting.size();
  }
  void queue(const std::int16_t* samples, std::size_t count) override {
    Held held(id_);
    queue_->waiting.insert(queue_->waiting.end(), samples, samples + count);
  }
  void clear() override {
    Held held(id_);
    queue_->waiting.clear();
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
  static void SDLCALL take(void* queue, Uint8* stream, int bytes) {
    auto& q = *static_cast<DeviceQueue*>(queue);
    std::size_t count = static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
    std::size_t from = std::min(count, q.waiting.size());
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    std::copy_n(q.waiting.begin(), from, out);
    std::fill(out + from, out + count, std::int16_t{0});
    q.waiting.erase(q.waiting.begin(), q.waiting.begin() + static_cast<std::ptrdiff_t>(from));
    q.took = count;
    q.tookAt = Clock::now();
  }

  SDL_AudioDeviceID id_ = 0;
  bool initialised_ = false;
  std::unique_ptr<DeviceQueue> queue_ = std::make_unique<DeviceQueue>();
  Clock::time_point openedAt_{};
};

#endif

}  // namespace

bool audioDeviceAbandoned() {
#ifdef REGISCAN_HAVE_SDL_AUDIO
  return abandoned;
#else
  return false;
#endif
}

std::unique_ptr<AudioDevice> openAudioDevice(std::string& error) {
#ifdef REGISCAN_HAVE_SDL_AUDIO
  // A device that was given up once is not tried again.
  if (abandoned) {
    error = "the audio device did not answer";
    return nullptr;
  }
  QuietStandardError quiet;
  // The ending signals are the program's, caught for the whole run: SDL must not take them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Opened on a thread of its own: a device that never opens (a sound server that hangs, a file
  // nobody reads) holds the show a second at most, and is then kept away from it.
  struct Opening {
    std::unique_ptr<SdlAudioDevice> device = std::make_unique<SdlAudioDevice>();
    std::string error;
    bool opened = false;
  };
  auto opening = std::make_shared<Opening>();
  bool done = doneWithin([opening] { opening->opened = opening->device->open(opening->error); },
                         [opening] {
                           // Opened after all, too late: SDL's thread may be running on it.
                           keepForever(opening->device.release());
                         },
                         kOpenLimit, Cut::bySignal);
  if (!done) {
    error = "the audio device did not open within a second";
    return nullptr;
  }
  if (!opening->opened) {
    error = opening->error;
    return nullptr;
  }
  return std::move(opening->device);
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

bool DeviceSound::stalled(Pacer::Wall wall, std::chrono::milliseconds limit) {
  // Where this thread has not looked for half the limit, the whole process may have been stopped
  // (SIGSTOP, a debugger) or starved, SDL's thread with it: the time the device took nothing is
  // then counted from now.
  if (lastLook_ && wall - *lastLook_ > limit / 2) awake_ = wall;
  lastLook_ = wall;
  std::optional<Pacer::Wall> taken = device_->lastTaken();
  return taken && wall - std::max(*taken, awake_) > limit;
}

}  // namespace regiscan
