#pragma once
// Waiting on the Wayland connection of SDL's window itself, as the X11 path waits on its X
// connection: one poll until the compositor says something or a signal comes, where SDL's own
// wait wakes every few milliseconds.

struct SDL_Window;

namespace regiscan::window {

// From now on the waits below are on the Wayland connection of `window`; nothing happens for a
// window on another driver.
void watchWaylandConnection(SDL_Window* window);

// False only when the watched connection has no event queued and none to read; true when no
// connection is watched.
bool waylandEventsMayWait();

// Sends the requests the connection holds, then waits up to `ms` milliseconds for the compositor's
// events (read into their queues, for SDL to dispatch), ended early by a caught signal. False,
// without waiting, when no connection is watched or it has failed.
bool waylandWaitForEvents(int ms);

}  // namespace regiscan::window
