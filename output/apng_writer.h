#pragma once
// Animations of the monitor as animated PNG files.

#include <memory>

#include "output/animation_encoder.h"

namespace regiscan {

// An APNG encoder writing to `out`: a 4-bit image in the machine's 16 colours looping forever,
// each frame a box drawn over the one before and shown for whole milliseconds (coarser units for
// a frame longer than 65.535 s); writes the file's header at once and throws std::runtime_error
// naming the file when it cannot.
std::unique_ptr<AnimationEncoder> makeApngEncoder(AnimationOutput& out);

}  // namespace regiscan
