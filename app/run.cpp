#include "app/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "app/faces.h"
#include "app/messages.h"
#include "app/options.h"
#include "app/outputs.h"
#include "app/release.h"
#include "app/run_on_host.h"
#include "output/file_system.h"
#include "platform/common/console_keys.h"
#include "platform/common/device_sound.h"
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
  if (RunOutputs::writesStandardOutput(o.outputs)) return all.back();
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

// The regiscan program's parts of the run on `face`: the host made from the options, the outputs,
// the keys of standard input or the console, the messages, the text plane's dump and the ending
// signals.
class ProgramRun final : public RunParts {
 public:
  ProgramRun(const Face& face, const Options& options, bool embedded, const std::string& asked,
             const RunOutputs::Settings& outputs, KeyOrigin keys)
      : face_(face),
        options_(options),
        embedded_(embedded),
        asked_(asked),
        outputSettings_(outputs),
        keyOrigin_(keys) {}

  std::unique_ptr<MachineHost> makeHost(Machine& machine) override {
    try {
      return face_.make(machine, hostSettings(), options_.faces);
    } catch (const std::runtime_error& e) {
      throw RunNotStarted{asked_ + ": " + e.what(), kUsageExit};
    }
  }

  std::unique_ptr<RunFiles> open(Machine& machine) override {
    std::unique_ptr<RunOutputs> outputs;
    try {
      outputs = std::make_unique<RunOutputs>(outputSettings_, machine);
    } catch (const OutputError& e) {
      throw RunNotStarted{e.what(), kUsageExit};
    }
    // A live face may be held by its display's library when the display goes: the program is gone
    // soon after an ending whatever it is doing.
    if (face_.live) signalflags::watchEndings(embedded_);
    return outputs;
  }

  void tell(const std::string& message) override { regiscan::tell(message); }

  KeySource* keys(MachineHost& host) override {
    switch (keyOrigin_) {
      case KeyOrigin::scripted:
      case KeyOrigin::none:
        return nullptr;
      case KeyOrigin::redirected:
        // Headless runs are a function of their input: each poll waits for its character.
        if (!face_.live)
          return own(std::make_unique<RedirectedKeys>(kStandardInput, RedirectedKeys::Wait::block));
        input_ = std::make_unique<RedirectedKeys>(kStandardInput, RedirectedKeys::Wait::never);
        return own(std::make_unique<EitherKeys>(*input_, *host.keyboard()));
      case KeyOrigin::keyboard:
        if (host.keyboard() != nullptr) return host.keyboard();
        return own(makeConsoleKeys(kStandardInput));
    }
    return nullptr;
  }

  void showOver(const ShowEnd& shown) override {
    if (!shown.fatalMessage.empty()) regiscan::tell(shown.fatalMessage);
    if (shown.end.cause == EndCause::displayLost) regiscan::tell("the display went away during the show");
  }

  std::optional<int> filesFinished(Machine& machine, const std::string& failures, bool anyFailed) override {
    if (!failures.empty()) {
      signalflags::outputsFinished(anyFailed);
      tellEach(failures);
      // A failed output is told first, whatever ended the run; one only cut short by an ending
      // signal leaves the signal's ending.
      if (int sig = signalflags::pendingEnding(); sig != 0 && !anyFailed)
        return ProgramEnd::bySignal(sig).exitCode(embedded_);
      return kUsageExit;
    }
    // The text plane is final once the machine has ended; it is written before the final screen is
    // kept on view, so that it is out however the program is ended from there.
    if (outputSettings_.textDump && !RunOutputs::writesStandardOutput(outputSettings_.files))
      dumpStatus_ = answer(textPlaneDump(machine.screen()));
    signalflags::outputsFinished();
    return std::nullopt;
  }

  int exitCode(const ProgramEnd& end) override {
    int exitCode = end.exitCode(embedded_);
    // A signal that ends the final screen ends the program by it, also when it cut the dump short.
    // A display lost before a signal came stays the ending.
    int sig = signalflags::pendingEnding();
    if (sig != 0 && end.cause != EndCause::signal && end.cause != EndCause::displayLost)
      exitCode = ProgramEnd::bySignal(sig).exitCode(embedded_);
    return dumpStatus_ != 0 && sig == 0 ? dumpStatus_ : exitCode;
  }

 private:
  HostSettings hostSettings() const {
    HostSettings settings;
    settings.speed =
        options_.speedGiven ? (options_.speed ? *options_.speed : 0.0) : (face_.live ? 1.0 : 0.0);
    settings.keys = keyOrigin_;
    settings.embed.windowId = options_.windowId;
    settings.embed.root = options_.root;
    return settings;
  }
  KeySource* own(std::unique_ptr<KeySource> keys) {
    own_ = std::move(keys);
    return own_.get();
  }

  const Face& face_;
  const Options& options_;
  bool embedded_;
  std::string asked_;
  RunOutputs::Settings outputSettings_;
  KeyOrigin keyOrigin_;
  std::unique_ptr<KeySource> input_;
  std::unique_ptr<KeySource> own_;
  int dumpStatus_ = 0;
};

// The show on `face` with every output, to its end; returns the exit code.
int playOn(const Face& face, const Options& options, bool embedded, const std::string& asked) {
  KeyOrigin keyOrigin = chooseKeys(face, options, embedded);
  RunOutputs::Settings outputSettings;
  outputSettings.files = options.outputs;
  // A show paced to the wall clock is a live show, headless too: its trace goes out pass by pass.
  outputSettings.live = face.live || (options.speedGiven && options.speed);
  // The text plane goes to standard output at the end headless, and from a window of its own.
  outputSettings.textDump = !face.live || (face.embeds && !embedded);
  // Every output is checked before anything is opened, and before a window or the terminal is
  // taken over.
  try {
    RunOutputs::check(outputSettings);
  } catch (const OutputError& e) {
    return usage(e.what());
  }
  RunPlan plan;
  plan.switchText = options.switchText;
  plan.passes = options.passes;
  // A fatal error's prompt waits for a key only where someone can type one.
  plan.waitForKey = face.live && keyOrigin == KeyOrigin::keyboard;
  ProgramRun run(face, options, embedded, asked, outputSettings, keyOrigin);
  return runOnHost(plan, run);
}

}  // namespace

namespace {

int runWords(const std::vector<std::string>& words);

}  // namespace

int runProgram(const std::vector<std::string>& words) {
  try {
    return runWords(words);
  } catch (const std::bad_alloc&) {
    // Said without asking for memory: there is none.
    static constexpr char kMessage[] = "regiscan: out of memory\n";
    std::size_t written = 0;
    file_system::writeSome(file_system::standardError(), kMessage, sizeof kMessage - 1, written);
    return kUsageExit;
  }
}

namespace {

int runWords(const std::vector<std::string>& words) {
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
  if (options.version) return answer("regiscan " REGISCAN_VERSION "\n" REGISCAN_LICENCE_LINE "\n");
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

}  // namespace

void endProgram(int exitCode) {
  if (audioDeviceAbandoned()) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
  }
  std::exit(exitCode);
}

}  // namespace regiscan
