#pragma once
// The web platform: the monitor image in the page's canvas, the beeper through Web Audio, the
// keyboard from the page's key presses, and machine time held to the page's clock. The machine
// waits by giving the page's event loop its turn (the show's stack is put aside meanwhile), so
// the page never blocks.

#include <memory>

#include "services/machine.h"

namespace regiscan::web {

struct WebSettings {
  double speed = 1.0;         // machine time per page time; 0 for unthrottled
  bool scriptedKeys = false;  // keys come from elsewhere (passes=N); the page's keys do not reach the machine
};

// Thrown out of the machine when the page asks for a new run (its controls changed).
struct RunRestarted {};

class WebHost : public MachineHost {
 public:
  // The host hears the machine's tones through machine.tones() from now on.
  static std::unique_ptr<WebHost> make(Machine& machine, const WebSettings& settings);
  // Holds the machine still, the picture shown, until a key is waiting for the machine (or a new
  // run is asked for).
  virtual void waitForKey() = 0;
};

}  // namespace regiscan::web
