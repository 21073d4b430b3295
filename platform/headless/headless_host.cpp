#include "platform/headless/headless_host.h"

#include "platform/common/signal_flags.h"

namespace regiscan::headless {

namespace {

class HeadlessHost final : public MachineHost {
 public:
  explicit HeadlessHost(Machine& machine) : machine_(machine) {}
  void timePassed(MachineTicks) override { look(); }
  MachineTicks timeStep() const override { return ticksFromMicroseconds(250'000); }

 private:
  void look() {
    if (int sig = signalflags::pendingEnding()) [[unlikely]]
      machine_.endBy(ProgramEnd::bySignal(sig));
  }
  Machine& machine_;
};

}  // namespace

bool available(std::string&) { return true; }

std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings&) {
  return std::make_unique<HeadlessHost>(machine);
}

}  // namespace regiscan::headless
