#pragma once
// Animations of the monitor as GIF files.

#include <memory>

#include "output/animation_encoder.h"

namespace regiscan {

// A GIF89a encoder writing to `out`: the machine's 16 colours as its global table, looping
// forever, each frame a box drawn over the one before and shown for whole centiseconds; writes the
// file's header at once and throws std::runtime_error naming the file when it cannot.
std::unique_ptr<AnimationEncoder> makeGifEncoder(AnimationOutput& out);

}  // namespace regiscan
