#pragma once
// What every face's host is made from: the pace, where the keys come from, and the embedded
// window. Filled once by the program from its options; a face's own settings are declared beside
// its host.

#include <optional>

#include "services/keys.h"

namespace regiscan {

struct HostSettings {
  double speed = 1.0;  // machine time per wall time; 0 for unthrottled
  // Where the machine's keys come from: the face's own keys count for `keyboard` and `redirected`;
  // only with `keyboard` does the final screen wait for a key.
  KeyOrigin keys = KeyOrigin::keyboard;

  // The embedded window XScreenSaver gives a face that embeds: draw into this X window instead of
  // opening one, or into the root window. The picture fits the window as its size changes; the
  // window's keys are not the program's, so only a signal or the window's going ends it, at once,
  // the sound dropped, nothing written to standard output.
  struct Embed {
    std::optional<unsigned long> windowId;
    bool root = false;
    bool embedded() const { return windowId.has_value() || root; }
  } embed;
};

// Whether a face's own keys reach the machine: with `keyboard`, and beside `redirected` input.
inline bool ownKeysCount(KeyOrigin keys) {
  return keys == KeyOrigin::keyboard || keys == KeyOrigin::redirected;
}

}  // namespace regiscan
