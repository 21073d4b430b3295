#include "app/run.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/messages.h"
#include "app/options.h"
#include "app/outputs.h"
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

// Writes all of `text` and reports whether it got there.
bool writeAll(std::FILE* f, const std::string& text) {
  bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fflush(f) == 0 && whole;
}

// A message on standard error; no value in it reaches the terminal as a control sequence.
void tell(const std::string& message) { writeAll(stderr, "regiscan: " + printable(message) + "\n"); }

int usage(const std::string& message) {
  tell(message + "\nTry 'regiscan --help' for more information.");
  return kUsageExit;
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

bool windowReachable() {
#ifdef REGISCAN_HAVE_WINDOW
  return windowDisplayReachable();
#else
  return false;
#endif
}

// auto: a window where one can open, else the terminal when standard output is one, else none.
Display chooseDisplay(const Options& o) {
  if (o.display != Display::automatic) return o.display;
  if (o.trace && *o.trace == "-") return Display::none;
  if (kHaveWindow && windowReachable()) return Display::window;
  if (kHaveTerminal && ::isatty(STDOUT_FILENO)) return Display::terminal;
  return Display::none;
}

// Why the chosen display cannot be had, before anything is opened for it; empty when it can.
std::string displayProblem(Display display) {
  if (display == Display::window && kHaveWindow && !windowReachable()) {
    return "--display=window: no graphical display can be reached";
  }
  if (display == Display::terminal && kHaveTerminal && !::isatty(STDOUT_FILENO)) {
    return "--display=terminal: standard output is not a terminal";
  }
  return "";
}

// The platform's host for the chosen display; throws UsageError when it cannot be had.
std::unique_ptr<MachineHost> makeHost(Display display, const Options& o, Machine& machine) {
  double speed = o.speedGiven ? (o.speed ? *o.speed : 0.0) : (display == Display::none ? 0.0 : 1.0);
  if (display == Display::window) {
#ifdef REGISCAN_HAVE_WINDOW
    WindowSettings w;
    w.speed = speed;
    w.scale = o.scale;
    w.fullscreen = o.fullscreen;
    w.fourThree = o.aspect == Aspect::fourThree;
    w.scriptedKeys = o.passes.has_value();
    w.windowId = o.windowId;
    w.root = o.root;
    try {
      return makeWindowHost(machine, w);
    } catch (const std::runtime_error& e) {
      throw UsageError(std::string("--display=window: ") + e.what());
    }
#else
    throw UsageError("--display=window: this build has no window platform (SDL2 was not found)");
#endif
  }
  if (display == Display::terminal) {
#ifdef REGISCAN_HAVE_TERMINAL
    TerminalSettings t;
    t.speed = speed;
    t.graphics = static_cast<TerminalGraphics>(static_cast<int>(o.graphics));
    t.silent = readSwitches(o.switchText).silent == 1.0f;
    t.scriptedKeys = o.passes.has_value();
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
  (void)machine;
  (void)speed;
  return std::make_unique<HeadlessHost>();
}

// The observers of one run, called in turn.
class Observers : public ShowObserver {
 public:
  explicit Observers(RunOutputs& outputs) : outputs_(outputs) {}
  void passShown(const PassRecord& r) override { outputs_.passShown(r); }
  void passEnded(const PassRecord& r) override { outputs_.passEnded(r); }
  void paymentShown() override { outputs_.paymentShown(); }

 private:
  RunOutputs& outputs_;
};

}  // namespace

int runProgram(const std::vector<std::string>& words) {
  // A closed pipe is an error to report, not a signal to die of.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  try {
    options = parseCommandLine(words);
  } catch (const UsageError& e) {
    return usage(e.what());
  }
  if (options.help) return answer(helpText());
  if (options.version) return answer(std::string("regiscan ") + REGISCAN_VERSION + "\n");
  // Inside XScreenSaver the window to draw into comes in the environment.
  if (const char* id = std::getenv("XSCREENSAVER_WINDOW"); id && *id && !options.windowId && !options.root) {
    char* end = nullptr;
    unsigned long value = std::strtoul(id, &end, 0);
    if (end && *end == '\0' && value != 0) options.windowId = value;
  }
  if ((options.windowId || options.root) && options.display == Display::automatic)
    options.display = Display::window;
  Display display = chooseDisplay(options);
  if (std::string problem = displayProblem(display); !problem.empty()) return usage(problem);

  NoKeys noKeys;
  Machine machine(noKeys);
  // Every output is opened before a window or the terminal is taken over.
  std::unique_ptr<RunOutputs> outputs;
  try {
    outputs =
        std::make_unique<RunOutputs>(RunOutputs::Settings{options.trace, options.frames, options.snapshot,
                                                          options.audioOut, options.record},
                                     machine);
  } catch (const OutputError& e) {
    return usage(e.what());
  }
  std::unique_ptr<MachineHost> hostHandle;
  try {
    hostHandle = makeHost(display, options, machine);
  } catch (const UsageError& e) {
    return usage(e.what());
  }
  MachineHost& host = *hostHandle;
  machine.setHost(&host);

  std::unique_ptr<KeySource> keys;
  // Inside a given window (XScreenSaver) nobody types, and standard input is usually /dev/null:
  // the show goes on until a signal ends it.
  bool embedded = display == Display::window && (options.windowId || options.root);
  if (options.passes) {
    auto p = std::make_unique<PassesKeys>(*options.passes);
    outputs->setPassesKeys(p.get());
    keys = std::move(p);
  } else if (embedded) {
    keys = std::make_unique<NoKeys>();
  } else if (!::isatty(STDIN_FILENO)) {
    keys = std::make_unique<StreamKeySource>(stdin);
  } else if (host.keyboard() == nullptr) {
    keys = std::make_unique<TerminalLineKeys>(STDIN_FILENO);
  }
  machine.setKeySource(keys ? *keys : *host.keyboard());

  Observers observers(*outputs);

  int exitCode = 0;
  try {
    try {
      machine.openScreen();
      runShow(machine, options.switchText, &observers);
    } catch (const ProgramEnd& end) {
      exitCode = end.exitCode;
    } catch (const FatalError& fatal) {
      tell(fatal.what());
      machine.reportFatalError(fatal.what(), display != Display::none && ::isatty(STDIN_FILENO) &&
                                                 ::isatty(STDOUT_FILENO) && !options.passes && !embedded);
      exitCode = kFatalExit;
    }
    outputs->finish();
  } catch (const OutputError& e) {
    tell(e.what());
    return kUsageExit;
  }
  host.programEnded(machine, exitCode);
  if (host.wantsTextDump() && !outputs->traceOnStandardOutput()) {
    if (int status = answer(textPlaneDump(machine.screen())); status != 0) return status;
  }
  return exitCode;
}

}  // namespace regiscan
