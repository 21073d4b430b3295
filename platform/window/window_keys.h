#pragma once
// Which presses of the window's keyboard are keys for the machine, and what they give.

#include <cstdint>

#include "services/keys.h"

namespace regiscan::window {

// The key result of a press of the SDL key code `keycode` with the SDL modifier state `modifiers`:
// one byte for a key that yields a character (Ctrl with a letter gives its control code), 0 and the
// key's code for a function, cursor or editing key (the codes of the PC-9801 keyboard), and "" for a
// press that is no key (a modifier or lock key alone, media and system keys).
KeyResult keyPressResult(std::int32_t keycode, std::uint16_t modifiers);

// Whether a press of `keycode` with `modifiers` asks a window of the program's own to go full
// screen or back: F11, or Enter with Alt. Such a press is no key for the machine.
bool togglesFullscreen(std::int32_t keycode, std::uint16_t modifiers);

}  // namespace regiscan::window
