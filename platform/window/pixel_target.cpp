#include "platform/window/pixel_target.h"

#include "platform/window/sdl_handles.h"
#include "platform/window/x11_errors.h"

#ifdef REGISCAN_HAVE_XSHM
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

namespace regiscan::window {

namespace {

// The window surface, painted straight into when it is 32-bit RGB, else through a canvas of
// 0x00RRGGBB words blitted over.
class SdlPixelTarget final : public PixelTarget {
 public:
  explicit SdlPixelTarget(SDL_Window* window) : window_(window) {}

  bool take(Canvas& canvas) override {
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) return false;
    canvas.width = surface_->w;
    canvas.height = surface_->h;
    Uint32 format = surface_->format->format;
    if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && !SDL_MUSTLOCK(surface_) &&
        surface_->pitch % 4 == 0) {
      canvasSurface_.reset();
      canvasPixels_.clear();
      canvas.pitch = surface_->pitch / 4;
      canvas.pixels = static_cast<std::uint32_t*>(surface_->pixels);
      return true;
    }
    canvasPixels_.assign(static_cast<std::size_t>(canvas.width) * canvas.height, 0);
    canvas.pitch = canvas.width;
    canvas.pixels = canvasPixels_.data();
    canvasSurface_.reset(SDL_CreateRGBSurfaceWithFormatFrom(canvas.pixels, canvas.width, canvas.height, 32,
                                                            canvas.width * 4, SDL_PIXELFORMAT_RGB888));
    if (!canvasSurface_) return false;
    SDL_SetSurfaceBlendMode(canvasSurface_.get(), SDL_BLENDMODE_NONE);
    return true;
  }

  void show(const std::vector<CanvasRect>& rects) override {
    if (rects.empty()) return;
    std::vector<SDL_Rect> shown;
    shown.reserve(rects.size());
    for (const CanvasRect& r : rects) shown.push_back(SDL_Rect{r.x, r.y, r.width, r.height});
    if (canvasSurface_) {
      for (SDL_Rect r : shown) {
        SDL_Rect target = r;
        SDL_BlitSurface(canvasSurface_.get(), &r, surface_, &target);
      }
    }
    SDL_UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size()));
  }

 private:
  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window's own pixels, owned by the window
  std::vector<std::uint32_t> canvasPixels_;
  SdlHandle<SDL_Surface> canvasSurface_;
};

#ifdef REGISCAN_HAVE_XSHM

// A put's completion is waited for this long in milliseconds before the server is asked outright.
constexpr int kCompletionWait = 100;

// Set while a request on the presenter's connection is checked.
int shmError = 0;
extern "C" int recordShmError(Display*, XErrorEvent* e) {
  shmError = e->error_code;
  return 0;
}

// One shared-memory image the size of the window, put into it on a connection of its own: SDL's
// connection reads the window's events, so the completion events of this one are never taken by it.
class ShmPixelTarget final : public PixelTarget {
 public:
  ShmPixelTarget(Display* display, Window window) : display_(display), window_(window) {
    completion_ = XShmGetEventBase(display_) + ShmCompletion;
    gc_ = XCreateGC(display_, window_, 0, nullptr);
  }
  ~ShmPixelTarget() override {
    // A lost display takes no more requests: only the memory is let go.
    if (xDisplayLost()) {
      if (info_.shmaddr) shmdt(info_.shmaddr);
      return;
    }
    freeImage();
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }

