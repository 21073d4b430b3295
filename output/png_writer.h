#pragma once
// PNG files of RGB images, written whole or not at all.

#include <cstdint>
#include <string>
#include <vector>

namespace regiscan {

// Writes `rgb` (width x height pixels, 3 bytes each, row by row from the top) as an 8-bit RGB PNG
// whole, as an OutputFile does: a file is replaced at once, a device or FIFO written in place, so a
// reader never sees a half-written file; throws std::runtime_error naming the file and the cause.
void writePng(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height);

// `rgb` (width x height pixels, 3 bytes each, row by row from the top) as the bytes of an 8-bit
// RGB PNG file, made in memory; throws std::runtime_error naming the cause on failure.
std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& rgb, int width, int height);

// As writePng and encodePng for an image with an alpha channel: `rgba` holds 4 bytes a pixel, the
// colour not premultiplied by the alpha, written as an 8-bit RGBA PNG.
void writePngRgba(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height);
std::vector<std::uint8_t> encodePngRgba(const std::vector<std::uint8_t>& rgba, int width, int height);

// Reads a PNG of any colour type as 8-bit RGBA and sets its size and whether the file itself holds
// an alpha channel (or a transparent colour); throws as readPng does.
std::vector<std::uint8_t> readPngRgba(const std::string& path, int& width, int& height, bool& hasAlpha);

// Reads a PNG of any colour type as 8-bit RGB and sets its size; throws std::runtime_error
// naming the file and the cause on failure.
std::vector<std::uint8_t> readPng(const std::string& path, int& width, int& height);

}  // namespace regiscan
