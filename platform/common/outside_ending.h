#pragma once
// What ends a live face's program from outside the show (the display lost, its window gone, an
// ending signal, the saver dismissed), handed to the machine's one ending path.

#include <optional>

#include "services/machine.h"
#include "services/program_end.h"

namespace regiscan {

// Tells `machine` of `end` when there is one; true when there was.
inline bool reportEnding(Machine& machine, const std::optional<ProgramEnd>& end) {
  if (end) machine.endBy(*end);
  return end.has_value();
}

}  // namespace regiscan