  bool take(Canvas& canvas) override {
    ready();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) return false;
    if (!trueColour(attributes.visual, attributes.depth)) return false;
    if (!image_ || image_->width != attributes.width || image_->height != attributes.height) {
      freeImage();
      if (!makeImage(attributes.visual, attributes.depth, attributes.width, attributes.height)) return false;
    }
    canvas.width = image_->width;
    canvas.height = image_->height;
    canvas.pitch = image_->bytes_per_line / 4;
    canvas.pixels = reinterpret_cast<std::uint32_t*>(image_->data);
    return true;
  }

  bool ready() override {
    // The completion of the last put has usually come by the next paint, and is then taken
    // without waiting.
    XEvent event;
    auto self = reinterpret_cast<XPointer>(this);
    while (pending_ > 0 && !xDisplayLost() && !xWindowGone()) {
      if (XCheckIfEvent(display_, &event, isCompletion, self)) {
        --pending_;
        continue;
      }
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      if (::poll(&connection, 1, kCompletionWait) > 0) continue;
      // No word for so long: a round trip brings whatever the server has to say, the error of a
      // put into a window that went away included.
      XSync(display_, False);
      if (XCheckIfEvent(display_, &event, isCompletion, self)) {
        --pending_;
      } else {
        pending_ = 0;
      }
    }
    pending_ = 0;
    return true;
  }

  void show(const std::vector<CanvasRect>& rects) override {
    if (rects.empty() || xDisplayLost()) return;
    // The server takes a connection's requests in order: the completion of the last put tells
    // that it has read the image for all of them.
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const CanvasRect& r = rects[i];
      XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.width),
                   static_cast<unsigned>(r.height), i + 1 == rects.size());
    }
    ++pending_;
    XFlush(display_);
  }

  // Whether a visual of `depth` shows 0x00RRGGBB words as they are.
  static bool trueColour(const Visual* visual, int depth) {
    return (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
           visual->blue_mask == 0x0000FF;
  }

 private:
  static Bool isCompletion(Display*, XEvent* event, XPointer self) {
    return event->type == reinterpret_cast<ShmPixelTarget*>(self)->completion_;
  }

  bool makeImage(Visual* visual, int depth, int width, int height) {
    image_ = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &info_,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image_ || image_->bits_per_pixel != 32 || image_->byte_order != LSBFirst) {
      freeImage();
      return false;
    }
    info_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                         IPC_CREAT | 0600);
    if (info_.shmid < 0) {
      freeImage();
      return false;
    }
    info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    if (info_.shmaddr == reinterpret_cast<char*>(-1)) {
      info_.shmaddr = image_->data = nullptr;
      shmctl(info_.shmid, IPC_RMID, nullptr);
      freeImage();
      return false;
    }
    info_.readOnly = False;
    // A server on another machine cannot attach the segment: it says so with an error.
    shmError = 0;
    XErrorHandler before = XSetErrorHandler(recordShmError);
    Status attached = XShmAttach(display_, &info_);
    XSync(display_, False);
    XSetErrorHandler(before);
    // Marked for removal at once: the segment goes with the last process that has it attached.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (!attached || shmError != 0) {
      shmdt(info_.shmaddr);
      info_.shmaddr = image_->data = nullptr;
      freeImage();
      return false;
    }
    attached_ = true;
    return true;
  }

  void freeImage() {
    if (attached_) {
      XShmDetach(display_, &info_);
      attached_ = false;
    }
    if (info_.shmaddr) {
      shmdt(info_.shmaddr);
      info_.shmaddr = nullptr;
    }
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
      image_ = nullptr;
    }
  }

  Display* display_;
  Window window_;
  GC gc_;
  int completion_;
  XImage* image_ = nullptr;
  XShmSegmentInfo info_{};
  bool attached_ = false;
  int pending_ = 0;  // shows whose last put has not been told complete
};

#endif

}  // namespace

std::unique_ptr<PixelTarget> sdlPixelTarget(SDL_Window* window) {
  return std::make_unique<SdlPixelTarget>(window);
}

std::unique_ptr<PixelTarget> x11PixelTarget(SDL_Window* window) {
#ifdef REGISCAN_HAVE_XSHM
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = XOpenDisplay(DisplayString(info.info.x11.display));
  if (!display) return nullptr;
  XWindowAttributes attributes;
  if (!XShmQueryExtension(display) || !XGetWindowAttributes(display, info.info.x11.window, &attributes) ||
      !ShmPixelTarget::trueColour(attributes.visual, attributes.depth)) {
    XCloseDisplay(display);
    return nullptr;
  }
  watchXConnection(display);
  auto target = std::make_unique<ShmPixelTarget>(display, info.info.x11.window);
  Canvas probe;
  if (!target->take(probe)) return nullptr;
  return target;
#else
  (void)window;
  return nullptr;
#endif
}

}  // namespace regiscan::window
