#pragma once
// The window platform: the monitor image in an SDL2 window (or an existing X window), the
// beeper through SDL2 audio, the keyboard from the window's key presses.

#include <memory>
#include <optional>
#include <string>

#include "services/machine.h"

namespace regiscan {

struct WindowSettings {
  double speed = 1.0;                     // machine time per wall time; 0 for unthrottled
  int scale = 2;                          // integer pixels per screen pixel
  bool fullscreen = false;                // desktop mode, mouse pointer hidden
  bool fourThree = false;                 // the 400 lines shown 1.2 times taller
  bool scriptedKeys = false;              // keys come from elsewhere (--passes): the final screen stays ~2 s
  std::optional<unsigned long> windowId;  // draw into this X window instead of opening one
  bool root = false;                      // draw into the root window
};

// True when a window can be opened (a graphical display is reachable).
bool windowDisplayReachable();

// Opens the window and the audio device; throws std::runtime_error when the window cannot open.
// The host hears the machine's tones through machine.tones() from now on.
std::unique_ptr<MachineHost> makeWindowHost(Machine& machine, const WindowSettings& settings);

}  // namespace regiscan
