#include "platform/window/window_host.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/common/change_settle.h"
#include "platform/common/key_queue.h"
#include "platform/common/on_demand_sound.h"
#include "platform/common/outside_ending.h"
#include "platform/common/pacer.h"
#include "platform/common/picture_layout.h"
#include "platform/common/signal_flags.h"
#include "platform/window/display_probe.h"
#include "platform/window/root_window.h"
#include "platform/window/sdl_handles.h"
#include "platform/window/wayland_connection.h"
#include "platform/window/window_keys.h"
#include "platform/window/window_presenter.h"
#include "platform/window/x11_errors.h"
#include "services/screen.h"

namespace regiscan::window {

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Without a real keyboard the final screen stays this long.
constexpr Millis kScriptedFinalScreen{2000};
// A signal only sets a flag, which no wait on SDL's events hears: a wait on SDL's events lasts no
// longer than this, so the end is never later than that.
constexpr Millis kSignalWait{20};
// On X11 and Wayland the wait is on the display's connection and the signals' descriptor; it still
// ends this often, in case an ending shows only in a flag.
constexpr Millis kLongestWait{1000};
// A key result for a quit request (the window closed): Ctrl-C, as the console reports it.
constexpr char kQuitKey = '\x03';
// With nothing to read from the display, SDL is still asked for its events at every this many looks.
constexpr unsigned kPumpAnyway = 10;

WindowWatcher* watcher = nullptr;

std::string windowIdText(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// One SDL subsystem, initialised for the life of the object.
class SdlSubsystem {
 public:
  explicit SdlSubsystem(Uint32 flags) : flags_(flags) {
    if (SDL_InitSubSystem(flags_) != 0) throw std::runtime_error(sdlError("cannot start SDL"));
  }
  ~SdlSubsystem() {
    // Stopping SDL would stop its audio too, and wait for an audio device's stuck thread.
    if (kept_ || audioDeviceAbandoned()) return;
    SDL_QuitSubSystem(flags_);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
  SdlSubsystem(const SdlSubsystem&) = delete;
  SdlSubsystem& operator=(const SdlSubsystem&) = delete;
  // Leaves the subsystem running for the rest of the process: stopping it would talk to a display
  // that may be gone, after SDL has given Xlib its own error handlers back.
  void keep() { kept_ = true; }

 private:
  Uint32 flags_;
  bool kept_ = false;
};

// The window's host: pumps the window's events into keys and ending causes, holds the machine to
// the wall clock through the pacer, and keeps the final screen on view as long as it should; the
// presenter paints, the sound feed sounds.
class WindowHost final : public MachineHost, public ToneSink, private WindowHold {
 public:
  WindowHost(Machine& machine, const HostSettings& settings, const window::WindowSettings& own);
  ~WindowHost() override {
    machine_.tones().removeSink(this);
    // A window the program was given may be destroyed already (XScreenSaver destroys it before its
    // SIGTERM), and a lost display is gone: SDL's last requests about them would end in Xlib's
    // error text and exit, or wait for ever for the server's answer. The process ends right after
    // this anyway.
    if (embedded_ || xDisplayLost()) video_.keep();
    if (xDisplayLost() || xWindowGone() || waylandConnectionLost(window_.get())) (void)window_.release();
  }

  void timePassed(MachineTicks now) override {
    settle_.look(machine_.screen().version(), now);
    if (pacer_.lookDue(now)) look(now);
  }
  KeySource* keyboard() override { return &typed_; }
  void programEnded(const ProgramEnd& end) override;

  // The sound device opens at the first tone: a silent show never touches it.
  void toneQueued(const ToneEvent& tone) override { sound_.toneQueued(tone); }
  void tonesCut(MachineTicks at) override { sound_.tonesCut(at); }

 private:
  SDL_Window* openWindow();
  void look(MachineTicks now);
  void handleEvents();
  // Handles the events SDL holds already, without asking the display for more.
  void takeEvents();
  void handle(const SDL_Event& event);
  // Takes the window to the whole screen (the desktop's mode, no mouse pointer) or back.
  void toggleFullscreen();
  // What ends the program from outside the show, if anything: the display lost, the embedded window
  // gone, an ending signal, or a quit request the machine's key poll would never hear.
  std::optional<ProgramEnd> outsideEnding() const;
  // Reports outsideEnding to the machine; true when there was one.
  bool reportEnding() { return regiscan::reportEnding(machine_, outsideEnding()); }
  // Keys reach the machine from this window unless they are scripted or nobody types there.
  bool windowKeysCount() const { return !embedded_ && ownKeysCount(settings_.keys); }
  // The final screen waits for a key only when the window's keys are the keyboard.
  bool keyboardWaits() const { return !embedded_ && settings_.keys == KeyOrigin::keyboard; }
  bool quitEnds() const { return quitRequested_ && !windowKeysCount(); }
  // Waits for events until `deadline`, presenting when a change falls due (with `meanwhile`; else
  // the picture is the machine's of `deadline`, shown after the wait); with `untilKey` it returns
  // as soon as a key or a quit request comes (keyCame_ tells).
  void waitUntil(Clock::time_point deadline, bool untilKey, bool meanwhile = true);
  void present(Clock::time_point wall, bool force = false) {
    presenter_.presentIfDue(machine_.screen(), wall, force);
    if (presenter_.shows(machine_.screen())) settle_.shown();
  }
  void drainSound();

  void showNow() override { present(Clock::now(), true); }
  void holdStill(Clock::duration d) override {
    waitUntil(Clock::now() + d, false);
    pacer_.restart(machine_.now(), Clock::now());
  }

  Machine& machine_;
  HostSettings settings_;
  window::WindowSettings own_;
  // Drawing into a window the program did not open (XScreenSaver's): no keyboard, no text dump,
  // the final screen kept until a signal ends the program.
  bool embedded_;
  SdlSubsystem video_{SDL_INIT_VIDEO};
  SdlHandle<SDL_Window> window_;
  WindowPresenter presenter_;
  // A change of the screen is presented once it has settled.
  ChangeSettle settle_;
  Pacer pacer_;
  OnDemandSound sound_{pacer_, [](const std::string& error) {
                         std::fprintf(stderr, "regiscan: no audio device (%s); the show goes on silent\n",
                                      error.c_str());
                       }};

  KeyQueue typed_;
  bool keyCame_ = false;  // a key or a quit request came since this was last cleared
  bool quitRequested_ = false;
  Clock::time_point lastPump_{};
  unsigned sincePump_ = 0;
  // On X11 the waits are on the display's connection, and on Wayland too where the picture goes to
  // the compositor without SDL; elsewhere on SDL's events (SDL's renderer on Wayland needs them to
  // get its pictures to the compositor).
  bool onX11_ = false;
  bool onWayland_ = false;
  // Whether the display may have events for SDL; true where its connection is not watched.
  bool eventsMayWait() const {
    return onX11_ ? xEventsMayWait() : onWayland_ ? waylandEventsMayWait() : true;
  }
  // Waits up to `ms` on the display's connection; false where it is not watched (or lost).
  bool waitOnConnection(int ms) const {
    return onX11_ ? xWaitForEvents(ms) : onWayland_ && waylandWaitForEvents(ms);
  }
};

WindowHost::WindowHost(Machine& machine, const HostSettings& settings, const window::WindowSettings& own)
    : machine_(machine),
      settings_(settings),
      own_(own),
      embedded_(settings.embed.embedded()),
      window_(openWindow()),
      presenter_(window_.get(), own.fourThree, own.scale),
      pacer_(settings.speed, machine.now(), Clock::now(), Pacer::kMostAheadKeyWoken) {
  watchXErrors(window_.get());
  // An embedded window's owner destroys it when it is done with it: seen at once by its event.
  if (embedded_) watchXEvents();
  sound_.whenLost([](const std::string& why) { std::fprintf(stderr, "regiscan: %s\n", why.c_str()); });
  const char* driver = SDL_GetCurrentVideoDriver();
  onX11_ = driver && std::strcmp(driver, "x11") == 0;
  onWayland_ = driver && std::strcmp(driver, "wayland") == 0 && presenter_.direct();
  if (onWayland_) watchWaylandConnection(window_.get());
  // Typed text is not wanted: an input method would swallow the key that ends the show.
  SDL_StopTextInput();
  machine_.tones().addSink(this);
}

SDL_Window* WindowHost::openWindow() {
  std::optional<unsigned long> embedded = settings_.embed.windowId;
  if (settings_.embed.root && !embedded) embedded = rootWindowId();
  if (embedded) {
    if (!xWindowExists(*embedded))
      throw std::runtime_error("there is no X window " + windowIdText(*embedded));
    SDL_Window* window =
        SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(*embedded)));
    if (!window) throw std::runtime_error(sdlError("cannot draw into window " + windowIdText(*embedded)));
    // Without the window's events the picture keeps the size the window had at the start.
    followEmbeddedWindow(window);
    return window;
  }
  // A window of its own opens at twice the screen's size, or at the scale asked for.
  const int scale = own_.scale.rule == PictureScale::Rule::fixed ? own_.scale.fixed : 2;
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    usable.w = kScreenWidth * scale;
    usable.h = pictureHeight(scale, own_.fourThree);
  }
  PixelSize size = windowSizeFor(own_.scale, own_.fourThree, {usable.w, usable.h});
  // Hidden until the position SDL gives every window is taken back: the window manager places it.
  Uint32 flags =
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | (own_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_Window* window = SDL_CreateWindow("regiscan", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        size.width, size.height, flags);
  if (!window) throw std::runtime_error(sdlError("cannot open a window"));
  SDL_SetWindowMinimumSize(window, kScreenWidth / 4, kScreenHeight / 4);
  leavePlacementToWindowManager(window);
  giveWindowIcon(window);
  SDL_ShowWindow(window);
  if (own_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  return window;
}

void WindowHost::look(MachineTicks now) {
  Clock::time_point wall = Clock::now();
  if (!pacer_.throttled()) {
    pacer_.look(now, wall);
    // Unthrottled: look at the window now and then, never wait.
    if (wall - lastPump_ < Pacer::kUnthrottledFrame) return;
    lastPump_ = wall;
    handleEvents();
    if (reportEnding()) return;
    present(wall);
    return;
  }
  // The sound is rendered as far as the machine has run, so the device stays fed while it runs
  // ahead of the wall clock and the host sleeps.
  sound_.keepUp(now, wall);
  keyCame_ = false;
  takeEvents();
  if (reportEnding()) return;
  if (watcher) {
    handleEvents();
    if (reportEnding()) return;
    present(wall);
    watcher->looked(now, *this);
    if (reportEnding()) return;
  }
  // The host sleeps only when a change is to be shown at its time or the machine has run far
  // enough ahead; a key ends the sleep, and the machine goes on from the present to answer it.
  bool news = presenter_.hasNews(machine_.screen(), wall) && (!settle_.waiting() || settle_.settled(now));
  std::optional<Clock::time_point> until = pacer_.wake(now, wall, news);
  if (until && !keyCame_) {
    waitUntil(*until, true, false);
    lastPump_ = Clock::now();
  } else if (wall - lastPump_ >= Pacer::kUnthrottledFrame) {
    // Behind the wall clock the machine never sleeps: the window is still heard now and then.
    lastPump_ = wall;
    handleEvents();
  }
  if (keyCame_) pacer_.keyCame(now, Clock::now());
  if (reportEnding()) return;
  if (news || keyCame_) present(Clock::now());
}

std::optional<ProgramEnd> WindowHost::outsideEnding() const {
  // A logout ends the session's programs by signal and takes the display away at about the same
  // moment: whichever came first is the ending.
  if ((xDisplayLost() && !xLostAfterASignal()) || waylandConnectionLost(window_.get()))
    return ProgramEnd{EndCause::displayLost};
  if (xWindowGone()) return ProgramEnd{EndCause::windowGone};
  if (int sig = signalflags::pendingEnding()) return ProgramEnd::bySignal(sig);
  // Keys from elsewhere (--passes) never see the window's quit request, so it ends the program
  // here, as the end of redirected input does.
  if (quitEnds()) return ProgramEnd{EndCause::windowClosed};
  return std::nullopt;
}

// Asks the display for its events once, and on X11 and Wayland only when there are any or SDL's
// own timers (a focus change it holds back) may be due: SDL_PollEvent would ask again for every event it
// returns. Events pushed by SDL itself are in its queue either way.
void WindowHost::handleEvents() {
  if (++sincePump_ >= kPumpAnyway || eventsMayWait()) {
    sincePump_ = 0;
    SDL_PumpEvents();
  }
  takeEvents();
}

void WindowHost::takeEvents() {
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(event);
}

void WindowHost::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      if (!quitRequested_) typed_.push(KeyResult(1, kQuitKey));
      quitRequested_ = true;
      keyCame_ = true;
      break;
    case SDL_KEYDOWN:
      // An embedded window's keys belong to whoever gave it (XScreenSaver ends the program by signal).
      if (event.key.repeat != 0 || embedded_) break;
      if (togglesFullscreen(event.key.keysym.sym, event.key.keysym.mod)) {
        toggleFullscreen();
        break;
      }
      typed_.push(keyPressResult(event.key.keysym.sym, event.key.keysym.mod));
      keyCame_ = true;
      break;
    case SDL_SYSWMEVENT:
      takeXEvent(event);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) presenter_.sizeChanged();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_RESTORED ||
          event.window.event == SDL_WINDOWEVENT_SHOWN) {
        presenter_.exposed();
      }
      break;
    default:
      break;
  }
}

