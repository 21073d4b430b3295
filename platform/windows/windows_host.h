#pragma once
// The Windows screen saver's face: the monitor image in one window over every monitor (the picture
// on the primary one, black elsewhere, or on each) or in the settings dialog's small monitor, the
// beeper through waveOut, and the show ended by a key, a mouse button, the wheel, a move of the
// mouse or another program's window made active, or by the going of the window the preview was
// given.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/common/host_settings.h"
#include "platform/common/picture_layout.h"
#include "services/machine.h"

namespace regiscan::windows {

// The saver's own settings: full screen over every monitor, or the preview inside a window of the
// settings dialog (silent, ending when that window goes).
struct WindowsSettings {
  bool preview = false;
  std::uintptr_t parent = 0;  // the preview's parent window, as the number Windows passes
  PictureScale scale;         // how large the picture shows on a monitor
  bool everyMonitor = false;  // the picture on each monitor; else on the main one, the others black
};

// Whether the saver has a desktop to show on; why not in `why`.
bool available(std::string& why);

// Opens the saver's window, full screen with the mouse pointer hidden, or for the preview a child
// of own.parent (silent); throws std::runtime_error when it cannot. The host hears
// the machine's tones through machine.tones() from now on, opens the audio device at the first one,
// and ends the program at once with exit 0 at a key, a mouse button, the wheel, a move of the
// mouse of more than a few pixels or another program's window made active (full screen), or when
// the preview's parent window goes. It wakes only when something is due: a picture, a blink,
// input, the sound device or a look at the preview's parent.
std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings, const WindowsSettings& own);

// False when another saver of this user's session is showing already (Windows may start a
// second): that one keeps the screen. A saver that is not told so takes the screen from now on.
bool takeTheScreen();

}  // namespace regiscan::windows
