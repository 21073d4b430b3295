#include "app/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "app/faces.h"
#include "app/messages.h"
#include "app/options.h"
#include "app/outputs.h"
#include "output/file_system.h"
#include "platform/common/console_keys.h"
#include "platform/common/redirected_keys.h"
#include "platform/common/signal_flags.h"
#include "platform/common/standard_streams.h"
#include "services/text_dump.h"
#include "show/show.h"

namespace regiscan {

namespace {

constexpr int kUsageExit = exitcode::kUsage;

// Writes all of `text` and reports whether it got there (errno says why not). A signal that cuts
// a write short is no error; a reader that does not take it holds the program only until it is
// ended.
bool writeAll(file_system::Handle file, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    std::size_t n = 0;
    int error = file_system::writeSome(file, text.data() + done, text.size() - done, n);
    if (error == 0 && n == 0) error = ENOSPC;
    if (error != 0) {
      errno = error == file_system::kEndedWhileWaiting ? EINTR : error;
      return false;
    }
    done += n;
  }
  return true;
}

// A message on standard error, one line: no value in it reaches the terminal as a control
// sequence or breaks it into lines that read as other messages.
void tell(const std::string& message) {
  writeAll(file_system::standardError(), "regiscan: " + printable(message) + "\n");
}

// Messages joined by line feeds, each made printable already: one line each.
void tellEach(const std::string& messages) {
  for (std::size_t start = 0; start <= messages.size();) {
    std::size_t end = std::min(messages.find('\n', start), messages.size());
    tell(messages.substr(start, end - start));
    start = end + 1;
  }
}

int usage(const std::string& message) {
  tell(message);
  writeAll(file_system::standardError(), "Try 'regiscan --help' for more information.\n");
  return kUsageExit;
}

// What the run asked for cannot be had here (a display, a window, a terminal that can show the
// show): one line, which says what to try where there is something; it is no mistake of the command
// line, so --help is not offered.
int cannotBeHad(const std::string& message) {
  tell(message);
  return kUsageExit;
}

// The text that is the whole answer of the program on standard output (help, version): a write
// that does not reach it is an error.
int answer(const std::string& text) {
  if (writeAll(file_system::standardOutput(), text)) return 0;
  tell(std::string("standard output: cannot write: ") + std::strerror(errno));
  return kUsageExit;
}

// The face of --display, or for auto the first that can run here. Falling back from a face the
// environment asks for (a display it names) is said in one line; a face asked for that ends the
// run when it cannot be had (a terminal that cannot show the show) throws UsageError.
const Face& chooseFace(const Options& o) {
  if (o.display) return *o.display;
  std::span<const Face> all = faces();
  // The trace on standard output leaves no room for a picture there.
  if (o.trace && *o.trace == "-") return all.back();
  std::string passedOver;
  for (const Face& face : all.first(all.size() - 1)) {
    std::string why;
    if (face.available(why)) {
      if (!passedOver.empty()) tell(passedOver + "the show runs " + std::string(face.runs));
      return face;
    }
    if (face.asked() && face.endsWhenAsked) throw UsageError(passedOver + why);
    if (face.asked() && passedOver.empty()) passedOver = "no " + std::string(face.word) + " (" + why + "); ";
  }
  if (!passedOver.empty()) tell(passedOver + "the show runs " + std::string(all.back().runs));
  return all.back();
}

// Where the machine's keys come from, decided once for the run. Headless, any standard input that
// is not a terminal is redirected input (/dev/null too: it ends at once). In a live face only a
// pipe or a regular file is: /dev/null, a closed descriptor or another device is what a launcher
// hands a program, and the face's keyboard counts instead.
KeyOrigin chooseKeys(const Face& face, const Options& o, bool embedded) {
  if (o.passes) return KeyOrigin::scripted;
  if (embedded) return KeyOrigin::none;
  InputKind input = standardInputKind();
  if (!face.live) return input == InputKind::terminal ? KeyOrigin::keyboard : KeyOrigin::redirected;
  return input == InputKind::pipeOrFile ? KeyOrigin::redirected : KeyOrigin::keyboard;
}

// The key sources of one run; `source` is the one the machine polls.
struct RunKeys {
  std::unique_ptr<KeySource> own;
  std::unique_ptr<KeySource> input;
  std::unique_ptr<EitherKeys> either;
  KeySource* source = nullptr;
};

RunKeys makeKeys(KeyOrigin origin, const Face& face, const Options& o, MachineHost& host,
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
      if (!face.live) {
        // Headless runs are a function of their input: each poll waits for its character.
        k.own = std::make_unique<RedirectedKeys>(kStandardInput, RedirectedKeys::Wait::block);
      } else {
        k.input = std::make_unique<RedirectedKeys>(kStandardInput, RedirectedKeys::Wait::never);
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
      k.own = makeConsoleKeys(kStandardInput);
      break;
  }
  k.source = k.own.get();
  return k;
}

// The signals that end the show are caught for the whole run, so that every ending finishes the
// outputs and puts the terminal back; given back when the run is over.
class EndingSignalsCaught {
 public:
  EndingSignalsCaught() { signalflags::catchEndingSignals(); }
  // Inside XScreenSaver a SIGTERM is the normal ending even when it comes after the show has ended
  // (the window went first): it must not kill the process on its way out.
  ~EndingSignalsCaught() { signalflags::releaseEndingSignals(ignoreLate_); }
  // Signals that come once the run is over are ignored rather than given their old action.
  void ignoreLateOnes() { ignoreLate_ = true; }
  EndingSignalsCaught(const EndingSignalsCaught&) = delete;
  EndingSignalsCaught& operator=(const EndingSignalsCaught&) = delete;

