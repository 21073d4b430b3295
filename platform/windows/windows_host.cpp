#include "platform/windows/windows_host.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/device_sound.h"
#include "platform/common/on_demand_sound.h"
#include "platform/common/outside_ending.h"
#include "platform/common/pacer.h"
#include "platform/common/picture_layout.h"
#include "platform/common/picture_painter.h"
#include "platform/common/picture_presenter.h"
#include "platform/windows/saver_picture.h"
#include "platform/windows/wave_out.h"
#include "services/monitor_image.h"
#include "services/screen.h"

namespace regiscan::windows {

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr wchar_t kClassName[] = L"regiscan";
// A move of the mouse up to this many pixels from where the pointer was when the picture first
// showed is no move: a table knocked or a mouse that creeps must not end the saver.
constexpr int kStillPointer = 4;
// The screens are looked at this often for a change nobody told of (under Wine a look asks the
// Wine server a dozen questions).
constexpr Millis kScreensEvery{1000};
// The preview's parent, another program's window, is looked at this often.
constexpr Millis kParentEvery{100};
// A shrunk picture is made again from the whole screen: no more often than this.
constexpr Millis kShrunkFrame{50};
// No wait lasts longer than this, so that the preview's parent is looked at often enough.
constexpr Millis kLongestWait{100};
// The show's keys are never the machine's (a key ends the saver): the machine may run this far
// ahead of the wall clock, so that the saver wakes about as often as the picture changes.
constexpr Pacer::Clock::duration kMostAhead = Pacer::kMostAheadKeyWoken;
// The icon in the program's resources.
constexpr int kIconResource = 100;

// A whole number of milliseconds to wait from `wall` to `until`, at least 1 and at most kLongestWait.
DWORD millisUntil(Clock::time_point wall, Clock::time_point until) {
  if (until <= wall) return 0;
  auto ms = std::chrono::ceil<Millis>(std::min<Clock::duration>(until - wall, kLongestWait)).count();
  return static_cast<DWORD>(std::max<long long>(ms, 1));
}

BITMAPINFO dibOf(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: the first line first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

class SaverHost final : public MachineHost {
 public:
  SaverHost(Machine& machine, const HostSettings& settings, const WindowsSettings& own);
  ~SaverHost() override;
  SaverHost(const SaverHost&) = delete;
  SaverHost& operator=(const SaverHost&) = delete;

  void timePassed(MachineTicks now) override {
    if (pacer_.lookDue(now)) look(now);
  }
  void programEnded(const ProgramEnd& end) override;

 private:
  // The picture on one monitor (or in the preview's window): its place in the window, its pixels
  // as that place shows them and what paints them.
  struct Panel {
    PictureRect place;
    std::vector<std::uint32_t> pixels;
    std::unique_ptr<PicturePresenter> picture;
  };

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  HWND openWindow(const WindowsSettings& own);
  // The default waveOut device as a sound feed; nullptr when there is none.
  std::unique_ptr<DeviceSound> openSound(double speed, std::string& error);
  void look(MachineTicks now);
  // Handles the messages waiting for the window.
  void takeMessages();
  // Looks, when it is time, at what tells nothing when it changes: the preview's parent and the
  // screens.
  void lookAround(Clock::time_point wall);
  // Waits until `deadline`, sounding and taking messages meanwhile (and with `meanwhile`, showing
  // the picture as it falls due); returns early when something ends the program.
  void waitUntil(Clock::time_point deadline, bool meanwhile);
  void endBy(const ProgramEnd& end) {
    if (!ending_) ending_ = end;
  }
  // The saver's own ending: a key, a button, the wheel, a move of the mouse, another program's window
  // made active.
  void userEnds() {
    if (!preview_) endBy(ProgramEnd{EndCause::saverDismissed});
  }
  void mouseMoved();
  // Whether `other`, the window that becomes active, belongs to another program.
  static bool ofAnotherProgram(HWND other);
  // Another resolution or another set of monitors: the window covers them all again.
  void followScreens();

  // Where the pictures go, from the window's size (and the monitors' places in it).
  void fit();
  // Whether any picture would differ from the one on view.
  bool hasNews(Clock::time_point wall) const;
  // When a picture falls due or a cursor blinks, not after `deadline`.
  Clock::time_point nextWake(Clock::time_point deadline, Clock::time_point wall) const;
  // Shows each picture whose screen changed or whose cursor blinked; with `whole`, all at once.
  void present(Clock::time_point wall, bool whole = false);
  // Paints on `dc` what changed of each picture due (all of them when `exposed`, due or not).
  void presentOn(HDC dc, Clock::time_point wall, bool exposed);
  // Paints what changed of `panel` on `dc` (all of it when it is due whole), due or not.
  void presentPanel(HDC dc, Panel& panel, Clock::time_point wall);
  // The black around the pictures.
  void paintAround(HDC dc);
  // The pixels `r` of `panel` at their place in the window.
  static void paintRect(HDC dc, const Panel& panel, const CanvasRect& r);

  Machine& machine_;
  bool preview_;
  bool everyMonitor_;
  HWND parent_;
  Pacer pacer_;
  HWND window_ = nullptr;
  bool windowGone_ = false;
  RECT screens_{};  // the virtual screen the window covers
  Clock::time_point screensSeen_{};
  Clock::time_point parentSeen_{};
  PictureScale scale_;  // how large the picture shows
  std::vector<Panel> panels_;
  Clock::time_point lastPump_{};
  // Whether the saver's window was made active: only then does its losing that end it.
  bool activated_ = false;
  std::optional<POINT> pointerAtStart_;
  std::optional<ProgramEnd> ending_;

  // Without a sound device the show goes on silent, and says nothing of it.
  OnDemandSound sound_{pacer_, [](const std::string&) {},
                       [this](double speed, std::string& error) { return openSound(speed, error); }};
  WaveOut* waveOut_ = nullptr;  // the open device of sound_
  bool showingCursor_ = true;
};

SaverHost::SaverHost(Machine& machine, const HostSettings& settings, const WindowsSettings& own)
    : machine_(machine),
      preview_(own.preview),
      everyMonitor_(own.everyMonitor),
      parent_(reinterpret_cast<HWND>(own.parent)),
      pacer_(settings.speed, machine.now(), Clock::now(), kMostAhead),
      scale_(own.scale) {
  window_ = openWindow(own);
  followScreens();
  if (!preview_) {
    ShowCursor(FALSE);
    showingCursor_ = false;
    SetForegroundWindow(window_);
    SetFocus(window_);
  }
  fit();
  // The preview is silent: its tones are never heard.
  if (!preview_) machine_.tones().addSink(&sound_);
}

SaverHost::~SaverHost() {
  machine_.tones().removeSink(&sound_);
  // The desktop comes back at once; the sound's last blocks play out after.
  if (window_ && !windowGone_) DestroyWindow(window_);
  takeMessages();
  if (!showingCursor_) ShowCursor(TRUE);
  if (sound_.playing()) {
    sound_.stop();
    Clock::time_point until = Clock::now() + OnDemandSound::kStoppedDrainLimit;
    for (Clock::time_point wall = Clock::now(); waveOut_->playing() && wall < until; wall = Clock::now())
      WaitForSingleObject(waveOut_->blockDone(), millisUntil(wall, until));
  }
}

HWND SaverHost::openWindow(const WindowsSettings& own) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = &SaverHost::windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
  windowClass.hCursor = nullptr;  // no pointer over the saver
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);
  HWND window = nullptr;
  if (preview_) {
    RECT client{};
    if (!IsWindow(parent_) || !GetClientRect(parent_, &client))
      throw std::runtime_error("there is no window " + std::to_string(own.parent));
    window = CreateWindowExW(0, kClassName, L"regiscan", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                             client.bottom, parent_, nullptr, instance, this);
  } else {
    window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"regiscan", WS_POPUP | WS_VISIBLE,
                             GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                             GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                             nullptr, nullptr, instance, this);
  }
  if (!window)
    throw std::runtime_error("cannot open a window (error " + std::to_string(GetLastError()) + ")");
  return window;
}