void WindowHost::toggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) == 0;
  if (SDL_SetWindowFullscreen(window_.get(), full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  SDL_ShowCursor(full ? SDL_DISABLE : SDL_ENABLE);
}

void WindowHost::waitUntil(Clock::time_point deadline, bool untilKey, bool meanwhile) {
  for (;;) {
    Clock::time_point wall = Clock::now();
    if (meanwhile) present(wall);
    if (wall >= deadline || outsideEnding() || (untilKey && keyCame_)) return;
    Clock::time_point wake =
        meanwhile ? std::max(presenter_.nextWake(machine_.screen(), deadline, wall), wall) : deadline;
    auto ms = std::chrono::ceil<Millis>(wake - wall).count();
    // On X11 and Wayland the wait is on the display's connection, the events then taken as a look
    // takes them.
    if (waitOnConnection(static_cast<int>(std::clamp<long long>(ms, 1, kLongestWait.count())))) {
      handleEvents();
      continue;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(ms, 1, kSignalWait.count())))) {
      handle(event);
      handleEvents();
    }
  }
}

// The device plays out what it holds, the window's events still heard.
void WindowHost::drainSound() {
  sound_.drain([this](Clock::time_point until) {
    auto ms = std::chrono::ceil<Millis>(until - Clock::now()).count();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::max<long long>(ms, 1)))) handle(event);
  });
}

