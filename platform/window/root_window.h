#pragma once
// The X window that --root, --window-id or XScreenSaver's XSCREENSAVER_WINDOW names, the
// events SDL needs to follow a window it did not make, and what a window of the program's own
// tells its window manager besides what SDL tells.

struct SDL_Window;

namespace regiscan::window {

// The window XScreenSaver names in XSCREENSAVER_WINDOW, else the root window of the X display;
// throws std::runtime_error when neither can be had.
unsigned long rootWindowId();

// Asks the X server to tell SDL when `window`, made from an embedded X window (one the program did not open),
// changes its size or needs repainting (SDL listens to no events of a window it did not make); false when the
// window is not an X window or this build has no X11.
bool followEmbeddedWindow(SDL_Window* window);

// Takes back the position that SDL states as the user's own in the size hints of `window`, a
// window of the program's that is not yet shown, so that the window manager places it as it
// places any other (side by side or cascaded); nothing happens off X11.
void leavePlacementToWindowManager(SDL_Window* window);

// Gives `window` (a window of the program's own, not yet shown) the program's icon at 16, 32, 48
// and 128 pixels as its _NET_WM_ICON property; nothing happens off X11.
void giveWindowIcon(SDL_Window* window);

}  // namespace regiscan::window
