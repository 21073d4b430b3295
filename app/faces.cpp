/*
 * Holds the table of faces that the rest of the program reads through spans and pointers. Two
 * build macros decide whether the window and the terminal are in it; the headless row is always
 * there and stays last. The --display words are derived from the table at compile time, so the two
 * cannot disagree.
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

// Fills the headless row's asked slot, a function pointer: no environment counts as asking for it.
bool never() { return false; }

// A window is asked for when the environment names a display.
[[maybe_unused]] bool displayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset.
    if (v && *v) return true;
  }
  return false;
}

// The faces of this build, in the order auto tries them.
constexpr Face kFaces[] = {
#ifdef REGISCAN_HAVE_WINDOW
    {"window", "a window", "in a window", "in a window", true, true, window::available, displayNamed, false,
     window::make},
#endif
#ifdef REGISCAN_HAVE_TERMINAL
    {"terminal", "the terminal", "in a text terminal", "in the terminal", true, false, terminal::available,
     standardOutputIsTerminal, true, terminal::make},
#endif
    {"none", "nowhere (headless)", "headless", "without a display", false, false, headless::available, never,
     false, headless::make},
};

constexpr std::size_t kFaceCount = sizeof kFaces / sizeof kFaces[0];

constexpr std::array<std::string_view, kFaceCount + 1> kDisplayChoices = [] {
  // The other words start empty and the loop fills them, shifted by one past "auto".
  std::array<std::string_view, kFaceCount + 1> words{"auto"};
  for (std::size_t i = 0; i < kFaceCount; ++i) words[i + 1] = kFaces[i].word;
  return words;
}();

}  // namespace

std::span<const Face> faces() { return kFaces; }

const Face* findFace(std::string_view word) {
  for (const Face& f : kFaces) {
    if (f.word == word) return &f;
  }
  // "auto" also ends here, since it is a choice but not a face.
  return nullptr;
}

std::span<const std::string_view> displayChoices() { return kDisplayChoices; }

}  // namespace regiscan
