#pragma once
// The terminal face's own settings and the option that sets them.

#include <array>
#include <string_view>

#include "platform/common/face_options.h"
#include "platform/common/graphics_mode.h"

namespace regiscan::terminal {

struct TerminalSettings {
  Graphics graphics = Graphics::automatic;  // how the bar codes are drawn
};

// The choices of --graphics, in the order of the Graphics enum.
inline constexpr std::array<std::string_view, 4> kGraphicsChoices = {"auto", "cells", "sixel", "kitty"};

inline constexpr std::array kTerminalOptions = {
    FaceOption{.name = "graphics",
               .defaultValue = "auto",
               .help = "terminal: how the bar codes are drawn",
               .choices = kGraphicsChoices,
               .set = [](FaceSettings& s,
                         long long c) { s.of<TerminalSettings>().graphics = static_cast<Graphics>(c); }},
};

}  // namespace regiscan::terminal