std::unique_ptr<DeviceSound> SaverHost::openSound(double speed, std::string& error) {
  std::unique_ptr<WaveOut> device = WaveOut::open();
  if (!device) {
    error = "no sound device";
    return nullptr;
  }
  waveOut_ = device.get();
  return std::make_unique<DeviceSound>(std::move(device), speed);
}

LRESULT CALLBACK SaverHost::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // Known from here on: a window made visible as it is made is activated before it is returned.
    static_cast<SaverHost*>(create->lpCreateParams)->window_ = window;
  }
  auto* host = reinterpret_cast<SaverHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!host || host->window_ != window) return DefWindowProcW(window, message, wParam, lParam);
  return host->handle(message, wParam, lParam);
}

LRESULT SaverHost::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      userEnds();
      return 0;
    case WM_ACTIVATEAPP:
      // Another program's window made active: the desktop is the user's again.
      if (wParam) {
        activated_ = true;
      } else if (activated_) {
        userEnds();
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        activated_ = true;
      } else if (activated_ && ofAnotherProgram(reinterpret_cast<HWND>(lParam))) {
        userEnds();
      }
      break;
    case WM_MOUSEMOVE:
      mouseMoved();
      return 0;
    case WM_SETCURSOR:
      if (preview_) break;
      SetCursor(nullptr);
      return TRUE;
    case WM_SYSCOMMAND:
      // Showing already: Windows' own start of the saver and a close from the menu do nothing.
      if (!preview_ && ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_CLOSE)) return 0;
      break;
    case WM_DISPLAYCHANGE:
      followScreens();
      fit();
      return 0;
    case WM_SIZE:
      fit();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painted whole, black included, at WM_PAINT
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window_, &paint);
      presentOn(dc, Clock::now(), true);
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_CLOSE:
      if (preview_) break;
      userEnds();
      return 0;
    case WM_DESTROY:
      windowGone_ = true;
      endBy(ProgramEnd{EndCause::windowGone});
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void SaverHost::mouseMoved() {
  // Until the picture shows, the pointer has no place to move from: the first report of it, which
  // Windows sends when a window appears under the pointer, is no move.
  if (preview_ || !pointerAtStart_) return;
  POINT now{};
  if (!GetCursorPos(&now)) return;
  if (std::abs(now.x - pointerAtStart_->x) > kStillPointer ||
      std::abs(now.y - pointerAtStart_->y) > kStillPointer)
    userEnds();
}

