#pragma once
// SDL's objects as RAII handles, and SDL's errors as messages.

#include <SDL.h>

#include <memory>
#include <string>

namespace regiscan::window {

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// An SDL window or surface, destroyed with the handle.
template <typename T>
using SdlHandle = std::unique_ptr<T, SdlDeleter>;

// `what`, then SDL's last error.
inline std::string sdlError(const std::string& what) { return what + ": " + SDL_GetError(); }

}  // namespace regiscan::window
