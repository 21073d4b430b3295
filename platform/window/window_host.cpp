#include "platform/window/window_host.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/live_sound.h"
#include "platform/common/quiet_stderr.h"
#include "platform/common/signal_flags.h"
#include "platform/window/picture_layout.h"
#include "platform/window/picture_painter.h"
#include "platform/window/root_window.h"
#include "platform/window/window_keys.h"
#include "platform/window/x11_errors.h"
#include "services/monitor_image.h"
#include "services/screen.h"

namespace regiscan {

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// How far the machine may run ahead of the wall clock before the host waits for it: small enough
// for keys and pictures to follow at once, large enough that the waits stay few.
constexpr Millis kSlack{10};
// A machine this far behind the wall clock (the window was dragged, the computer slept) starts
// afresh from the present instead of racing to catch up.
constexpr Millis kResyncBehind{250};
// The sound is heard this much after its machine time, so the device never runs dry between two
// looks of the host, and no tone is rendered before it is known.
constexpr Millis kSoundDelay{25};
// The device takes samples in blocks of this many (10 ms).
constexpr int kAudioBlockSamples = 480;
// The cursor blinks on and off every so often on the final screen.
constexpr Millis kBlinkHalfPeriod{400};
// Without a real keyboard the final screen stays this long.
constexpr Millis kScriptedFinalScreen{2000};
// Unthrottled, the window still answers and shows the show this often.
constexpr Millis kUnthrottledFrame{16};
// At most this long for the last beep to play out before the device is closed.
constexpr Millis kDrainLimit{1000};
// A signal only sets a flag, which no wait on SDL's events hears: no wait lasts longer than this,
// so the end is never later than that.
constexpr Millis kSignalWait{20};
// A key result for a quit request (window closed, SIGINT): Ctrl-C, as the console reports it.
constexpr char kQuitKey = '\x03';
// Keys kept waiting beyond these are dropped: nobody types ahead of a screen saver.
constexpr std::size_t kKeyBufferSize = 16;
// Set to a machine time in seconds, the picture of that moment is held still for a while (and the
// final screen announced) so that a test can read both back from the display server; the second
// variable says how long in seconds, if not the first's default.
constexpr const char* kHoldVariable = "REGISCAN_WINDOW_HOLD_AT";
constexpr const char* kHoldForVariable = "REGISCAN_WINDOW_HOLD_FOR";
constexpr Millis kTestHold{3000};

MachineTicks ticksFor(Clock::duration d, double speed) {
  return static_cast<MachineTicks>(std::chrono::duration<double>(d).count() * speed * kInputClockHz);
}

std::string sdlError(const std::string& what) { return what + ": " + SDL_GetError(); }

std::string windowIdText(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
template <typename T>
using SdlHandle = std::unique_ptr<T, SdlDeleter>;

// One SDL subsystem, initialised for the life of the object.
class SdlSubsystem {
 public:
  explicit SdlSubsystem(Uint32 flags) : flags_(flags) {
    if (SDL_InitSubSystem(flags_) != 0) throw std::runtime_error(sdlError("cannot start SDL"));
  }
  ~SdlSubsystem() {
    SDL_QuitSubSystem(flags_);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
  SdlSubsystem(const SdlSubsystem&) = delete;
  SdlSubsystem& operator=(const SdlSubsystem&) = delete;

 private:
  Uint32 flags_;
};

// The audio device, fed through SDL's queue; closed and its subsystem stopped when destroyed.
class AudioDevice : public SampleQueue {
 public:
  // Opens the default device for 48 kHz mono 16-bit; `error` says why when it cannot.
  bool open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    started_ = true;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBlockSamples;
    SDL_AudioSpec have{};
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id_ == 0) {
      error = SDL_GetError();
      return false;
    }
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }
  ~AudioDevice() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool isOpen() const { return id_ != 0; }
  std::size_t queuedSamples() override { return SDL_GetQueuedAudioSize(id_) / sizeof(std::int16_t); }
  void queue(const std::int16_t* samples, std::size_t count) override {
    SDL_QueueAudio(id_, samples, static_cast<Uint32>(count * sizeof(std::int16_t)));
  }
  void clear() override { SDL_ClearQueuedAudio(id_); }
  void hold() override { SDL_LockAudioDevice(id_); }
  void release() override { SDL_UnlockAudioDevice(id_); }

 private:
  SDL_AudioDeviceID id_ = 0;
  bool started_ = false;
};

class WindowHost final : public MachineHost, public KeySource, public ToneSink {
 public:
  WindowHost(Machine& machine, const WindowSettings& settings);
  ~WindowHost() override { machine_.tones().removeSink(this); }

