/*
 * Keeps the compile-time table of places the show can run, cut to the build by two macros, and
 * answers lookups on it. Row order carries meaning: it is the order of automatic choice, and
 * assembled() in app/command_line.cpp turns choice c of --display into row c - 1. The makeWith
 * adapters give host factories of two signatures the one pointer type the table holds.
 */
#include "app/faces.h"

#include <array>
#include <cstdlib>

#include "platform/common/standard_streams.h"
#include "platform/headless/headless_host.h"
#ifdef REGISCAN_HAVE_WINDOW
#include "platform/window/window_host.h"
#endif
#ifdef REGISCAN_HAVE_TERMINAL
#include "platform/terminal/terminal_host.h"
#endif

namespace regiscan {

namespace {

// Keeps the headless row from ever counting as asked for by the environment.
bool never() { return false; }

// A window is asked for when the environment names a display.
[[maybe_unused]] bool displayNamed() {
  // One name is enough, and a variable set to the empty string counts as unset.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// A face's make for the faces table: its host made with its own settings.
template <typename Own, std::unique_ptr<MachineHost> (*make)(Machine&, const HostSettings&, const Own&)>
std::unique_ptr<MachineHost> makeWith(Machine& machine, const HostSettings& settings,
                                      const FaceSettings& faces) {
  // The factory is a template argument, so each instance is a plain function whose address fits
  // Face::make.
  return make(machine, settings, faces.of<Own>());
}

// A face without settings of its own.
template <std::unique_ptr<MachineHost> (*make)(Machine&, const HostSettings&)>
std::unique_ptr<MachineHost> makeWith(Machine& machine, const HostSettings& settings, const FaceSettings&) {
  // The face settings are accepted to match the pointer type and then ignored.
  return make(machine, settings);
}

// The faces of this build, in the order auto tries them.
constexpr Face kFaces[] = {
#ifdef REGISCAN_HAVE_WINDOW
    {.word = "window",
     .help = "a window",
     .manual = "in a window",
     .runs = "in a window",
     .live = true,
     .embeds = true,
     .available = window::available,
     .asked = displayNamed,
     .endsWhenAsked = false,
     .options = window::kWindowOptions,
     .make = makeWith<window::WindowSettings, window::make>},
#endif
#ifdef REGISCAN_HAVE_TERMINAL
    {.word = "terminal",
     .help = "the terminal",
     .manual = "in a text terminal",
     .runs = "in the terminal",
     .live = true,
     .embeds = false,
     .available = terminal::available,
     .asked = standardOutputIsTerminal,
     .endsWhenAsked = true,
     .options = terminal::kTerminalOptions,
     .make = makeWith<terminal::TerminalSettings, terminal::make>},
#endif
    {.word = "none",
     .help = "nowhere (headless)",
     .manual = "headless",
     .runs = "without a display",
     .live = false,
     .embeds = false,
     .available = headless::available,
     .asked = never,
     .endsWhenAsked = false,
     .options = {},
     .make = makeWith<headless::make>},
};

// Follows the macros: 1 with the headless face alone, 3 with both others.
constexpr std::size_t kFaceCount = sizeof kFaces / sizeof kFaces[0];

// Slot 0 is "auto" and face i takes slot i + 1. In a full build, choice 2 is "terminal", which is
// kFaces[1].
constexpr std::array<std::string_view, kFaceCount + 1> kDisplayChoices = [] {
  std::array<std::string_view, kFaceCount + 1> words{"auto"};
  for (std::size_t i = 0; i < kFaceCount; ++i) words[i + 1] = kFaces[i].word;
  return words;
}();

}  // namespace

// The table has static storage, so pointers into it, such as the one the --display option stores,
// stay valid for the whole run.
std::span<const Face> faces() { return kFaces; }

// The match is exact, case included. "auto" is not a face and gives nullptr.
const Face* findFace(std::string_view word) {
  for (const Face& f : kFaces) {
    if (f.word == word) return &f;
  }
  return nullptr;
}

std::span<const std::string_view> displayChoices() { return kDisplayChoices; }

}  // namespace regiscan
