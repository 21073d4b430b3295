#pragma once
// The window platform: the monitor image in an SDL2 window (or an existing X window), the
// beeper through SDL2 audio, the keyboard from the window's key presses.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/window/display_probe.h"
#include "services/machine.h"

namespace regiscan {

struct WindowSettings {
  double speed = 1.0;       // machine time per wall time; 0 for unthrottled
  int scale = 2;            // integer pixels per screen pixel
  bool fullscreen = false;  // desktop mode, mouse pointer hidden
  bool fourThree = false;   // the 400 lines shown 1.2 times taller
  // Where the machine's keys come from: the window's keys count for `keyboard` and `redirected`;
  // only with `keyboard` does the final screen wait for a key (else it stays about 2 s).
  KeyOrigin keys = KeyOrigin::keyboard;
  // The SDL video driver to start (from probeDisplays); "" for SDL's own choice.
  std::string driver;
  // Draw into this X window instead of opening one, or into the root window (or the window
  // XScreenSaver names): the picture fits the window as its size changes; the window's keys are
  // not the program's, so only a signal or the window's going ends it, at once, the sound
  // dropped, nothing written to standard output.
  std::optional<unsigned long> windowId;
  bool root = false;
};

// Opens the window; throws std::runtime_error when it cannot open (a given window that does not
// exist included). The host hears the machine's tones through machine.tones() from now on, opens
// the audio device at the first one, and reports to the machine what ends the program from
// outside: an ending signal, the window closed or gone, the display lost.
std::unique_ptr<MachineHost> makeWindowHost(Machine& machine, const WindowSettings& settings);

// What a watcher may do with a window host when it looks at the wall clock.
class WindowHold {
 public:
  virtual ~WindowHold() = default;
  // Shows the present picture at once.
  virtual void showNow() = 0;
  // Keeps the picture on view for `d` of wall time, the window's events and what ends the program
  // still heard; the machine then goes on from the present.
  virtual void holdStill(std::chrono::steady_clock::duration d) = 0;
};

// Told what the window hosts do: a test's way to read their pictures back from the display server.
class WindowWatcher {
 public:
  virtual ~WindowWatcher() = default;
  // A host looks at the wall clock at machine time `now`, its picture as up to date as it gets.
  virtual void looked(MachineTicks now, WindowHold& window) = 0;
  // A host shows the final screen.
  virtual void finalScreenShown() {}
};

// The window hosts made from now on tell `watcher` (nullptr for none), which outlives them.
void watchWindowHosts(WindowWatcher* watcher);

}  // namespace regiscan
