#pragma once
// The headless platform: no picture, no sound device, machine time unthrottled.

#include <termios.h>

#include <string>

#include "services/machine.h"

namespace regiscan {

// A terminal on standard input as the keyboard of the headless platform: put into non-canonical
// mode without echo and without signal keys for the show, so that any key counts at once and
// Ctrl-C is the key 03h; read without waiting; its modes are put back when the object goes (and at
// exit, should the program end another way).
class ConsoleKeys : public KeySource {
 public:
  explicit ConsoleKeys(int fd);
  ~ConsoleKeys() override;
  ConsoleKeys(const ConsoleKeys&) = delete;
  ConsoleKeys& operator=(const ConsoleKeys&) = delete;
  std::optional<KeyResult> poll() override;

 private:
  int fd_;
  bool changed_ = false;
  unsigned pollsUntilCheck_ = 0;
  std::string pending_;
};

// Nothing to pace or present: it hears of machine time only every 250 ms of it (a few microseconds
// of wall time at the headless pace), and reports an ending signal then.
class HeadlessHost : public MachineHost {
 public:
  explicit HeadlessHost(Machine& machine) : machine_(machine) {}
  void timePassed(MachineTicks) override;
  MachineTicks timeStep() const override { return ticksFromMicroseconds(250'000); }

 private:
  Machine& machine_;
};

}  // namespace regiscan
