#pragma once
// The terminal face: the monitor image in a text terminal (character cells, sixel or kitty
// graphics), keys from the terminal in raw mode, the beeper through the audio device or the bell.

#include <memory>
#include <string>

#include "platform/common/host_settings.h"
#include "platform/terminal/terminal_options.h"
#include "services/machine.h"

namespace regiscan::terminal {

// Whether the face can run here: standard output is a terminal that TERM does not name as one
// that cannot show the show (dumb, unset, without cursor addressing). When not, `why` says so.
bool available(std::string& why);

// Takes over the terminal on standard input/output (alternate screen, raw mode, signal handlers),
// showing the graphics of own.graphics; throws std::runtime_error when standard
// output is not a terminal. The terminal is restored on every way out; the host hears the
// machine's tones through machine.tones(), and reports an ending signal to the machine. The sound
// device opens at the first tone.
std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings,
                                  const TerminalSettings& own);

}  // namespace regiscan::terminal
