#include "platform/window/wayland_connection.h"

#include <SDL.h>

#if defined(REGISCAN_HAVE_WAYLAND) && defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <SDL_syswm.h>
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>

#include "platform/common/signal_flags.h"
#endif

namespace regiscan::window {

#if defined(REGISCAN_HAVE_WAYLAND) && defined(SDL_VIDEO_DRIVER_WAYLAND)

namespace {

wl_display* watched = nullptr;

bool usable() { return watched != nullptr && wl_display_get_error(watched) == 0; }

}  // namespace

void watchWaylandConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND)
    watched = info.info.wl.display;
}

bool waylandEventsMayWait() {
  if (!usable()) return true;
  // Events read already (by a wait, or by the presenter's reads of its own queue) wait in SDL's queue.
  if (wl_display_prepare_read(watched) != 0) return true;
  pollfd connection{wl_display_get_fd(watched), POLLIN, 0};
  // Anything but a plain "nothing to read" (an error, a hang-up) is for SDL to find out.
  bool more = ::poll(&connection, 1, 0) != 0;
  wl_display_cancel_read(watched);
  return more;
}

bool waylandWaitForEvents(int ms) {
  if (!usable()) return false;
  if (wl_display_prepare_read(watched) != 0) return true;
  pollfd fds[2] = {{wl_display_get_fd(watched), POLLIN, 0}, {signalflags::wakeDescriptor(), POLLIN, 0}};
  // A full socket takes the rest once the compositor has read: the wait ends when it can write.
  if (wl_display_flush(watched) < 0 && errno == EAGAIN) fds[0].events |= POLLOUT;
  if (::poll(fds, 2, ms) > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    wl_display_read_events(watched);
  } else {
    wl_display_cancel_read(watched);
  }
  if (fds[1].revents & POLLIN) signalflags::drain();
  return true;
}

#else

void watchWaylandConnection(SDL_Window*) {}
bool waylandEventsMayWait() { return true; }
bool waylandWaitForEvents(int) { return false; }

#endif

}  // namespace regiscan::window