 private:
  bool ignoreLate_ = false;
};

// Runs the show to its end and finishes every output, also when one of them failed and ended the
// show; returns what failed, one line each, or nothing.
std::string showAndFinish(Machine& machine, const Options& o, bool waitForKey, RunOutputs& outputs,
                          ProgramEnd& end) {
  std::string failure;
  try {
    ShowEnd shown = playToEnd(machine, o.switchText, &outputs, waitForKey);
    if (!shown.fatalMessage.empty()) tell(shown.fatalMessage);
    end = shown.end;
    if (end.cause == EndCause::displayLost) tell("the display went away during the show");
  } catch (const OutputError& e) {
    failure = printable(e.what());
  }
  try {
    outputs.finish();
  } catch (const OutputError& e) {
    // Made printable line by line already.
    failure += (failure.empty() ? "" : "\n") + std::string(e.what());
  }
  return failure;
}

// The face's host for the run; throws UsageError when it cannot be had. `asked` names what asked
// for the face in messages: --display=window, --window-id, --root or XScreenSaver's
// XSCREENSAVER_WINDOW.
std::unique_ptr<MachineHost> makeHost(const Face& face, const Options& o, Machine& machine, KeyOrigin keys,
                                      const std::string& asked) {
  HostSettings settings;
  settings.speed = o.speedGiven ? (o.speed ? *o.speed : 0.0) : (face.live ? 1.0 : 0.0);
  settings.keys = keys;
  settings.window.scale = o.scale;
  settings.window.fullscreen = o.fullscreen;
  settings.window.fourThree = o.aspect == Aspect::fourThree;
  settings.window.windowId = o.windowId;
  settings.window.root = o.root;
  settings.terminal.graphics = o.graphics;
  try {
    return face.make(machine, settings);
  } catch (const std::runtime_error& e) {
    throw UsageError(asked + ": " + e.what());
  }
}

// Inside XScreenSaver the window to draw into comes in the environment: it becomes the options'
// window id. Returns what asked for the embedded window, for messages; throws UsageError when
// XSCREENSAVER_WINDOW names no window id.
std::string takeEmbeddedWindow(Options& options) {
  std::string asked = options.windowId ? "--window-id" : options.root ? "--root" : "--display=window";
  if (const char* id = std::getenv("XSCREENSAVER_WINDOW"); id && *id && !options.windowId && !options.root) {
    options.windowId = windowIdFrom(id);
    if (!options.windowId) throw UsageError("XSCREENSAVER_WINDOW: " + windowIdProblem(id));
    asked = "XSCREENSAVER_WINDOW";
  }
  return asked;
}

// The show on `face` with every output, to its end; returns the exit code.
int playOn(const Face& face, const Options& options, bool embedded, const std::string& asked) {
  KeyOrigin keyOrigin = chooseKeys(face, options, embedded);
  // The text plane goes to standard output at the end headless, and from a window of its own.
  bool textDump = !face.live || (face.embeds && !embedded);
  const RunOutputs::Settings outputSettings{
      options.trace, options.frames, options.snapshot, options.audioOut, options.record, face.live, textDump};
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
    hostHandle = makeHost(face, options, machine, keyOrigin, asked);
  } catch (const UsageError& e) {
    return cannotBeHad(e.what());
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
  // A live face may be held by its display's library when the display goes: the program is gone
  // soon after an ending whatever it is doing.
  if (face.live) signalflags::watchEndings(embedded);
  MachineHost& host = *hostHandle;
  machine.setHost(&host);
  RunKeys keys = makeKeys(keyOrigin, face, options, host, *outputs);
  machine.setKeySource(*keys.source);

  // A fatal error's prompt waits for a key only where someone can type one.
  bool waitForKey = face.live && keyOrigin == KeyOrigin::keyboard;
  ProgramEnd end;
  std::string failure = showAndFinish(machine, options, waitForKey, *outputs, end);
  if (!failure.empty()) {
    signalflags::outputsFinished();
    tellEach(failure);
    // An output that was given up because an ending signal came is the signal's ending.
    if (int sig = signalflags::pendingEnding()) return ProgramEnd::bySignal(sig).exitCode(embedded);
    return kUsageExit;
  }
  // The text plane is final once the machine has ended; it is written before the final screen is
  // kept on view, so that it is out however the program is ended from there.
  int dumpStatus = 0;
  if (host.wantsTextDump() && !outputs->traceOnStandardOutput())
    dumpStatus = answer(textPlaneDump(machine.screen()));
  signalflags::outputsFinished();
  int exitCode = end.exitCode(embedded);
  host.programEnded(machine, end);
  // A signal that ends the final screen ends the program by it, also when it cut the dump short.
  int sig = signalflags::pendingEnding();
  if (sig != 0 && end.cause != EndCause::signal) exitCode = ProgramEnd::bySignal(sig).exitCode(embedded);
  return dumpStatus != 0 && sig == 0 ? dumpStatus : exitCode;
}

}  // namespace