bool SaverHost::ofAnotherProgram(HWND other) {
  DWORD process = 0;
  if (!other || !GetWindowThreadProcessId(other, &process)) return false;
  return process != GetCurrentProcessId();
}

void SaverHost::followScreens() {
  if (preview_ || windowGone_) return;
  RECT screens{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  screens.right = screens.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  screens.bottom = screens.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (EqualRect(&screens, &screens_)) return;
  screens_ = screens;
  SetWindowPos(window_, HWND_TOPMOST, screens.left, screens.top, screens.right - screens.left,
               screens.bottom - screens.top, SWP_NOACTIVATE);
}

BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT area, LPARAM monitors) {
  reinterpret_cast<std::vector<ScreenArea>*>(monitors)->push_back(
      ScreenArea{area->left, area->top, area->right, area->bottom});
  return TRUE;
}

void SaverHost::fit() {
  RECT client{};
  GetClientRect(window_, &client);
  std::vector<PictureRect> places;
  if (preview_) {
    places.push_back(placePicture(client.right, client.bottom, false, scale_));
  } else {
    // The window's top left is the virtual screen's: each monitor's place in it follows from there.
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    std::vector<ScreenArea> monitors;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors));
    places = monitorPlaces(ScreenArea{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom},
                           monitors, everyMonitor_, scale_);
  }
  bool same = places.size() == panels_.size();
  for (std::size_t i = 0; same && i < places.size(); ++i) same = places[i] == panels_[i].place;
  if (!same) {
    Clock::time_point wall = Clock::now();
    panels_.clear();
    panels_.resize(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
      Panel& panel = panels_[i];
      panel.place = places[i];
      // The canvas holds the picture's own pixels, at its place's size.
      PictureRect inCanvas = panel.place;
      inCanvas.x = inCanvas.y = 0;
      panel.pixels.assign(static_cast<std::size_t>(inCanvas.width) * inCanvas.height, 0);
      panel.picture = std::make_unique<PicturePresenter>(
          wall, inCanvas.shrunk() ? Clock::duration(kShrunkFrame) : Clock::duration::zero(), &shrinkPicture);
      panel.picture->paintOn(Canvas{inCanvas.width, inCanvas.height, inCanvas.width, panel.pixels.data()},
                             inCanvas);
    }
  }
  for (Panel& panel : panels_) panel.picture->exposed();
  InvalidateRect(window_, nullptr, FALSE);
}

