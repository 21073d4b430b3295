#include "app/run.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "app/options.h"
#include "app/outputs.h"
#include "platform/headless/headless.h"
#include "services/numeric.h"
#include "services/text_dump.h"
#include "show/show.h"

#ifndef REGISCAN_VERSION
#define REGISCAN_VERSION "1.0.0"
#endif

namespace regiscan {

namespace {

constexpr int kUsageExit = 2;
constexpr int kFatalExit = 255;

void writeAll(std::FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

int usage(const std::string& message) {
  writeAll(stderr, "regiscan: " + message + "\nTry 'regiscan --help' for more information.\n");
  return kUsageExit;
}

Display chooseDisplay(const Options& o) {
  if (o.display != Display::automatic) return o.display;
  return Display::none;
}

// The observers of one run, called in turn.
class Observers : public ShowObserver {
 public:
  explicit Observers(RunOutputs& outputs) : outputs_(outputs) {}
  void passShown(const PassRecord& r) override { outputs_.passShown(r); }
  void passEnded(const PassRecord& r) override { outputs_.passEnded(r); }

 private:
  RunOutputs& outputs_;
};

}  // namespace

int runProgram(const std::vector<std::string>& words) {
  Options options;
  try {
    options = parseCommandLine(words);
  } catch (const UsageError& e) {
    return usage(e.what());
  }
  if (options.help) {
    writeAll(stdout, helpText());
    return 0;
  }
  if (options.version) {
    writeAll(stdout, std::string("regiscan ") + REGISCAN_VERSION + "\n");
    return 0;
  }
  Display display = chooseDisplay(options);
  if (display == Display::window || display == Display::terminal) {
    return usage(std::string("--display=") + (display == Display::window ? "window" : "terminal") +
                 ": this build has no such platform yet");
  }
  if (options.record) return usage("--record: not available in this build");

  // A closed pipe is an error to report, not a signal to die of.
  std::signal(SIGPIPE, SIG_IGN);

  HeadlessHost host;
  std::unique_ptr<KeySource> keys;
  PassesKeys* passesKeys = nullptr;
  if (options.passes) {
    auto p = std::make_unique<PassesKeys>(*options.passes);
    passesKeys = p.get();
    keys = std::move(p);
  } else if (!::isatty(STDIN_FILENO)) {
    keys = std::make_unique<StreamKeySource>(stdin);
  } else {
    keys = std::make_unique<TerminalLineKeys>(STDIN_FILENO);
  }
  Machine machine(*keys, &host);

  std::unique_ptr<RunOutputs> outputs;
  try {
    outputs = std::make_unique<RunOutputs>(
        RunOutputs::Settings{options.trace, options.frames, options.snapshot, options.audioOut}, machine, passesKeys);
  } catch (const OutputError& e) {
    return usage(e.what());
  }
  Observers observers(*outputs);

  int exitCode = 0;
  try {
    try {
      machine.openScreen();
      runShow(machine, options.switchText, &observers);
    } catch (const ProgramEnd& end) {
      exitCode = end.exitCode;
    } catch (const FatalError& fatal) {
      writeAll(stderr, std::string("regiscan: ") + fatal.what() + "\n");
      machine.reportFatalError(fatal.what(), ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && !options.passes);
      exitCode = kFatalExit;
    }
    outputs->finish();
  } catch (const OutputError& e) {
    writeAll(stderr, std::string("regiscan: ") + e.what() + "\n");
    return kUsageExit;
  }
  host.programEnded(machine, exitCode);
  if (host.wantsTextDump() && !outputs->traceOnStandardOutput()) writeAll(stdout, textPlaneDump(machine.screen()));
  return exitCode;
}

}  // namespace regiscan
