#pragma once
// The headless platform: no picture, no sound device, machine time unthrottled.

#include "services/machine.h"

namespace regiscan {

// A terminal on standard input, read without waiting: each byte typed (after Enter in the
// terminal's line mode) is a key.
class TerminalLineKeys : public KeySource {
 public:
  explicit TerminalLineKeys(int fd) : fd_(fd) {}
  std::optional<KeyResult> poll() override;

 private:
  int fd_;
  unsigned pollsUntilCheck_ = 0;
  std::string pending_;
};

// Nothing to pace or present: it hears of machine time only every 10 ms of it.
class HeadlessHost : public MachineHost {
 public:
  void timePassed(MachineTicks) override {}
  MachineTicks timeStep() const override { return ticksFromMicroseconds(10'000); }
};

}  // namespace regiscan