bool SaverHost::hasNews(Clock::time_point wall) const {
  return std::any_of(panels_.begin(), panels_.end(),
                     [&](const Panel& p) { return p.picture->hasNews(machine_.screen(), wall); });
}

Clock::time_point SaverHost::nextWake(Clock::time_point deadline, Clock::time_point wall) const {
  for (const Panel& panel : panels_) deadline = panel.picture->nextWake(machine_.screen(), deadline, wall);
  return deadline;
}

void SaverHost::look(MachineTicks now) {
  Clock::time_point wall = Clock::now();
  if (!pacer_.throttled()) {
    pacer_.look(now, wall);
    // Unthrottled: look at the window now and then, never wait.
    if (wall - lastPump_ < Pacer::kUnthrottledFrame) return;
    lastPump_ = wall;
    takeMessages();
    if (reportEnding(machine_, ending_)) return;
    present(wall);
    return;
  }
  // The sound is rendered as far as the machine has run, so the device stays fed while the
  // machine runs ahead of the wall clock and the saver sleeps.
  sound_.keepUp(now, wall);
  // The saver sleeps only when a change is to be shown at its time or the machine has run far
  // enough ahead; in between the machine goes on at once, the window heard now and then.
  bool news = hasNews(wall);
  if (std::optional<Clock::time_point> until = pacer_.wake(now, wall, news)) {
    waitUntil(*until, !news);
    lastPump_ = Clock::now();
  } else if (wall - lastPump_ >= Pacer::kUnthrottledFrame) {
    lastPump_ = wall;
    takeMessages();
  }
  if (reportEnding(machine_, ending_)) return;
  if (news) present(Clock::now());
}

void SaverHost::takeMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  lookAround(Clock::now());
}

void SaverHost::lookAround(Clock::time_point wall) {
  // A preview whose parent has gone may not hear of it: the parent belongs to another program.
  if (preview_ && wall - parentSeen_ >= kParentEvery) {
    parentSeen_ = wall;
    if (!IsWindow(parent_)) endBy(ProgramEnd{EndCause::windowGone});
  }
  // Nor is every change of the screens told (Wine tells none made outside it): they are looked at.
  if (!preview_ && wall - screensSeen_ >= kScreensEvery) {
    screensSeen_ = wall;
    followScreens();
  }
}

void SaverHost::waitUntil(Clock::time_point deadline, bool meanwhile) {
  // The queue is asked for messages only when the wait says there are some: under Wine every
  // question to it is a call to the Wine server.
  for (;;) {
    if (ending_) return;
    if (waveOut_) waveOut_->pump();
    Clock::time_point wall = Clock::now();
    if (meanwhile) present(wall);
    if (wall >= deadline) return;
    HANDLE sound = waveOut_ ? waveOut_->blockDone() : nullptr;
    const DWORD handles = sound ? 1 : 0;
    Clock::time_point wake = meanwhile ? nextWake(deadline, wall) : deadline;
    DWORD woke = MsgWaitForMultipleObjectsEx(handles, sound ? &sound : nullptr, millisUntil(wall, wake),
                                             QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 + handles) {
      takeMessages();
    } else {
      lookAround(Clock::now());
    }
  }
}

