#include "app/run_on_host.h"

#include <new>

#include "app/messages.h"
#include "platform/common/passes_keys.h"

namespace regiscan {

namespace {

// The show's observer for the run: arms the scripted key, then feeds the files and tells the
// program of the pass on view.
class RunObserver : public ShowObserver {
 public:
  RunObserver(PassesKeys* scripted, RunFiles* files, RunParts& parts)
      : scripted_(scripted), files_(files), parts_(parts) {}
  void passShown(const PassRecord& record) override {
    if (scripted_) scripted_->passShown(record.pass);
    if (files_) files_->passShown(record);
    parts_.passShown(record.pass);
  }
  void passEnded(const PassRecord& record) override {
    if (files_) files_->passEnded(record);
  }
  void paymentShown() override {
    if (files_) files_->paymentShown();
  }

 private:
  PassesKeys* scripted_;
  RunFiles* files_;
  RunParts& parts_;
};

// The machine's host for as long as the run has one.
class HostSet {
 public:
  HostSet(Machine& machine, MachineHost& host) : machine_(machine) { machine_.setHost(&host); }
  ~HostSet() { machine_.setHost(nullptr); }
  HostSet(const HostSet&) = delete;
  HostSet& operator=(const HostSet&) = delete;

 private:
  Machine& machine_;
};

}  // namespace

int runOnHost(const RunPlan& plan, RunParts& parts) {
  NoKeys noKeys;
  Machine machine(noKeys);
  std::unique_ptr<MachineHost> host;
  std::unique_ptr<RunFiles> files;
  try {
    host = parts.makeHost(machine);
    // Opened once the host stands, so that a host that cannot start leaves every file as it was.
    files = parts.open(machine);
  } catch (const RunNotStarted& e) {
    host.reset();
    parts.tell(e.message);
    return e.exitCode;
  }
  HostSet hostSet(machine, *host);
  std::optional<PassesKeys> scripted;
  if (plan.passes) scripted.emplace(*plan.passes);
  KeySource* keys = scripted ? &*scripted : parts.keys(*host);
  machine.setKeySource(keys ? *keys : noKeys);

  RunObserver observer(scripted ? &*scripted : nullptr, files.get(), parts);
  ProgramEnd end;
  std::string failures;
  bool anyFailed = false;
  try {
    ShowEnd shown = playToEnd(machine, plan.switchText, &observer, plan.waitForKey);
    parts.showOver(shown);
    end = shown.end;
  } catch (const OutputError& e) {
    failures = printable(e.what());
    anyFailed = !e.cutShort();
  } catch (const std::bad_alloc&) {
    // The show keeps what it needs from its start: what ran out is the program's, and the outputs
    // are still finished.
    failures = "out of memory";
    anyFailed = true;
  }
  // Every output is finished, also when one of them failed and ended the show.
  if (files) {
    try {
      files->finish();
    } catch (const OutputError& e) {
      // Made printable line by line already.
      failures += (failures.empty() ? "" : "\n") + std::string(e.what());
      anyFailed = anyFailed || !e.cutShort();
    }
  }
  if (std::optional<int> exitCode = parts.filesFinished(machine, failures, anyFailed)) return *exitCode;
  host->programEnded(end);
  return parts.exitCode(end);
}

}  // namespace regiscan
