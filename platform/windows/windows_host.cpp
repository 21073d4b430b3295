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
// The screens are looked at this often for a change nobody told of.
constexpr Millis kScreensEvery{500};
// A shrunk picture is made again from the whole screen: no more often than this.
constexpr Millis kShrunkFrame{50};
// No wait lasts longer than this, so that the preview's parent is looked at often enough.
constexpr Millis kLongestWait{100};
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
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  HWND openWindow(const WindowsSettings& own);
  // The default waveOut device as a sound feed; nullptr when there is none.
  std::unique_ptr<DeviceSound> openSound(double speed, std::string& error);
  void look(MachineTicks now);
  // Handles the messages waiting for the window.
  void takeMessages();
  // Waits until `deadline`, presenting, sounding and taking messages meanwhile; returns early when
  // something ends the program.
  void waitUntil(Clock::time_point deadline);
  void endBy(const ProgramEnd& end) {
    if (!ending_) ending_ = end;
  }
  // The saver's own ending: a key, a button, a move of the mouse.
  void userEnds() {
    if (!preview_) endBy(ProgramEnd{EndCause::saverDismissed});
  }
  void mouseMoved();
  // Another resolution or another set of monitors: the window covers them all again.
  void followScreens();

  // Where the picture goes, from the window's size (and the primary monitor's place in it).
  void fit();
  // Shows the screen when it changed or the cursor blinked; with `whole`, all of it at once.
  void present(Clock::time_point wall, bool whole = false);
  // Paints what changed on `dc` (all of it when the picture is due whole), due or not.
  void presentOn(HDC dc, Clock::time_point wall);
  // The picture and the black around it.
  void paintWhole(HDC dc);
  // The picture's pixels `r` at their place in the window.
  void paintRect(HDC dc, const CanvasRect& r);

  Machine& machine_;
  bool preview_;
  HWND parent_;
  Pacer pacer_;
  HWND window_ = nullptr;
  bool windowGone_ = false;
  RECT screens_{};  // the virtual screen the window covers
  Clock::time_point screensSeen_{};
  PictureScale scale_;  // how large the picture shows
  PictureRect place_;   // in the window's pixels
  // The picture's pixels as place_ shows them.
  std::vector<std::uint32_t> pixels_;
  PicturePresenter picture_{Clock::now(), Clock::duration::zero(), &shrinkPicture};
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
      parent_(reinterpret_cast<HWND>(own.parent)),
      pacer_(settings.speed, machine.now(), Clock::now()),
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
      userEnds();
      return 0;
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
      picture_.exposed();
      presentOn(dc, Clock::now());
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

void SaverHost::fit() {
  // Where the picture may go, in the window's pixels: the primary monitor.
  RECT area{};
  GetClientRect(window_, &area);
  if (!preview_) {
    // The primary monitor's place in the window: its top left is the virtual screen's origin.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
      POINT origin{monitor.rcMonitor.left, monitor.rcMonitor.top};
      ScreenToClient(window_, &origin);
      area = RECT{origin.x, origin.y, origin.x + monitor.rcMonitor.right - monitor.rcMonitor.left,
                  origin.y + monitor.rcMonitor.bottom - monitor.rcMonitor.top};
    }
  }
  PictureRect place = placePicture(area.right - area.left, area.bottom - area.top, false, scale_);
  place.x += area.left;
  place.y += area.top;
  if (place != place_) {
    place_ = place;
    // The canvas holds the picture's own pixels, at its place's size.
    PictureRect inCanvas = place;
    inCanvas.x = inCanvas.y = 0;
    pixels_.assign(static_cast<std::size_t>(place.width) * place.height, 0);
    picture_.paintOn(Canvas{place.width, place.height, place.width, pixels_.data()}, inCanvas);
    picture_.setFrameInterval(place.shrunk() ? Clock::duration(kShrunkFrame) : Clock::duration::zero());
  }
  picture_.exposed();
  InvalidateRect(window_, nullptr, FALSE);
}

