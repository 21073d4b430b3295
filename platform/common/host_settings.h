#pragma once
// What every face's host is made from: the pace, where the keys come from, and a part for each
// face's own extras. Filled once by the program from its options.

#include <cstdint>
#include <optional>

#include "platform/common/graphics_mode.h"
#include "services/keys.h"

namespace regiscan {

struct HostSettings {
  double speed = 1.0;  // machine time per wall time; 0 for unthrottled
  // Where the machine's keys come from: the face's own keys count for `keyboard` and `redirected`;
  // only with `keyboard` does the final screen wait for a key.
  KeyOrigin keys = KeyOrigin::keyboard;

  struct Window {
    int scale = 2;            // integer pixels per screen pixel
    bool fullscreen = false;  // desktop mode, mouse pointer hidden
    bool fourThree = false;   // the 400 lines shown 1.2 times taller
    // The embedded window: draw into this X window instead of opening one, or into the root
    // window. The picture fits the window as its size changes; the window's keys are not the
    // program's, so only a signal or the window's going ends it, at once, the sound dropped,
    // nothing written to standard output.
    std::optional<unsigned long> windowId;
    bool root = false;
    bool embedded() const { return windowId.has_value() || root; }
  } window;

  struct Terminal {
    Graphics graphics = Graphics::automatic;
  } terminal;

  // The Windows screen saver: full screen over every monitor, or the preview inside a window of
  // the settings dialog (silent, ending when that window goes).
  struct Windows {
    bool preview = false;
    std::uintptr_t parent = 0;  // the preview's parent window, as the number Windows passes
  } windows;
};

// Whether a face's own keys reach the machine: with `keyboard`, and beside `redirected` input.
inline bool ownKeysCount(KeyOrigin keys) {
  return keys == KeyOrigin::keyboard || keys == KeyOrigin::redirected;
}

}  // namespace regiscan
