#pragma once
// The headless face: no picture, no sound device, machine time unthrottled.

#include <memory>
#include <string>

#include "platform/common/host_settings.h"
#include "services/machine.h"

namespace regiscan::headless {

// The headless face runs anywhere.
bool available(std::string& why);

// Nothing to pace or present: the host hears of machine time only every 250 ms of it (a few
// microseconds of wall time at the headless pace), and reports an ending signal then.
std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings);

}  // namespace regiscan::headless
