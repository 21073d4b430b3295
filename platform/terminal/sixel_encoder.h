#pragma once
// Sixel graphics: an RGB image as one sixel sequence that a terminal draws pixel for pixel.

#include <cstdint>
#include <string>
#include <vector>

namespace regiscan::terminal {

// `rgb` (width x height pixels, 3 bytes each, row by row) as one sixel device control string drawn
// at the cursor: pixel aspect 1:1, every pixel set explicitly from colour registers holding the
// image's own colours. Throws std::invalid_argument for more than 256 colours or a wrong size.
std::string encodeSixel(const std::vector<std::uint8_t>& rgb, int width, int height);

}  // namespace regiscan::terminal
