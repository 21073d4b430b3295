// A stand-in for the window XScreenSaver hands its programs: `regiscan_test_xwindow W H` opens a
// plain W x H X window, prints its id in hex and keeps it until killed;
// `regiscan_test_xwindow resize ID W H` resizes window ID and returns;
// `regiscan_test_xwindow destroy ID` destroys window ID, as XScreenSaver does before its SIGTERM.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int resize(Display* display, const char* id, const char* width, const char* height) {
  Window window = std::strtoul(id, nullptr, 0);
  XResizeWindow(display, window, std::atoi(width), std::atoi(height));
  XSync(display, False);
  return 0;
}

int destroy(Display* display, const char* id) {
  XDestroyWindow(display, std::strtoul(id, nullptr, 0));
  XSync(display, False);
  return 0;
}

int keepWindow(Display* display, int width, int height) {
  int screen = DefaultScreen(display);
  // A grey background, so that a program that paints nothing is told from one that paints black.
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                      BlackPixel(display, screen), 0x808080);
  XStoreName(display, window, "regiscan-test-window");
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  // Events are read and dropped; the window lives as long as this process.
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "regiscan_test_xwindow: cannot open the X display\n");
    return 1;
  }
  // The connection is closed before a one-shot command returns, so a leak check at exit finds
  // nothing of Xlib's.
  if (argc == 5 && std::strcmp(argv[1], "resize") == 0) {
    int status = resize(display, argv[2], argv[3], argv[4]);
    XCloseDisplay(display);
    return status;
  }
  if (argc == 3 && std::strcmp(argv[1], "destroy") == 0) {
    int status = destroy(display, argv[2]);
    XCloseDisplay(display);
    return status;
  }
  if (argc == 3) return keepWindow(display, std::atoi(argv[1]), std::atoi(argv[2]));
  std::fprintf(stderr, "usage: regiscan_test_xwindow W H | resize ID W H | destroy ID\n");
  return 2;
}
