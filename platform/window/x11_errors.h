#pragma once
// X errors and a lost X connection as flags the window host looks at, instead of Xlib's text and
// its exit: an embedded window destroyed under the program is a quiet ending, a server gone is one
// line of the program's own.

struct SDL_Window;
struct _XDisplay;
union SDL_Event;

namespace regiscan::window {

// Takes over Xlib's error handlers for the connection of `window` (an SDL window on X11; nothing
// happens for another one). From then on an error about a window or drawable that no longer exists
// marks the window gone, and a broken connection marks the display lost; neither ends the process.
void watchXErrors(SDL_Window* window);
// Takes over Xlib's exit on a broken connection for `display`, another connection of the program's
// to the same server: a break marks the display lost, as on the watched one.
void watchXConnection(_XDisplay* display);

// From now on SDL hands on the X events of the watched connection (as SDL_SYSWMEVENT), so that
// the watched window's destruction is seen by its DestroyNotify the moment it comes.
void watchXEvents();
// Takes `event` from SDL: a DestroyNotify of the watched window marks it gone.
void takeXEvent(const SDL_Event& event);

// What the handlers have seen since watchXErrors.
bool xWindowGone();
bool xDisplayLost();
// Whether an ending signal had come when the display was lost: the signal then is the ending.
bool xLostAfterASignal();

// False only when the watched connection has no event read and none to read, which costs one
// system call where asking SDL for its events costs several; true off X11 and before watchXErrors.
bool xEventsMayWait();

// Sends the requests Xlib holds, then waits up to `ms` milliseconds for events of the watched
// connection, ended early by a caught signal (not at all when xEventsMayWait): one system call
// where SDL's own wait makes a dozen. False, without waiting, when no connection is watched or it is lost.
bool xWaitForEvents(int ms);

// Whether the X window `id` exists on the display in DISPLAY (true when that cannot be told here).
bool xWindowExists(unsigned long id);

}  // namespace regiscan::window
