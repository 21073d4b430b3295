#pragma once
// The window face's own settings and the options that set them. Light on purpose: the web page
// takes the window's --aspect for its own picture and reads these rows without the face.

#include <array>
#include <string_view>

#include "platform/common/face_options.h"
#include "platform/common/picture_layout.h"

namespace regiscan::window {

struct WindowSettings {
  PictureScale scale;       // how large the picture shows
  bool fullscreen = false;  // desktop mode, mouse pointer hidden
  bool fourThree = false;   // the 400 lines shown 1.2 times taller
};

// The words of --scale besides a number, in the order of PictureScale::Rule's values.
inline constexpr std::array<std::string_view, 2> kScaleChoices = {"fit", "whole"};

// How XScreenSaver's settings name the words of --scale.
inline constexpr std::array<std::string_view, 2> kScaleLabels = {"Fill the screen (as large as fits, sharp)",
                                                                 "Whole pixels only (black around)"};

// The choices of --aspect, in the order of WindowSettings::fourThree's values.
inline constexpr std::array<std::string_view, 2> kAspectChoices = {"square", "4:3"};

inline constexpr std::array kWindowOptions = {
    FaceOption{.name = "fullscreen",
               .help = "window: fill the desktop and hide the mouse pointer",
               .set = [](FaceSettings& s, long long) { s.of<WindowSettings>().fullscreen = true; }},
    FaceOption{
        .name = "scale",
        .valueName = "N",
        .defaultValue = "fit",
        .help = "how large the picture shows: fit as large as fits, sharp, keeping whole columns where they "
                "fill nearly as much; whole the largest whole number of pixels per pixel; N (1 to 16) a "
                "window N pixels per pixel at any size",
        .choices = kScaleChoices,
        .choiceLabels = kScaleLabels,
        .low = 1,
        .high = 16,
        .set =
            [](FaceSettings& s, long long v) {
              s.of<WindowSettings>().scale = {PictureScale::Rule::fixed, static_cast<int>(v)};
            },
        .setChoice =
            [](FaceSettings& s, std::size_t c) {
              s.of<WindowSettings>().scale.rule =
                  c == 0 ? PictureScale::Rule::fit : PictureScale::Rule::whole;
            }},
    FaceOption{.name = "aspect",
               .defaultValue = "square",
               .help = "window: 4:3 shows the 400 lines 1.2 times taller",
               .choices = kAspectChoices,
               .set = [](FaceSettings& s, long long c) { s.of<WindowSettings>().fourThree = c == 1; }},
};

}  // namespace regiscan::window
