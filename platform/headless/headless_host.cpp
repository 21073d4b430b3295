/*
 * Turns the machine's time reports into checks for an ending signal and, when a speed is set, into
 * wall-clock waits planned by the pacer.
 */
#include "platform/headless/headless_host.h"

#include "platform/common/pacer.h"
#include "platform/common/signal_flags.h"

namespace regiscan::headless {

namespace {

class HeadlessHost final : public MachineHost {
 public:
  HeadlessHost(Machine& machine, double speed)
      : machine_(machine), pacer_(speed, machine.now(), Clock::now()) {}

  void timePassed(MachineTicks now) override {
    look();
    if (pacer_.throttled() && pacer_.lookDue(now)) {
      // Paced as the live faces are: only the wall time changes, never what the machine does.
      signalflags::waitUntil(pacer_.look(now, Clock::now()));
      // The wait returns early when an ending signal comes; this second look reports it now, not
      // at the next call.
      look();
    }
  }

  MachineTicks timeStep() const override { return pacer_.throttled() ? 0 : ticksFromMicroseconds(250'000); }

 private:
  using Clock = Pacer::Clock;

  // The signal is read without being taken, so a later look can pass it to endBy again.
  void look() {
    if (int sig = signalflags::pendingEnding()) [[unlikely]]
      machine_.endBy(ProgramEnd::bySignal(sig));
  }
  Machine& machine_;
  Pacer pacer_;
};

}  // namespace

bool available(std::string&) { return true; }

std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings) {
  return std::make_unique<HeadlessHost>(machine, settings.speed);
}

}  // namespace regiscan::headless