  void timePassed(MachineTicks now) override {
    if (now >= nextService_) service(now);
  }
  KeySource* keyboard() override { return this; }
  void programEnded(Machine& machine, const ProgramEnd& end) override;
  // In a given window the program ends quietly: nobody reads its standard output there.
  bool wantsTextDump() const override { return !embedded_; }

  std::optional<KeyResult> poll() override {
    if (keys_.empty()) return KeyResult{};
    KeyResult key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }

  // The sound device opens at the first tone: a silent show never touches it.
  void toneQueued(const ToneEvent& tone) override {
    if (!soundTried_) openSound();
    if (sound_) sound_->toneQueued(tone);
  }
  void tonesCut(MachineTicks at) override {
    if (sound_) sound_->tonesCut(at);
  }

 private:
  void openWindow();
  void openSound();
  void service(MachineTicks now);
  void rebase(MachineTicks now, Clock::time_point wall);
  Clock::time_point wallOf(MachineTicks t) const;
  void handleEvents();
  void handle(const SDL_Event& event);
  // What ends the program from outside the show, if anything: the display lost, the given window
  // gone, an ending signal, or a quit request the machine's key poll would never hear.
  std::optional<ProgramEnd> outsideEnding() const;
  // Reports outsideEnding to the machine; true when there was one.
  bool reportEnding();
  bool quitEnds() const { return quitRequested_ && !ownKeys_; }
  // Waits for events until `deadline`, presenting when a change falls due; with `untilKey` it
  // returns as soon as a key or a quit request comes.
  void waitUntil(Clock::time_point deadline, bool untilKey);
  Clock::time_point nextWake(Clock::time_point deadline, Clock::time_point wall) const;
  bool cursorLit(Clock::time_point wall) const;
  void presentIfDue(Clock::time_point wall, bool force = false);
  bool takeSurface();
  void feedSound(MachineTicks now, Clock::time_point wall);
  void drainSound();
  void holdForTest(MachineTicks now);

  Machine& machine_;
  WindowSettings settings_;
  // Drawing into a window the program did not open (XScreenSaver's): no keyboard, no text dump,
  // the final screen kept until a signal ends the program.
  bool embedded_;
  // Keys reach the machine from this window unless they are scripted or nobody types there.
  bool ownKeys_;
  // The final screen waits for a key only when the window's keys are the keyboard.
  bool keyboard_;
  SdlSubsystem video_{SDL_INIT_VIDEO};
  SdlHandle<SDL_Window> window_;
  SDL_Surface* surface_ = nullptr;  // the window's own pixels, owned by the window
  // The picture is painted straight into the window's pixels when they are 32-bit RGB; otherwise
  // into canvasPixels_ and copied over.
  std::vector<std::uint32_t> canvasPixels_;
  SdlHandle<SDL_Surface> canvasSurface_;
  Canvas canvas_;
  PictureRect place_;
  AudioDevice audio_;
  std::unique_ptr<LiveSound> sound_;
  bool soundTried_ = false;

  std::deque<KeyResult> keys_;
  bool quitRequested_ = false;

