#include "app/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/messages.h"
#include "app/options.h"
#include "app/outputs.h"
#include "platform/common/redirected_keys.h"
#include "platform/common/signal_flags.h"
#include "platform/headless/headless.h"
#include "services/numeric.h"
#include "services/text_dump.h"
#include "show/show.h"

#ifdef REGISCAN_HAVE_WINDOW
#include "platform/window/window_host.h"
#endif
#ifdef REGISCAN_HAVE_TERMINAL
#include "platform/terminal/terminal_host.h"
#endif

#ifndef REGISCAN_VERSION
#define REGISCAN_VERSION "1.0.0"
#endif

namespace regiscan {

namespace {

constexpr int kUsageExit = 2;
constexpr int kFatalExit = 255;
constexpr int kDisplayLostExit = 1;

// Writes all of `text` and reports whether it got there.
bool writeAll(std::FILE* f, const std::string& text) {
  bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fflush(f) == 0 && whole;
}

// A message on standard error; no value in it reaches the terminal as a control sequence.
void tell(const std::string& message) {
  std::string text;
  for (std::size_t start = 0; start <= message.size();) {
    std::size_t end = std::min(message.find('\n', start), message.size());
    text += "regiscan: " + printable(message.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  writeAll(stderr, text);
}

int usage(const std::string& message) {
  tell(message);
  writeAll(stderr, "Try 'regiscan --help' for more information.\n");
  return kUsageExit;
}

// A closed standard output or error would be taken by the first file opened, and the text meant
// for it would land in that file: each is held by /dev/null opened for reading, so that writing
// to it fails as writing to a closed one does.
void holdClosedStandardStreams() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// The text that is the whole answer of the program on standard output (help, version): a write
// that does not reach it is an error.
int answer(const std::string& text) {
  if (writeAll(stdout, text)) return 0;
  tell(std::string("standard output: cannot write: ") + std::strerror(errno));
  return kUsageExit;
}

constexpr bool kHaveWindow =
#ifdef REGISCAN_HAVE_WINDOW
    true;
#else
    false;
#endif
constexpr bool kHaveTerminal =
#ifdef REGISCAN_HAVE_TERMINAL
    true;
#else
    false;
#endif

// What a look at the graphical displays found; asked at most once.
struct WindowProbe {
  std::string driver;   // the SDL video driver to start; "" when no display answers
  std::string problem;  // why none answers
};

const WindowProbe& windowProbe() {
  static const WindowProbe probe = [] {
    WindowProbe found;
#ifdef REGISCAN_HAVE_WINDOW
    DisplayProbe p = probeDisplays();
    found.driver = p.driver;
    found.problem = p.problem;
#else
    found.problem = "this build has no window platform (SDL2 was not found)";
#endif
    return found;
  }();
  return probe;
}

bool displayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// auto: a window where one can open, else the terminal when standard output is one, else none.
// Falling back from a display the environment names is said in one line.
Display chooseDisplay(const Options& o) {
  if (o.display != Display::automatic) return o.display;
  if (o.trace && *o.trace == "-") return Display::none;
  if (kHaveWindow && !windowProbe().driver.empty()) return Display::window;
  Display fallback = kHaveTerminal && ::isatty(STDOUT_FILENO) ? Display::terminal : Display::none;
  if (kHaveWindow && displayNamed()) {
    tell("no window (" + windowProbe().problem + "); the show runs " +
         (fallback == Display::terminal ? "in the terminal" : "without a display"));
  }
  return fallback;
}

// Why the chosen display cannot be had, before anything is opened for it; empty when it can.
std::string displayProblem(Display display) {
  if (display == Display::window && kHaveWindow && windowProbe().driver.empty()) {
    return "--display=window: " + windowProbe().problem;
  }
  if (display == Display::terminal && kHaveTerminal && !::isatty(STDOUT_FILENO)) {
    return "--display=terminal: standard output is not a terminal";
  }
  return "";
}

// Where the machine's keys come from, decided once for the run. Headless, any standard input that
// is not a terminal is redirected input (/dev/null too: it ends at once). In a window or the
// terminal only a pipe or a regular file is: /dev/null, a closed descriptor or another device is
// what a launcher hands a program, and the platform's keyboard counts instead.
KeyOrigin chooseKeys(Display display, const Options& o, bool embedded) {
  if (o.passes) return KeyOrigin::scripted;
  if (embedded) return KeyOrigin::none;
  if (display == Display::none) return ::isatty(STDIN_FILENO) ? KeyOrigin::keyboard : KeyOrigin::redirected;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode)))
    return KeyOrigin::redirected;
  return KeyOrigin::keyboard;
}

// The key sources of one run; `source` is the one the machine polls.
struct RunKeys {
  std::unique_ptr<KeySource> own;
  std::unique_ptr<KeySource> input;
  std::unique_ptr<EitherKeys> either;
  KeySource* source = nullptr;
};

RunKeys makeKeys(KeyOrigin origin, Display display, const Options& o, MachineHost& host,
                 RunOutputs& outputs) {
  RunKeys k;
  switch (origin) {
    case KeyOrigin::scripted: {
      auto p = std::make_unique<PassesKeys>(*o.passes);
      outputs.setPassesKeys(p.get());
      k.own = std::move(p);
      break;
    }
    case KeyOrigin::none:
      k.own = std::make_unique<NoKeys>();
      break;
    case KeyOrigin::redirected:
      if (display == Display::none) {
        // Headless runs are a function of their input: each poll waits for its character.
        k.own = std::make_unique<RedirectedKeys>(STDIN_FILENO, RedirectedKeys::Wait::block);
      } else {
        k.input = std::make_unique<RedirectedKeys>(STDIN_FILENO, RedirectedKeys::Wait::never);
        k.either = std::make_unique<EitherKeys>(*k.input, *host.keyboard());
        k.source = k.either.get();
        return k;
      }
      break;
    case KeyOrigin::keyboard:
      if (host.keyboard() != nullptr) {
        k.source = host.keyboard();
        return k;
      }
      k.own = std::make_unique<ConsoleKeys>(STDIN_FILENO);
      break;
  }
  k.source = k.own.get();
  return k;
}

// The signals that end the show are caught for the whole run, so that every ending finishes the
// outputs and puts the terminal back; given back when the run is over.
class EndingSignalsCaught {
 public:
  EndingSignalsCaught() {
    for (int sig : signalflags::kEndingSignals) signalflags::catchSignal(sig, true);
  }
  ~EndingSignalsCaught() {
    for (int sig : signalflags::kEndingSignals) {
      // Inside XScreenSaver a SIGTERM is the normal ending even when it comes after the show has
      // ended (the window went first): it must not kill the process on its way out.
      if (ignoreLate_)
        std::signal(sig, SIG_IGN);
      else
        signalflags::release(sig);
    }
  }
  // Signals that come once the run is over are ignored rather than given their old action.
  void ignoreLateOnes() { ignoreLate_ = true; }
  EndingSignalsCaught(const EndingSignalsCaught&) = delete;
  EndingSignalsCaught& operator=(const EndingSignalsCaught&) = delete;