int runProgram(const std::vector<std::string>& words) {
  // Before anything is opened, so that nothing of the program's own takes a closed one's place.
  holdClosedStandardStreams();
  signalflags::ignoreWriteSignals();
  // From here on an ending signal is a flag: one that comes while the display is looked at or the
  // window opened ends the show at its first step.
  EndingSignalsCaught endingSignals;
  // No wait for a slow output (a FIFO nobody reads, a full pipe) outlasts an ending signal.
  file_system::watchEndings(
      {signalflags::wakeDescriptor(), [] { return signalflags::pendingEnding() != 0; }, signalflags::drain});
  Options options;
  try {
    options = parseCommandLine(words);
  } catch (const UsageError& e) {
    return usage(e.what());
  }
  if (options.help) return answer(helpText());
  if (options.version) return answer(std::string("regiscan ") + REGISCAN_VERSION + "\n");
  std::string windowAsked;
  try {
    windowAsked = takeEmbeddedWindow(options);
  } catch (const UsageError& e) {
    return cannotBeHad(e.what());
  }
  bool embedding = options.windowId || options.root;
  if (embedding && !options.display) {
    for (const Face& face : faces()) {
      if (face.embeds) {
        options.display = &face;
        break;
      }
    }
    if (!options.display) return cannotBeHad(windowAsked + ": this build has no window face");
  }
  const Face* chosen = nullptr;
  try {
    chosen = &chooseFace(options);
  } catch (const UsageError& e) {
    return cannotBeHad(e.what());
  }
  const Face& face = *chosen;
  bool embedded = face.embeds && embedding;
  // What asked for the face, for messages: the embedded window's asker names the display too.
  std::string asked = embedded ? windowAsked : "--display=" + std::string(face.word);
  if (std::string why; !face.available(why)) return cannotBeHad(asked + ": " + why);
  if (embedded) endingSignals.ignoreLateOnes();
  return playOn(face, options, embedded, asked);
}

}  // namespace regiscan