  double speed_;
  Clock::time_point wallBase_;
  MachineTicks machineBase_ = 0;
  MachineTicks nextService_ = 0;
  Clock::time_point lastPump_{};

  Clock::time_point blinkStart_;
  Clock::duration frameInterval_;
  Clock::time_point lastPresent_{};
  std::uint64_t presentedVersion_ = 0;
  bool presentedLit_ = false;
  bool needRedraw_ = true;
  bool surfaceStale_ = true;
  MonitorImage image_;
  MonitorImage shown_;

  // A test may hold the picture still at a moment of machine time, to read it from the X server.
  std::optional<MachineTicks> holdAt_;
  Clock::duration holdFor_ = kTestHold;
};

WindowHost::WindowHost(Machine& machine, const WindowSettings& settings)
    : machine_(machine),
      settings_(settings),
      embedded_(settings.windowId.has_value() || settings.root),
      ownKeys_(!embedded_ && (settings.keys == KeyOrigin::keyboard || settings.keys == KeyOrigin::redirected)),
      keyboard_(!embedded_ && settings.keys == KeyOrigin::keyboard),
      speed_(settings.speed > 0.0 ? settings.speed : 0.0) {
  openWindow();
  machine_.tones().addSink(this);
  if (const char* hold = std::getenv(kHoldVariable)) {
    holdAt_ = static_cast<MachineTicks>(std::strtod(hold, nullptr) * kInputClockHz);
  }
  if (const char* holdFor = std::getenv(kHoldForVariable)) {
    holdFor_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::strtod(holdFor, nullptr)));
  }
  blinkStart_ = Clock::now();
  rebase(machine_.now(), blinkStart_);
}

void WindowHost::openWindow() {
  std::optional<unsigned long> foreign = settings_.windowId;
  if (settings_.root && !foreign) foreign = rootWindowId();
  if (foreign) {
    if (!xWindowExists(*foreign)) throw std::runtime_error("there is no X window " + windowIdText(*foreign));
    window_.reset(SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(*foreign))));
    if (!window_) throw std::runtime_error(sdlError("cannot draw into window " + windowIdText(*foreign)));
    // Without the window's events the picture keeps the size the window had at the start.
    followForeignWindow(window_.get());
  } else {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
      usable.w = kScreenWidth * settings_.scale;
      usable.h = pictureHeight(settings_.scale, settings_.fourThree);
    }
    PixelSize size = windowSizeFor(settings_.scale, settings_.fourThree, {usable.w, usable.h});
    Uint32 flags = SDL_WINDOW_RESIZABLE | (settings_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_.reset(SDL_CreateWindow("regiscan", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                   size.height, flags));
    if (!window_) throw std::runtime_error(sdlError("cannot open a window"));
    SDL_SetWindowMinimumSize(window_.get(), kScreenWidth / 4, kScreenHeight / 4);
    if (settings_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  }
  // The picture is painted line by line into the window's pixels. On X11 they go straight to the
  // server through shared memory, far cheaper than through OpenGL where the GL is a software one;
  // elsewhere SDL keeps them in a texture of its renderer.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!takeSurface()) throw std::runtime_error(sdlError("cannot draw in the window"));
  watchXErrors(window_.get());

  SDL_DisplayMode mode{};
  int refresh = 60;
  if (SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_.get()), 0), &mode) == 0 &&
      mode.refresh_rate > 0) {
    refresh = mode.refresh_rate;
  }
  frameInterval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refresh));
  // Typed text is not wanted: an input method would swallow the key that ends the show.
  SDL_StopTextInput();
}

