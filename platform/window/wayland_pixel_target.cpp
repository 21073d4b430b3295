#include "platform/window/pixel_target.h"

#if defined(REGISCAN_HAVE_WAYLAND) && defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>
#endif

namespace regiscan::window {

#if defined(REGISCAN_HAVE_WAYLAND) && defined(SDL_VIDEO_DRIVER_WAYLAND)

namespace {

// A compositor that copies what it is given releases a buffer by its next frame: that long and
// more, in milliseconds, is waited for the buffer painted in before another one is taken.
constexpr int kReleaseWait = 100;
// Buffers at the most, while the compositor holds the others.
constexpr std::size_t kMostBuffers = 4;

// One buffer of shared memory the size of the window.
struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  std::size_t bytes = 0;
  bool busy = false;  // attached, and not yet released by the compositor
};

// The picture is painted straight into a buffer, which is attached to SDL's surface with the
// rectangles painted damaged. SDL keeps the window, its events and its full-screen state. A
// compositor that reads a buffer until the next one comes (instead of copying it) gets another one,
// painted whole, at every picture.
class WaylandPixelTarget final : public PixelTarget {
 public:
  WaylandPixelTarget(SDL_Window* window, wl_display* display, wl_surface* surface)
      : window_(window), display_(display), surface_(surface) {}
  ~WaylandPixelTarget() override {
    dropBuffers();
    if (shm_) wl_shm_destroy(shm_);
    if (registry_) wl_registry_destroy(registry_);
    if (queue_) wl_event_queue_destroy(queue_);
  }

  // Binds the compositor's wl_shm on a queue of the program's own; false when it offers none.
  bool start() {
    queue_ = wl_display_create_queue(display_);
    if (!queue_) return false;
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    if (!wrapped) return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    registry_ = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (!registry_) return false;
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    if (wl_display_roundtrip_queue(display_, queue_) < 0) return false;
    return shm_ != nullptr;
  }

  bool take(Canvas& canvas) override {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    if (width <= 0 || height <= 0 || wl_display_get_error(display_) != 0) return false;
    if (width != width_ || height != height_) {
      dropBuffers();
      width_ = width;
      height_ = height;
    }
    if (!current_ && !(current_ = addBuffer())) return false;
    canvas.width = width_;
    canvas.height = height_;
    canvas.pitch = width_;
    canvas.pixels = current_->pixels;
    return true;
  }

  bool ready() override {
    if (!current_ || !current_->busy || wl_display_get_error(display_) != 0) return true;
    takeReleases(0);
    if (holds_) {
      // Released at the last attach, as such a compositor does.
      if (ShmBuffer* other = released()) return moveTo(other);
    }
    for (Clock::time_point until = Clock::now() + std::chrono::milliseconds(kReleaseWait);
         current_->busy && Clock::now() < until;) {
      takeReleases(
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count()));
      if (wl_display_get_error(display_) != 0) return true;
    }
    if (!current_->busy) return true;
    holds_ = true;
    ShmBuffer* other = released();
    if (!other && buffers_.size() < kMostBuffers) other = addBuffer();
    // With every buffer held the picture goes into the one painted last.
    return other ? moveTo(other) : true;
  }

  void show(const std::vector<CanvasRect>& rects) override {
    if (rects.empty() || !current_ || wl_display_get_error(display_) != 0) return;
    wl_surface_attach(surface_, current_->buffer, 0, 0);
    const bool byBuffer = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= 4;
    // At scale 1 the buffer's pixels are the surface's.
    for (const CanvasRect& r : rects) {
      if (byBuffer) {
        wl_surface_damage_buffer(surface_, r.x, r.y, r.width, r.height);
      } else {
        wl_surface_damage(surface_, r.x, r.y, r.width, r.height);
      }
    }
    wl_surface_commit(surface_);
    current_->busy = true;
    wl_display_flush(display_);
  }

 private:
  using Clock = std::chrono::steady_clock;

  static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
    auto* self = static_cast<WaylandPixelTarget*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && !self->shm_)
      self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
  static void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
  static constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

  static void onRelease(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }
  static constexpr wl_buffer_listener kBufferListener = {onRelease};

  // The canvas is `b` from now on: taken again, and painted whole.
  bool moveTo(ShmBuffer* b) {
    current_ = b;
    return false;
  }

  // Takes the releases that have come, reading the connection for them (up to `ms` milliseconds)
  // when none is there yet. What it reads for SDL's queue waits there for SDL.
  void takeReleases(int ms) {
    if (wl_display_dispatch_queue_pending(display_, queue_) > 0) return;
    while (wl_display_prepare_read_queue(display_, queue_) != 0) {
      if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return;
    }
    wl_display_flush(display_);
    pollfd connection{wl_display_get_fd(display_), POLLIN, 0};
    if (::poll(&connection, 1, ms) > 0) {
      wl_display_read_events(display_);
    } else {
      wl_display_cancel_read(display_);
    }
    wl_display_dispatch_queue_pending(display_, queue_);
  }

  ShmBuffer* released() {
    for (ShmBuffer& b : buffers_) {
      if (!b.busy && &b != current_) return &b;
    }
    return nullptr;
  }

  ShmBuffer* addBuffer() {
    const std::size_t bytes = static_cast<std::size_t>(width_) * height_ * 4;
    int fd = memfd_create("regiscan-window", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
      pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
      close(fd);
      return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width_, height_, width_ * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    // A deque never moves its elements, which the listeners point at.
    ShmBuffer& b = buffers_.emplace_back();
    b.buffer = buffer;
    b.pixels = static_cast<std::uint32_t*>(pixels);
    b.bytes = bytes;
    wl_buffer_add_listener(buffer, &kBufferListener, &b);
    return &b;
  }

  // A buffer may go while the compositor holds it: it keeps its own mapping of what it shows.
  void dropBuffers() {
    for (ShmBuffer& b : buffers_) {
      wl_buffer_destroy(b.buffer);
      munmap(b.pixels, b.bytes);
    }
    buffers_.clear();
    current_ = nullptr;
  }

  SDL_Window* window_;
  wl_display* display_;
  wl_surface* surface_;
  wl_event_queue* queue_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  int width_ = 0, height_ = 0;
  std::deque<ShmBuffer> buffers_;
  ShmBuffer* current_ = nullptr;  // the one the canvas is
  bool holds_ = false;            // the compositor has held a buffer until the next one came
};

}  // namespace

std::unique_ptr<PixelTarget> waylandPixelTarget(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
  auto target = std::make_unique<WaylandPixelTarget>(window, info.info.wl.display, info.info.wl.surface);
  if (!target->start()) return nullptr;
  Canvas probe;
  if (!target->take(probe)) return nullptr;
  return target;
}

#else

std::unique_ptr<PixelTarget> waylandPixelTarget(SDL_Window*) { return nullptr; }

#endif

}  // namespace regiscan::window