void SaverHost::look(MachineTicks now) {
  Clock::time_point wall = Clock::now();
  Clock::time_point due = pacer_.look(now, wall);
  takeMessages();
  if (reportEnding(machine_, ending_)) return;
  if (!pacer_.throttled()) {
    // Unthrottled: look at the window now and then, never wait.
    if (wall - picture_.lastPresent() >= Pacer::kUnthrottledFrame) present(wall);
    return;
  }
  present(wall);
  sound_.keepUp(now, wall);
  waitUntil(due);
  reportEnding(machine_, ending_);
}

void SaverHost::takeMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // A preview whose parent has gone may not hear of it: the parent belongs to another program.
  if (preview_ && !IsWindow(parent_)) endBy(ProgramEnd{EndCause::windowGone});
  // Nor is every change of the screens told (Wine tells none made outside it): they are looked at.
  Clock::time_point wall = Clock::now();
  if (wall - screensSeen_ >= kScreensEvery) {
    screensSeen_ = wall;
    followScreens();
  }
}

void SaverHost::waitUntil(Clock::time_point deadline) {
  for (;;) {
    takeMessages();
    if (ending_) return;
    if (waveOut_) waveOut_->pump();
    Clock::time_point wall = Clock::now();
    present(wall);
    if (wall >= deadline) return;
    HANDLE sound = waveOut_ ? waveOut_->blockDone() : nullptr;
    MsgWaitForMultipleObjectsEx(sound ? 1 : 0, sound ? &sound : nullptr,
                                millisUntil(wall, picture_.nextWake(machine_.screen(), deadline, wall)),
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void SaverHost::present(Clock::time_point wall, bool whole) {
  if (windowGone_) return;
  if (whole) picture_.exposed();
  if (!picture_.due(machine_.screen(), wall, picture_.redrawDue())) return;
  HDC dc = GetDC(window_);
  presentOn(dc, wall);
  ReleaseDC(window_, dc);
  // The picture shows: from now on a move of the mouse is measured from here.
  if (!pointerAtStart_ && !preview_) {
    POINT now{};
    if (GetCursorPos(&now)) pointerAtStart_ = now;
  }
}

void SaverHost::presentOn(HDC dc, Clock::time_point wall) {
  bool whole = picture_.redrawDue();
  MonitorComposer::Changes changes = picture_.compose(machine_.screen(), wall, whole);
  std::vector<CanvasRect> rects = picture_.paint(changes, wall, whole);
  if (whole) {
    paintWhole(dc);
  } else {
    for (const CanvasRect& r : rects) paintRect(dc, r);
  }
  GdiFlush();
}

void SaverHost::paintWhole(HDC dc) {
  RECT client{};
  GetClientRect(window_, &client);
  // Black around the picture, each side once, so that nothing flickers.
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT around[] = {
      {client.left, client.top, client.right, place_.y},
      {client.left, place_.y + place_.height, client.right, client.bottom},
      {client.left, place_.y, place_.x, place_.y + place_.height},
      {place_.x + place_.width, place_.y, client.right, place_.y + place_.height},
  };
  for (const RECT& r : around) {
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
  }
  paintRect(dc, CanvasRect{0, 0, place_.width, place_.height});
}

void SaverHost::paintRect(HDC dc, const CanvasRect& r) {
  // The rows are handed over as a DIB of their own, so that where they start is never in doubt.
  BITMAPINFO info = dibOf(place_.width, r.height);
  SetDIBitsToDevice(dc, place_.x + r.x, place_.y + r.y, static_cast<DWORD>(r.width),
                    static_cast<DWORD>(r.height), r.x, 0, 0, static_cast<UINT>(r.height),
                    pixels_.data() + static_cast<std::size_t>(r.y) * place_.width, &info, DIB_RGB_COLORS);
}

void SaverHost::programEnded(const ProgramEnd& end) {
  // Ended from outside the show: at once, the queued sound dropped.
  if (end.cause != EndCause::program && end.cause != EndCause::fatalError) return;
  // The show's own end (a fatal error's report): its last screen stays until what ends a saver.
  sound_.finish();
  Clock::time_point shown = Clock::now();
  picture_.restartBlink(shown);
  present(shown, true);
  while (!ending_) waitUntil(Clock::now() + kLongestWait);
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