 private:
  bool ignoreLate_ = false;
};

// Runs the show to its end, whichever it is; the machine has cut the tones and closed the screen.
ProgramEnd runToEnd(Machine& machine, const Options& o, ShowObserver* observers, bool waitForKey) {
  try {
    try {
      machine.openScreen();
      runShow(machine, o.switchText, observers);
    } catch (const FatalError& fatal) {
      tell(fatal.what());
      machine.reportFatalError(fatal.what(), waitForKey);
      return {kFatalExit, EndCause::fatalError};
    }
  } catch (const ProgramEnd& end) {
    return end;
  }
  return {};
}

// Runs the show to its end and finishes every output, also when one of them failed and ended the
// show; returns what failed, one line each, or nothing.
std::string showAndFinish(Machine& machine, const Options& o, bool waitForKey, RunOutputs& outputs,
                          ProgramEnd& end) {
  std::string failure;
  try {
    end = runToEnd(machine, o, &outputs, waitForKey);
    if (end.cause == EndCause::displayLost) tell("the display went away during the show");
  } catch (const OutputError& e) {
    failure = e.what();
  }
  try {
    outputs.finish();
  } catch (const OutputError& e) {
    failure += (failure.empty() ? "" : "\n") + std::string(e.what());
  }
  return failure;
}

// The exit code of an ending: inside XScreenSaver a signal and the window's going are its normal way
// of ending a program.
int exitCodeOf(const ProgramEnd& end, bool embedded) {
  switch (end.cause) {
    case EndCause::signal:
      return embedded ? 0 : 128 + end.signal;
    case EndCause::windowGone:
      return 0;
    case EndCause::displayLost:
      return kDisplayLostExit;
    case EndCause::fatalError:
      return kFatalExit;
    default:
      return end.exitCode;
  }
}

// The platform's host for the chosen display; throws UsageError when it cannot be had.
// `windowAsked` names what asked for the window in messages: --display=window, --window-id, --root
// or XScreenSaver's XSCREENSAVER_WINDOW.
std::unique_ptr<MachineHost> makeHost(Display display, const Options& o, Machine& machine, KeyOrigin keys,
                                      const std::string& windowAsked) {
  double speed = o.speedGiven ? (o.speed ? *o.speed : 0.0) : (display == Display::none ? 0.0 : 1.0);
  if (display == Display::window) {
#ifdef REGISCAN_HAVE_WINDOW
    WindowSettings w;
    w.speed = speed;
    w.scale = o.scale;
    w.fullscreen = o.fullscreen;
    w.fourThree = o.aspect == Aspect::fourThree;
    w.keys = keys;
    w.driver = windowProbe().driver;
    w.windowId = o.windowId;
    w.root = o.root;
    try {
      return makeWindowHost(machine, w);
    } catch (const std::runtime_error& e) {
      throw UsageError(windowAsked + ": " + e.what());
    }
#else
    throw UsageError("--display=window: this build has no window platform (SDL2 was not found)");
#endif
  }
  if (display == Display::terminal) {
#ifdef REGISCAN_HAVE_TERMINAL
    TerminalSettings t;
    t.speed = speed;
    t.graphics = o.graphics;
    t.keys = keys;
    try {
      return makeTerminalHost(machine, t);
    } catch (const std::runtime_error& e) {
      throw UsageError(std::string("--display=terminal: ") + e.what());
    }
#else
    throw UsageError("--display=terminal: this build has no terminal platform");
#endif
  }
  (void)o;
  (void)speed;
  (void)keys;
  return std::make_unique<HeadlessHost>(machine);
}

}  // namespace