void SaverHost::present(Clock::time_point wall, bool whole) {
  if (windowGone_) return;
  bool any = whole;
  for (const Panel& panel : panels_) {
    if (whole) panel.picture->exposed();
    any = any || panel.picture->due(machine_.screen(), wall, panel.picture->redrawDue());
  }
  if (!any) return;
  HDC dc = GetDC(window_);
  presentOn(dc, wall, whole);
  ReleaseDC(window_, dc);
  // The picture shows: from now on a move of the mouse is measured from here.
  if (!pointerAtStart_ && !preview_) {
    POINT now{};
    if (GetCursorPos(&now)) pointerAtStart_ = now;
  }
}

void SaverHost::presentOn(HDC dc, Clock::time_point wall, bool exposed) {
  if (exposed) {
    paintAround(dc);
    for (Panel& panel : panels_) panel.picture->exposed();
  }
  for (Panel& panel : panels_) {
    if (panel.picture->due(machine_.screen(), wall, panel.picture->redrawDue()))
      presentPanel(dc, panel, wall);
  }
  GdiFlush();
}

void SaverHost::presentPanel(HDC dc, Panel& panel, Clock::time_point wall) {
  bool whole = panel.picture->redrawDue();
  MonitorComposer::Changes changes = panel.picture->compose(machine_.screen(), wall, whole);
  std::vector<CanvasRect> rects = panel.picture->paint(changes, wall, whole);
  if (whole) rects.assign(1, CanvasRect{0, 0, panel.place.width, panel.place.height});
  if (rects.empty()) return;
  // One call for all that changed: under Wine every drawing call on a window asks the Wine server
  // where the window is, which costs more than the few unchanged lines between the changes.
  int left = rects[0].x, top = rects[0].y, right = left + rects[0].width, bottom = top + rects[0].height;
  for (const CanvasRect& r : rects) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
  }
  paintRect(dc, panel, CanvasRect{left, top, right - left, bottom - top});
}

void SaverHost::paintAround(HDC dc) {
  RECT client{};
  GetClientRect(window_, &client);
  // Black everywhere but the pictures, each pixel once, so that nothing flickers.
  HRGN black = CreateRectRgnIndirect(&client);
  for (const Panel& panel : panels_) {
    const PictureRect& p = panel.place;
    HRGN picture = CreateRectRgn(p.x, p.y, p.x + p.width, p.y + p.height);
    CombineRgn(black, black, picture, RGN_DIFF);
    DeleteObject(picture);
  }
  FillRgn(dc, black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DeleteObject(black);
}

void SaverHost::paintRect(HDC dc, const Panel& panel, const CanvasRect& r) {
  // The rows are handed over as a DIB of their own, so that where they start is never in doubt.
  const PictureRect& place = panel.place;
  BITMAPINFO info = dibOf(place.width, r.height);
  SetDIBitsToDevice(dc, place.x + r.x, place.y + r.y, static_cast<DWORD>(r.width),
                    static_cast<DWORD>(r.height), r.x, 0, 0, static_cast<UINT>(r.height),
                    panel.pixels.data() + static_cast<std::size_t>(r.y) * place.width, &info, DIB_RGB_COLORS);
}

void SaverHost::programEnded(const ProgramEnd& end) {
  // Ended from outside the show: at once, the queued sound dropped.
  if (end.cause != EndCause::program && end.cause != EndCause::fatalError) return;
  // The show's own end (a fatal error's report): its last screen stays until what ends a saver.
  sound_.finish();
  Clock::time_point shown = Clock::now();
  for (Panel& panel : panels_) panel.picture->restartBlink(shown);
  present(shown, true);
  while (!ending_) waitUntil(Clock::now() + kLongestWait, true);
}

}  // namespace

bool available(std::string& why) {
  if (GetDesktopWindow()) return true;
  why = "there is no desktop to show on";
  return false;
}

std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings,
                                  const WindowsSettings& own) {
  return std::make_unique<SaverHost>(machine, settings, own);
}

bool takeTheScreen() {
  // Held until the process ends.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\regiscan screen saver");
  return mutex && GetLastError() != ERROR_ALREADY_EXISTS;
}

}  // namespace regiscan::windows
