#pragma once
// The window platform: the monitor image in an SDL2 window (or an existing X window), the
// beeper through SDL2 audio, the keyboard from the window's key presses.

#include <chrono>
#include <memory>
#include <string>

#include "platform/common/host_settings.h"
#include "platform/window/window_options.h"
#include "services/machine.h"

namespace regiscan::window {

// Whether a window can open here: a display the environment names answers (looked at once); `why`
// says why not in a few words.
bool available(std::string& why);

// Opens the window (or draws into the embedded window of settings.embed) as `own` says; throws
// std::runtime_error when it cannot open (an embedded window that does not exist included). The
// host hears the machine's tones through machine.tones() from now on, opens the audio device at
// the first one, and reports to the machine what ends the program from outside: an ending signal,
// the window closed or gone, the display lost.
std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings, const WindowSettings& own);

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

}  // namespace regiscan::window
