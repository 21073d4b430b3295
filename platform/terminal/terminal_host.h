#pragma once
// The terminal platform: the monitor image in a text terminal (character cells, sixel or kitty
// graphics), keys from the terminal in raw mode, the beeper through SDL2 audio or the bell.

#include <memory>

#include "platform/common/graphics_mode.h"
#include "services/machine.h"

namespace regiscan {

struct TerminalSettings {
  double speed = 1.0;  // machine time per wall time; 0 for unthrottled
  Graphics graphics = Graphics::automatic;
  // Where the machine's keys come from: the terminal's keys count for `keyboard` and `redirected`.
  KeyOrigin keys = KeyOrigin::keyboard;
};

// Takes over the terminal on standard input/output (alternate screen, raw mode, signal handlers);
// throws std::runtime_error when standard output is not a terminal. The terminal is restored
// on every way out; the host hears the machine's tones through machine.tones(), and reports an
// ending signal to the machine. The sound device opens at the first tone.
std::unique_ptr<MachineHost> makeTerminalHost(Machine& machine, const TerminalSettings& settings);

}  // namespace regiscan

#include <string>

#include "platform/common/host_settings.h"

namespace regiscan::terminal {

// Whether the terminal face can run here: standard output is a terminal; `why` says why not.
bool available(std::string& why);

// makeTerminalHost from the settings every face is made from.
std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings);

}  // namespace regiscan::terminal