// The window's pixels at its present size, with the canvas the picture is painted on.
bool WindowHost::takeSurface() {
  surface_ = SDL_GetWindowSurface(window_.get());
  if (!surface_) return false;
  canvas_.width = surface_->w;
  canvas_.height = surface_->h;
  Uint32 format = surface_->format->format;
  if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && !SDL_MUSTLOCK(surface_) &&
      surface_->pitch % 4 == 0) {
    canvasSurface_.reset();
    canvasPixels_.clear();
    canvas_.pitch = surface_->pitch / 4;
    canvas_.pixels = static_cast<std::uint32_t*>(surface_->pixels);
  } else {
    canvasPixels_.assign(static_cast<std::size_t>(canvas_.width) * canvas_.height, 0);
    canvas_.pitch = canvas_.width;
    canvas_.pixels = canvasPixels_.data();
    canvasSurface_.reset(SDL_CreateRGBSurfaceWithFormatFrom(canvas_.pixels, canvas_.width, canvas_.height, 32,
                                                            canvas_.width * 4, SDL_PIXELFORMAT_RGB888));
    if (!canvasSurface_) return false;
    SDL_SetSurfaceBlendMode(canvasSurface_.get(), SDL_BLENDMODE_NONE);
  }
  place_ = placePicture(canvas_.width, canvas_.height, settings_.fourThree);
  surfaceStale_ = false;
  needRedraw_ = true;
  return true;
}

void WindowHost::openSound() {
  soundTried_ = true;
  if (speed_ <= 0.0) return;  // unthrottled, the show has no pace for its tones to keep
  std::string error;
  bool opened = false;
  {
    // The sound libraries tried on the way to a device complain on standard error about every
    // one that is missing; the line below says what matters.
    QuietStandardError quiet;
    opened = audio_.open(error);
  }
  if (!opened) {
    std::fprintf(stderr, "regiscan: no audio device (%s); the show goes on silent\n", error.c_str());
    return;
  }
  sound_ = std::make_unique<LiveSound>(audio_, speed_);
}

void WindowHost::rebase(MachineTicks now, Clock::time_point wall) {
  machineBase_ = now;
  wallBase_ = wall;
}

Clock::time_point WindowHost::wallOf(MachineTicks t) const {
  double seconds = static_cast<double>(t - machineBase_) / (speed_ * kInputClockHz);
  return wallBase_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void WindowHost::service(MachineTicks now) {
  Clock::time_point wall = Clock::now();
  if (speed_ <= 0.0) {
    // Unthrottled: look at the window now and then, never wait.
    nextService_ = now + ticksFromMicroseconds(1000);
    if (wall - lastPump_ < kUnthrottledFrame) return;
    lastPump_ = wall;
    handleEvents();
    if (reportEnding()) return;
    presentIfDue(wall);
    return;
  }
  Clock::time_point target = wallOf(now);
  if (target < wall - kResyncBehind) {
    rebase(now, wall);
    target = wall;
  }
  handleEvents();
  if (reportEnding()) return;
  presentIfDue(wall);
  feedSound(now, wall);
  if (holdAt_ && now >= *holdAt_) holdForTest(now);
  if (target > wall) waitUntil(target, false);
  if (reportEnding()) return;
  nextService_ = now + ticksFor(kSlack, speed_);
}

std::optional<ProgramEnd> WindowHost::outsideEnding() const {
  if (xDisplayLost() || waylandConnectionLost(window_.get())) return ProgramEnd{1, EndCause::displayLost};
  if (xWindowGone()) return ProgramEnd{0, EndCause::windowGone};
  if (int sig = signalflags::pendingEnding()) return ProgramEnd{128 + sig, EndCause::signal, sig};
  // Keys from elsewhere (--passes) never see the window's quit request, so it ends the program
  // here, as the end of redirected input does.
  if (quitEnds()) return ProgramEnd{0, EndCause::windowClosed};
  return std::nullopt;
}

bool WindowHost::reportEnding() {
  std::optional<ProgramEnd> end = outsideEnding();
  if (end) machine_.endBy(*end);
  return end.has_value();
}

void WindowHost::holdForTest(MachineTicks now) {
  holdAt_.reset();
  presentIfDue(Clock::now(), true);
  std::fprintf(stderr, "regiscan: window held at %.6f s of machine time\n", secondsFromTicks(now));
  std::fflush(stderr);
  waitUntil(Clock::now() + holdFor_, false);
  rebase(now, Clock::now());
}

void WindowHost::handleEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
}