int runProgram(const std::vector<std::string>& words) {
  // A closed pipe is an error to report, not a signal to die of.
  std::signal(SIGPIPE, SIG_IGN);
  // From here on an ending signal is a flag: one that comes while the display is looked at or the
  // window opened ends the show at its first step.
  EndingSignalsCaught endingSignals;
  holdClosedStandardStreams();
  Options options;
  try {
    options = parseCommandLine(words);
  } catch (const UsageError& e) {
    return usage(e.what());
  }
  if (options.help) return answer(helpText());
  if (options.version) return answer(std::string("regiscan ") + REGISCAN_VERSION + "\n");
  // Inside XScreenSaver the window to draw into comes in the environment.
  std::string windowAsked = options.windowId ? "--window-id" : options.root ? "--root" : "--display=window";
  if (const char* id = std::getenv("XSCREENSAVER_WINDOW"); id && *id && !options.windowId && !options.root) {
    char* end = nullptr;
    unsigned long value = std::strtoul(id, &end, 0);
    if (end && *end == '\0' && value != 0) {
      options.windowId = value;
      windowAsked = "XSCREENSAVER_WINDOW";
    }
  }
  if ((options.windowId || options.root) && options.display == Display::automatic)
    options.display = Display::window;
  Display display = chooseDisplay(options);
  if (std::string problem = displayProblem(display); !problem.empty()) return usage(problem);

  bool embedded = display == Display::window && (options.windowId || options.root);
  if (embedded) endingSignals.ignoreLateOnes();
  KeyOrigin keyOrigin = chooseKeys(display, options, embedded);

  const RunOutputs::Settings outputSettings{options.trace,    options.frames, options.snapshot,
                                            options.audioOut, options.record, display != Display::none};
  // Every output is checked before anything is opened, and before a window or the terminal is
  // taken over.
  try {
    RunOutputs::check(outputSettings);
  } catch (const OutputError& e) {
    return usage(e.what());
  }

  NoKeys noKeys;
  Machine machine(noKeys);
  std::unique_ptr<MachineHost> hostHandle;
  try {
    hostHandle = makeHost(display, options, machine, keyOrigin, windowAsked);
  } catch (const UsageError& e) {
    return usage(e.what());
  }
  // Opened once the host stands, so that a host that cannot start leaves every file as it was.
  std::unique_ptr<RunOutputs> outputs;
  try {
    outputs = std::make_unique<RunOutputs>(outputSettings, machine);
  } catch (const OutputError& e) {
    hostHandle.reset();
    tell(e.what());
    return kUsageExit;
  }
  MachineHost& host = *hostHandle;
  machine.setHost(&host);
  RunKeys keys = makeKeys(keyOrigin, display, options, host, *outputs);
  machine.setKeySource(*keys.source);

  // A fatal error's prompt waits for a key only where someone can type one.
  bool waitForKey = display != Display::none && keyOrigin == KeyOrigin::keyboard;
  ProgramEnd end;
  if (std::string failure = showAndFinish(machine, options, waitForKey, *outputs, end); !failure.empty()) {
    tell(failure);
    return kUsageExit;
  }
  int exitCode = exitCodeOf(end, embedded);
  host.programEnded(machine, end);
  // A signal that ends the final screen ends the program by it.
  if (int sig = signalflags::pendingEnding(); sig != 0 && end.cause != EndCause::signal)
    exitCode = exitCodeOf({128 + sig, EndCause::signal, sig}, embedded);
  if (host.wantsTextDump() && !outputs->traceOnStandardOutput()) {
    if (int status = answer(textPlaneDump(machine.screen())); status != 0) return status;
  }
  return exitCode;
}

}  // namespace regiscan
