#pragma once
// The headless face: no picture, no sound device, machine time unthrottled unless a speed is given.

#include <memory>
#include <string>

#include "platform/common/host_settings.h"
#include "services/machine.h"

namespace regiscan::headless {

// The headless face runs anywhere.
bool available(std::string& why);

// Nothing to present: unthrottled (a speed of 0), the host hears of machine time only every 250 ms
// of it (a few microseconds of wall time at the headless pace) and reports an ending signal then;
// with a speed it holds machine time to wall time as the live faces do, and an ending signal cuts
// its waits short.
std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings);

}  // namespace regiscan::headless
