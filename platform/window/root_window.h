#pragma once
// The X window that --root draws into.

namespace regiscan {

// The window XScreenSaver names in XSCREENSAVER_WINDOW, else the root window of the X display;
// throws std::runtime_error when neither can be had.
unsigned long rootWindowId();

}  // namespace regiscan
