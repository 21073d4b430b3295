/*
 * Tries real display connections to pick an SDL video driver, and tells later whether a window's
 * Wayland connection has broken. A driver named in SDL_VIDEODRIVER is tested alone; otherwise X is
 * tried, and Wayland only if X fails. The X and Wayland tests each use a short-lived connection of
 * their own, closed before they return. A failed test leaves its reason in the string passed to
 * it, from which the probe's message is made.
 */
#include "platform/window/display_probe.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

#ifdef REGISCAN_HAVE_X11
#include <X11/Xlib.h>
#endif
#ifdef REGISCAN_HAVE_WAYLAND
#include <wayland-client.h>
#endif

namespace regiscan::window {

namespace {

// The value of an environment variable as a message shows it (the message escapes what it must).
std::string shown(const char* value) { return value ? value : ""; }

// A variable set to an empty string counts as not set.
bool given(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

bool xAnswers(std::string& problem) {
#ifdef REGISCAN_HAVE_X11
  if (!given("DISPLAY")) {
    problem = "DISPLAY is not set";
    return false;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    problem = "the X display " + shown(std::getenv("DISPLAY")) + " cannot be opened";
    return false;
  }
  XCloseDisplay(display);
  return true;
#else
  problem = "this build has no X11";
  return false;
#endif
}

#ifdef REGISCAN_HAVE_WAYLAND
// Runs inside the roundtrip in waylandAnswers, once per global announced; `data` is that
// function's `seat` flag.
void onGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};
#endif

bool waylandAnswers(std::string& problem) {
#ifdef REGISCAN_HAVE_WAYLAND
  if (!given("WAYLAND_DISPLAY")) {
    problem = "WAYLAND_DISPLAY is not set";
    return false;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    problem = "the Wayland display " + shown(std::getenv("WAYLAND_DISPLAY")) + " cannot be reached";
    return false;
  }
  bool seat = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &seat);
  // The globals announced for the registry arrive before the roundtrip's own reply, so `seat` is
  // settled when this returns. A negative result means the connection failed, and `seat` then
  // proves nothing.
  bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) {
    problem = "the Wayland display " + shown(std::getenv("WAYLAND_DISPLAY")) + " does not answer";
    return false;
  }
  if (!seat) {
    problem = "the Wayland display " + shown(std::getenv("WAYLAND_DISPLAY")) + " offers no seat";
    return false;
  }
  return true;
#else
  problem = "this build has no Wayland";
  return false;
#endif
}

// A driver named in SDL_VIDEODRIVER other than x11 and wayland: SDL is asked whether it has a display.
bool sdlAnswers(std::string& problem) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    problem = std::string("SDL cannot start: ") + SDL_GetError();
    return false;
  }
  bool reachable = SDL_GetNumVideoDisplays() > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // SDL counts the starts of each subsystem, so a video subsystem already in use survives the call
  // above; the full shutdown runs only when no subsystem is left.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  if (!reachable) problem = "SDL finds no display";
  return reachable;
}

}  // namespace

DisplayProbe probeDisplays() {
  DisplayProbe probe;
  std::string chosen = given("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
  std::string xProblem, waylandProblem;
  if (chosen == "x11") {
    if (xAnswers(xProblem)) probe.driver = "x11";
    probe.problem = xProblem;
  } else if (chosen == "wayland") {
    if (waylandAnswers(waylandProblem)) probe.driver = "wayland";
    probe.problem = waylandProblem;
  } else if (!chosen.empty()) {
    if (sdlAnswers(probe.problem)) probe.driver = chosen;
  } else if (xAnswers(xProblem)) {
    probe.driver = "x11";
  } else if (waylandAnswers(waylandProblem)) {
    probe.driver = "wayland";
  } else if (!given("DISPLAY") && !given("WAYLAND_DISPLAY")) {
    probe.problem = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  } else {
    // Only displays that were named are blamed: with DISPLAY=:5 unreachable and WAYLAND_DISPLAY
    // unset, the message is "the X display :5 cannot be opened", without the Wayland reason.
    probe.problem = given("DISPLAY") && given("WAYLAND_DISPLAY") ? xProblem + "; " + waylandProblem
                    : given("DISPLAY")                           ? xProblem
                                                                 : waylandProblem;
  }
  if (!probe.driver.empty()) probe.problem.clear();
  return probe;
}

bool waylandConnectionLost(SDL_Window* window) {
#if defined(REGISCAN_HAVE_WAYLAND) && defined(SDL_VIDEO_DRIVER_WAYLAND)
  SDL_SysWMinfo info;
  // SDL reads this version to know the layout of `info`, so it must be filled in before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
  // Reads the error libwayland has recorded, without touching the socket: a loss shows only after
  // some read or write has met it, and then stays.
  return wl_display_get_error(info.info.wl.display) != 0;
#else
  (void)window;
  return false;
#endif
}

}  // namespace regiscan::window
