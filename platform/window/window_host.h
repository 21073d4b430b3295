#pragma once
// The window platform: the monitor image in an SDL2 window (or an existing X window), the
// beeper through SDL2 audio, the keyboard from the window's key presses.

#include <memory>
#include <optional>
#include <string>

#include "services/machine.h"

namespace regiscan {

struct WindowSettings {
  double speed = 1.0;         // machine time per wall time; 0 for unthrottled
  int scale = 2;              // integer pixels per screen pixel
  bool fullscreen = false;    // desktop mode, mouse pointer hidden
  bool fourThree = false;     // the 400 lines shown 1.2 times taller
  bool scriptedKeys = false;  // keys come from elsewhere (--passes): the final screen stays ~2 s
  // Draw into this X window instead of opening one, or into the root window (or the window
  // XScreenSaver names): the picture fits the window as its size changes; the window's keys are
  // not the program's, so only a signal (SIGTERM, SIGINT) ends it, at once, with exit code 0 (or
  // 255 after a fatal error), the sound dropped, nothing written to standard output.
  std::optional<unsigned long> windowId;
  bool root = false;
};

// True when a window can be opened (a graphical display is reachable).
bool windowDisplayReachable();

// Opens the window and the audio device; throws std::runtime_error when the window cannot open.
// The host hears the machine's tones through machine.tones() from now on.
std::unique_ptr<MachineHost> makeWindowHost(Machine& machine, const WindowSettings& settings);

}  // namespace regiscan
