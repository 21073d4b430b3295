#pragma once
// The window face's own settings and the options that set them. Light on purpose: the web page
// takes the window's --aspect for its own picture and reads these rows without the face.

#include <array>
#include <string_view>

#include "platform/common/face_options.h"

namespace regiscan::window {

struct WindowSettings {
  int scale = 2;            // integer pixels per screen pixel
  bool fullscreen = false;  // desktop mode, mouse pointer hidden
  bool fourThree = false;   // the 400 lines shown 1.2 times taller
};

// The choices of --aspect, in the order of WindowSettings::fourThree's values.
inline constexpr std::array<std::string_view, 2> kAspectChoices = {"square", "4:3"};

inline constexpr std::array kWindowOptions = {
    FaceOption{.name = "fullscreen",
               .help = "window: fill the desktop and hide the mouse pointer",
               .set = [](FaceSettings& s, long long) { s.of<WindowSettings>().fullscreen = true; }},
    FaceOption{
        .name = "scale",
        .valueName = "N",
        .defaultValue = "2",
        .help = "window: pixels per screen pixel, 1 to 16",
        .low = 1,
        .high = 16,
        .set = [](FaceSettings& s, long long v) { s.of<WindowSettings>().scale = static_cast<int>(v); }},
    FaceOption{.name = "aspect",
               .defaultValue = "square",
               .help = "window: 4:3 shows the 400 lines 1.2 times taller",
               .choices = kAspectChoices,
               .set = [](FaceSettings& s, long long c) { s.of<WindowSettings>().fourThree = c == 1; }},
};

}  // namespace regiscan::window
