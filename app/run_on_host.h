#pragma once
// One run of the show on a host, the same for every program (regiscan, the web page, the Windows
// screen saver): the machine, its host, its keys, the show to its end, the final screen, the
// outputs finished, in that order. A program gathers its settings and hands them to runOnHost with
// its own parts of the run.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "services/keys.h"
#include "services/machine.h"
#include "show/show.h"

namespace regiscan {

// What the run is given by its program.
struct RunPlan {
  std::string switchText;  // the words the show scans for its switches
  // A key pressed by itself at the end of this pass, the only key the machine gets (--passes, the
  // page's passes=N); nullopt for the keys of RunParts::keys.
  std::optional<long long> passes;
  bool waitForKey = false;  // a fatal error's prompt waits for a key
};

// An output that cannot be created or written; what() names the file and the error. `cutShort`:
// only given up because an ending came while it waited for its reader, which is no failure.
class OutputError : public std::runtime_error {
 public:
  explicit OutputError(const std::string& message, bool cutShort = false)
      : std::runtime_error(message), cutShort_(cutShort) {}
  bool cutShort() const { return cutShort_; }

 private:
  bool cutShort_;
};

// What a program writes as the show goes: fed by the show (a failure is an OutputError, which ends
// the show), finished once it is over.
class RunFiles : public ShowObserver {
 public:
  // Writes what is left; throws OutputError naming each output that fails, one line each, made
  // printable.
  virtual void finish() = 0;
};

// A run that cannot start: `message` is told once the host (if one was made) has gone.
struct RunNotStarted {
  std::string message;
  int exitCode;
};

// A program's own parts of the run, called by runOnHost in its order; each does nothing unless the
// program says otherwise.
class RunParts {
 public:
  virtual ~RunParts() = default;
  // The host of the run, made for `machine`; throws RunNotStarted when it cannot be had.
  virtual std::unique_ptr<MachineHost> makeHost(Machine& machine) = 0;
  // Once the host stands, before the show: opens what the run writes (nullptr for nothing), which
  // goes before the host; throws RunNotStarted.
  virtual std::unique_ptr<RunFiles> open(Machine&) { return nullptr; }
  // Tells why the run did not start.
  virtual void tell(const std::string&) {}
  // The keys the machine polls when the plan scripts none; by default the host's keyboard, or none.
  virtual KeySource* keys(MachineHost& host) { return host.keyboard(); }
  // Pass `pass` is on view: the scripted key is armed and the files have seen it.
  virtual void passShown(long long /*pass*/) {}
  // The show is over, the files not finished yet.
  virtual void showOver(const ShowEnd&) {}
  // The files are finished; `failures` names each output that failed or was cut short, one line
  // each (empty when none); `anyFailed`: one of them failed. Returns the exit code when the run
  // ends here, before the final screen.
  virtual std::optional<int> filesFinished(Machine&, const std::string& /*failures*/, bool /*anyFailed*/) {
    return std::nullopt;
  }
  // The final screen has been left: the exit code of a run that ended by `end`.
  virtual int exitCode(const ProgramEnd& end) { return end.exitCode(); }
};

// Runs the show of `plan` with `parts`; returns the exit code. What the host throws to leave the run
// (the web page's restart) goes through, the machine and the host gone.
int runOnHost(const RunPlan& plan, RunParts& parts);

}  // namespace regiscan