void WindowHost::programEnded(const ProgramEnd& end) {
  // Ended from outside, or in a window nobody types in: at once, the queued sound dropped, the
  // device closed with the host.
  bool atOnce = end.cause != EndCause::program && end.cause != EndCause::fatalError;
  if (atOnce || (embedded_ && quitRequested_)) {
    sound_.stop();
    return;
  }
  sound_.finish();
  // The final screen waits for a key typed after it appeared, or for the window to close.
  typed_.clear();
  keyCame_ = false;
  Clock::time_point shown = Clock::now();
  presenter_.restartBlink(shown);
  present(shown, true);
  if (watcher) watcher->finalScreenShown();
  // A fatal error's report has had its key already.
  bool keyTaken = end.cause == EndCause::fatalError && keyboardWaits();
  if (!quitRequested_ && !keyTaken) {
    // Without the window's own keyboard nobody is there to press a key: the screen stays a while,
    // or in an embedded window until the signal that ends the program.
    bool forever = keyboardWaits() || embedded_;
    waitUntil(forever ? Clock::time_point::max() : Clock::now() + kScriptedFinalScreen, true);
  }
  if (embedded_) {
    sound_.stop();
    return;
  }
  drainSound();
}

}  // namespace

void watchWindowHosts(WindowWatcher* w) { watcher = w; }

namespace {

// What a look at the displays found; looked at once, when first asked.
const DisplayProbe& displays() {
  static const DisplayProbe probe = probeDisplays();
  return probe;
}

}  // namespace

bool available(std::string& why) {
  why = displays().problem;
  return !displays().driver.empty();
}

std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings,
                                  const window::WindowSettings& own) {
  // Let the desktop's own screen saver and power saving work: this program is a show, not a blocker.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, own.fullscreen ? "1" : "0");
  // The ending signals are the program's: SDL must not turn them into a quit request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!displays().driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, displays().driver.c_str());
  return std::make_unique<WindowHost>(machine, settings, own);
}

}  // namespace regiscan::window