void WindowHost::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      if (!quitRequested_ && keys_.size() < kKeyBufferSize) keys_.push_back(KeyResult(1, kQuitKey));
      quitRequested_ = true;
      break;
    case SDL_KEYDOWN:
      // A given window's keys belong to whoever gave it (XScreenSaver ends the program by signal).
      if (event.key.repeat == 0 && !embedded_) {
        KeyResult key = keyPressResult(event.key.keysym.sym, event.key.keysym.mod);
        if (!key.empty() && keys_.size() < kKeyBufferSize) keys_.push_back(std::move(key));
      }
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) surfaceStale_ = true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_RESTORED ||
          event.window.event == SDL_WINDOWEVENT_SHOWN) {
        needRedraw_ = true;
      }
      break;
    default:
      break;
  }
}

bool WindowHost::cursorLit(Clock::time_point wall) const {
  return ((wall - blinkStart_) / kBlinkHalfPeriod) % 2 == 0;
}

Clock::time_point WindowHost::nextWake(Clock::time_point deadline, Clock::time_point wall) const {
  Clock::time_point wake = deadline;
  if (machine_.screen().version() != presentedVersion_ || needRedraw_ || surfaceStale_) {
    wake = std::min(wake, lastPresent_ + frameInterval_);
  }
  if (machine_.screen().cursor().visible) {
    auto halves = (wall - blinkStart_) / kBlinkHalfPeriod + 1;
    wake = std::min(wake, blinkStart_ + halves * kBlinkHalfPeriod);
  }
  return wake;
}

void WindowHost::waitUntil(Clock::time_point deadline, bool untilKey) {
  for (;;) {
    Clock::time_point wall = Clock::now();
    presentIfDue(wall);
    if (wall >= deadline || outsideEnding() || (untilKey && (!keys_.empty() || quitRequested_))) return;
    Clock::time_point wake = std::max(nextWake(deadline, wall), wall);
    auto ms = std::chrono::ceil<Millis>(wake - wall).count();
    long long longest = kSignalWait.count();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(ms, 1, longest)))) {
      handle(event);
      handleEvents();
    }
  }
}

void WindowHost::presentIfDue(Clock::time_point wall, bool force) {
  const Screen& screen = machine_.screen();
  bool lit = screen.cursor().visible && cursorLit(wall);
  bool changed = screen.version() != presentedVersion_ || lit != presentedLit_;
  if (!force && !changed && !needRedraw_ && !surfaceStale_) return;
  if (!force && wall < lastPresent_ + frameInterval_) return;
  if (xDisplayLost()) return;
  if (surfaceStale_ && !takeSurface()) return;
  if (changed || force || shown_.empty()) {
    composeMonitorImage(screen, lit, image_);
    presentedVersion_ = screen.version();
    presentedLit_ = lit;
  } else {
    image_ = shown_;
  }

  if (needRedraw_ || shown_.size() != image_.size()) {
    paintAll(image_, place_, canvas_);
    if (canvasSurface_) SDL_BlitSurface(canvasSurface_.get(), nullptr, surface_, nullptr);
    SDL_UpdateWindowSurface(window_.get());
  } else {
    // Repaint only the lines that changed: most calls touch a row of text or nothing at all.
    std::vector<SDL_Rect> rects;
    constexpr std::size_t kLineBytes = static_cast<std::size_t>(kScreenWidth) * 3;
    for (int line = 0; line < kScreenHeight;) {
      auto differs = [&](int l) {
        return std::memcmp(image_.data() + l * kLineBytes, shown_.data() + l * kLineBytes, kLineBytes) != 0;
      };
      if (!differs(line)) {
        ++line;
        continue;
      }
      int last = line;
      while (last + 1 < kScreenHeight && differs(last + 1)) ++last;
      RowSpan span = paintLines(image_, place_, line, last, canvas_);
      if (span.last >= span.first) {
        SDL_Rect r{0, span.first, canvas_.width, span.last - span.first + 1};
        SDL_Rect target = r;
        if (canvasSurface_) SDL_BlitSurface(canvasSurface_.get(), &r, surface_, &target);
        rects.push_back(r);
      }
      line = last + 1;
    }
    if (!rects.empty())
      SDL_UpdateWindowSurfaceRects(window_.get(), rects.data(), static_cast<int>(rects.size()));
    if (rects.empty() && !force) return;
  }
  shown_.swap(image_);
  lastPresent_ = wall;
  needRedraw_ = false;
}

