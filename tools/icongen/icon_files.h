#pragma once
// The files the icon is stored in besides PNG and SVG: a Windows icon group and the pixels a window
// gives its X11 window manager.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/icongen/icon_drawing.h"

namespace regiscan::icon {

// A Windows .ico file of `images` (square, at most 256 pixels a side): those below 256 pixels as
// 32-bit bitmaps, each with its mask set where the picture is fully transparent, a 256-pixel one
// as the PNG `png256`, the bytes of that image's PNG file.
std::vector<std::uint8_t> icoFile(const std::vector<RgbaImage>& images,
                                  const std::vector<std::uint8_t>& png256);

// A C++ header that defines `name` as the images in the layout of the _NET_WM_ICON property's
// CARDINAL array: for each image its width, its height and then its pixels row by row from the
// top, each 0xAARRGGBB, the colour not premultiplied.
std::string windowIconHeader(const std::vector<RgbaImage>& images, const std::string& name);

}  // namespace regiscan::icon