void WindowHost::feedSound(MachineTicks now, Clock::time_point wall) {
  if (!sound_) return;
  // A tone queued from now on starts one tone-clock period later at the soonest, so the sound up
  // to then is final (unless the program ends and cuts it).
  MachineTicks until = now + kToneClockCount;
  // The queue holds the sound from the wall clock's present to `until`, plus the standing delay,
  // less what the device has taken already (half a block on average).
  double seconds = std::chrono::duration<double>(wallOf(until) - wall + kSoundDelay).count();
  auto want = static_cast<std::int64_t>(seconds * kSampleRate) - kAudioBlockSamples / 2;
  sound_->feed(until, std::max<std::int64_t>(want, 0));
}

void WindowHost::drainSound() {
  if (!sound_) return;
  sound_->finish();
  Clock::time_point limit = Clock::now() + kDrainLimit;
  // The queue empties at the sample rate: wait for it in steps of its own length.
  while (audio_.queuedSamples() > 0 && Clock::now() < limit && !signalflags::pendingEnding()) {
    auto ms = static_cast<int>(audio_.queuedSamples() * 1000 / kSampleRate) + 1;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, std::min(ms, 100))) handle(event);
  }
  // The device's last block leaves it after the queue is empty.
  SDL_Delay(static_cast<Uint32>(2 * kAudioBlockSamples * 1000 / kSampleRate));
}

void WindowHost::programEnded(Machine&, const ProgramEnd& end) {
  // Ended from outside, or in a window nobody types in: at once, the queued sound dropped, the
  // device closed with the host.
  bool atOnce = end.cause != EndCause::program && end.cause != EndCause::fatalError;
  if (atOnce || (embedded_ && quitRequested_)) {
    if (sound_) audio_.clear();
    return;
  }
  if (sound_) sound_->finish();
  // The final screen waits for a key typed after it appeared, or for the window to close.
  keys_.clear();
  blinkStart_ = Clock::now();
  presentIfDue(blinkStart_, true);
  if (std::getenv(kHoldVariable)) {
    std::fprintf(stderr, "regiscan: window shows the final screen\n");
    std::fflush(stderr);
  }
  // A fatal error's report has had its key already.
  bool keyTaken = end.cause == EndCause::fatalError && keyboard_;
  if (!quitRequested_ && !keyTaken) {
    // Without the window's own keyboard nobody is there to press a key: the screen stays a while,
    // or in a given window until the signal that ends the program.
    bool forever = keyboard_ || embedded_;
    waitUntil(forever ? Clock::time_point::max() : Clock::now() + kScriptedFinalScreen, true);
  }
  if (embedded_) {
    if (sound_) audio_.clear();
    return;
  }
  drainSound();
}

}  // namespace

std::unique_ptr<MachineHost> makeWindowHost(Machine& machine, const WindowSettings& settings) {
  // Let the desktop's own screen saver and power saving work: this program is a show, not a blocker.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, settings.fullscreen ? "1" : "0");
  // The ending signals are the program's: SDL must not turn them into a quit request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!settings.driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, settings.driver.c_str());
  return std::make_unique<WindowHost>(machine, settings);
}

}  // namespace regiscan
