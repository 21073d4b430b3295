/*
 * Builds the saver's settings window out of plain Win32 controls, without a dialog template, and
 * runs it as a modal dialog. The constructor creates the window and its controls, fills them from
 * the settings and places them; run then pumps messages until the window procedure sets the done
 * flag, and copies the choices out only after OK. The window finds its State through a pointer
 * kept in its user data, so the State has to stay at one address and be detached before it is
 * freed. Sizes are computed from the texts, the font and the dots per inch, and again when the
 * scaling changes.
 */
#include "platform/windows/settings_dialog.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/windows/console_line.h"

namespace regiscan::windows {

namespace {

constexpr wchar_t kClassName[] = L"regiscan settings";
// The controls' numbers, by which they are created, found, measured and placed; the two buttons
// use IDOK and IDCANCEL instead.
constexpr int kSilentId = 101;
constexpr int kSecondSoundId = 102;
constexpr int kPauseLabelId = 103;
constexpr int kPauseId = 104;
constexpr int kFillId = 105;
constexpr int kEveryMonitorId = 106;
constexpr int kAboutId = 107;
// The owner, another program's window, is looked at this often: the dialog closes when it goes.
constexpr UINT kOwnerTimer = 1;
// In milliseconds: four looks a second.
constexpr UINT kOwnerEvery = 250;
// Used both to create the window and to work out its frame; the two must agree or the client area
// comes out the wrong size.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

// The per-monitor functions of Windows 10, where there are any: looked up, so that the saver still
// starts on older Windows, which scales the dialog by the system's dots per inch alone.
struct DpiCalls {
  UINT(WINAPI* forWindow)(HWND) = nullptr;
  BOOL(WINAPI* parametersFor)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
  int(WINAPI* metricsFor)(int, UINT) = nullptr;
  BOOL(WINAPI* adjustFor)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
};

// Looked up once, at the first call. Any of the pointers may be null by itself, so a caller tests
// the one it uses and has another way ready.
const DpiCalls& dpiCalls() {
  static const DpiCalls calls = [] {
    DpiCalls c;
    HMODULE user = GetModuleHandleW(L"user32.dll");
    if (!user) return c;
    auto find = [user](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(
          reinterpret_cast<void*>(GetProcAddress(user, name)));
    };
    find(c.forWindow, "GetDpiForWindow");
    find(c.parametersFor, "SystemParametersInfoForDpi");
    find(c.metricsFor, "GetSystemMetricsForDpi");
    find(c.adjustFor, "AdjustWindowRectExForDpi");
    return c;
  }();
  return calls;
}

UINT systemDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT dpiOf(HWND window) {
  if (dpiCalls().forWindow) {
    // GetDpiForWindow gives 0 for a window that is not valid; the system's value then stands in.
    if (UINT dpi = dpiCalls().forWindow(window)) return dpi;
  }
  return systemDpi();
}

int metricAt(int index, UINT dpi) {
  if (dpiCalls().metricsFor) return dpiCalls().metricsFor(index, dpi);
  // The plain metric is for the system's dots per inch and is scaled from there: 20 pixels at 96
  // become 30 at 144.
  return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(systemDpi()));
}

// The message font at `dpi`.
HFONT fontAt(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (dpiCalls().parametersFor &&
      dpiCalls().parametersFor(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    return CreateFontIndirectW(&metrics.lfMessageFont);
  }
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  // The height here is for the system's dots per inch. Scaling keeps its sign, which tells a
  // character height from a cell height: -12 at 96 becomes -18 at 144.
  metrics.lfMessageFont.lfHeight =
      MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi()));
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

// The window's size for a client area of `width` x `height` at `dpi`.
SIZE frameFor(int width, int height, UINT dpi) {
  RECT frame{0, 0, width, height};
  if (!dpiCalls().adjustFor || !dpiCalls().adjustFor(&frame, kStyle, FALSE, kExStyle, dpi))
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  // The adjusted rectangle starts left of and above 0, so the size is a difference and not simply
  // right and bottom.
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

// What the window procedure and the dialog object share. Messages change it while run is looping,
// and run reads the outcome from it.
struct SettingsDialog::State {
  // Null when there is no owner or the number given was no window.
  HWND owner = nullptr;
  HWND window = nullptr;
  HFONT font = nullptr;
  // Ends run's loop. It is set for closing of any kind, while accepted is set for OK alone.
  bool done = false;
  bool accepted = false;
  SaverSettings chosen;
  // The choices in wide characters, kept after the list is filled because layOut measures them
  // anew for each scaling.
  std::vector<std::wstring> pauses;

  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  HWND control(int id) const { return GetDlgItem(window, id); }
  // Places the controls by their texts at `dpi` and gives the client area's size.
  SIZE layOut(UINT dpi);
  // The window sized for `dpi`, centred over the owner (else over the main monitor's work area).
  void placeCentred(UINT dpi);
  void takeChoices();
};

// The State pointer passed to CreateWindowExW arrives with WM_NCCREATE and is stored in the
// window. Until the constructor has set State::window, and again once the destructor has cleared
// the pointer, messages get Windows' default handling, so handle never runs with a State that is
// half set up or gone.
LRESULT CALLBACK SettingsDialog::State::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state || !state->window) return DefWindowProcW(window, message, wParam, lParam);
  return state->handle(message, wParam, lParam);
}

LRESULT SettingsDialog::State::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // Read now, while the controls are still there; run hands the result on after its loop.
        takeChoices();
        accepted = true;
        done = true;
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        done = true;
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scaling: laid out anew there, at the place Windows suggests.
      UINT dpi = HIWORD(wParam);
      // Only the position comes from Windows' suggestion. The size is that of the new layout,
      // since texts do not grow exactly in step with the scaling.
      SIZE client = layOut(dpi);
      SIZE frame = frameFor(client.cx, client.cy, dpi);
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, frame.cx, frame.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kOwnerTimer && owner && !IsWindow(owner)) done = true;
      return 0;
    case WM_CLOSE:
      // Not passed on to DefWindowProcW, which would destroy the window: run still hides it, and
      // the destructor destroys it.
      done = true;
      return 0;
    case WM_DESTROY:
      // The window can also be destroyed from outside, as happens to an owned window when its
      // owner goes.
      done = true;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void SettingsDialog::State::takeChoices() {
  chosen.silent = IsDlgButtonChecked(window, kSilentId) == BST_CHECKED;
  chosen.secondSound = IsDlgButtonChecked(window, kSecondSoundId) == BST_CHECKED;
  LRESULT pause = SendDlgItemMessageW(window, kPauseId, CB_GETCURSEL, 0, 0);
  // The index in the list is the pause itself. With nothing selected the list answers -1, which
  // becomes 0.
  chosen.pause = pause >= 0 && pause <= kMostPause ? static_cast<int>(pause) : 0;
  chosen.fill = IsDlgButtonChecked(window, kFillId) == BST_CHECKED;
  chosen.everyMonitor = IsDlgButtonChecked(window, kEveryMonitorId) == BST_CHECKED;
}

// Sets the font first, measures the texts with it, settles one inner width for the rows, then
// places the controls downwards with y as the running top edge. Lengths given to px are for 96
// dots per inch: px(11) is 17 at 144. The window itself is not resized here; the caller does that
// with the size returned.
SIZE SettingsDialog::State::layOut(UINT dpi) {
  auto px = [dpi](int at96) { return MulDiv(at96, static_cast<int>(dpi), 96); };
  HFONT old = font;
  font = fontAt(dpi);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Deleted only now that the controls have the new font, since they go on using the one they were
  // given.
  if (old) DeleteObject(old);

  HDC dc = GetDC(window);
  HGDIOBJ before = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // A text's size as a control draws it: the "&" before an access key takes no room.
  auto extent = [dc](const std::wstring& text) {
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  auto textOf = [this](int id) {
    wchar_t buffer[512];
    GetDlgItemTextW(window, id, buffer, 512);
    return std::wstring(buffer);
  };
  const int margin = px(11), gap = px(7), line = metrics.tmHeight;
  // A check box's square and the space after it, then its text.
  const int box = metricAt(SM_CXMENUCHECK, dpi) + px(6);
  const int rowHeight = std::max(line, metricAt(SM_CYMENUCHECK, dpi)) + px(4);
  // A drop-down list: its widest choice, its margins and its button.
  int widest = 0;
  for (const std::wstring& choice : pauses) widest = std::max(widest, static_cast<int>(extent(choice).cx));
  const int comboWidth = widest + px(12) + metricAt(SM_CXVSCROLL, dpi);
  const int comboHeight = line + px(10);
  const SIZE pauseText = extent(textOf(kPauseLabelId));
  const int buttonWidth = std::max({px(75), static_cast<int>(extent(textOf(IDOK)).cx) + px(20),
                                    static_cast<int>(extent(textOf(IDCANCEL)).cx) + px(20)});
  const int buttonHeight = line + px(12);

  // The widest row decides, with 260 as the least width at 96 dots per inch.
  int inner = std::max({static_cast<int>(pauseText.cx) + gap + comboWidth, 2 * buttonWidth + gap, px(260)});
  for (int id : {kSilentId, kSecondSoundId, kFillId, kEveryMonitorId})
    inner = std::max(inner, static_cast<int>(box + extent(textOf(id)).cx + px(2)));
  // The About lines as they are, the dialog as wide as the longest where it must; a line longer
  // than the screen's half breaks there.
  RECT about{0, 0, 0, 0};
  // Measured twice: first unbroken for the width, then broken at the final width for the height.
  // At 96 dots per inch a longest line of 600 widens the dialog to 480 at most and breaks there.
  DrawTextW(dc, textOf(kAboutId).c_str(), -1, &about, DT_CALCRECT | DT_NOPREFIX);
  inner = std::max(inner, std::min(static_cast<int>(about.right), px(480)));
  about = RECT{0, 0, inner, 0};
  DrawTextW(dc, textOf(kAboutId).c_str(), -1, &about, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // The font must not stay selected in the device context, or it could not be deleted later.
  SelectObject(dc, before);
  ReleaseDC(window, dc);

  auto place = [this](int id, int x, int y, int w, int h) {
    SetWindowPos(control(id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  int y = margin;
  for (int id : {kSilentId, kSecondSoundId}) {
    place(id, margin, y, inner, rowHeight);
    y += rowHeight + px(3);
  }
  // The loop has already left px(3) below the last box; this makes it up to a whole gap.
  y += gap - px(3);
  place(kPauseLabelId, margin, y + (comboHeight - pauseText.cy) / 2, pauseText.cx + px(2), pauseText.cy);
  // The list's height is that of the box with its choices dropped down.
  place(kPauseId, margin + inner - comboWidth, y, comboWidth,
        comboHeight + static_cast<int>(pauses.size()) * (line + px(4)) + px(4));
  // Item -1 is the closed box, item 0 the rows of the dropped list.
  SendMessageW(control(kPauseId), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), line + px(4));
  SendMessageW(control(kPauseId), CB_SETITEMHEIGHT, 0, line + px(2));
  RECT combo{};
  GetWindowRect(control(kPauseId), &combo);
  // The control decides its closed height itself, so it is read back and the next row starts below
  // whichever is taller.
  y += std::max(comboHeight, static_cast<int>(combo.bottom - combo.top)) + gap;
  for (int id : {kFillId, kEveryMonitorId}) {
    place(id, margin, y, inner, rowHeight);
    y += rowHeight + px(3);
  }
  y += gap;
  place(kAboutId, margin, y, inner, about.bottom);
  y += about.bottom + gap + px(4);
  // Both buttons end at the right margin. With a margin of 11, an inner width of 260, buttons of
  // 75 and a gap of 7, OK starts at 114 and Cancel at 196.
  place(IDOK, margin + inner - 2 * buttonWidth - gap, y, buttonWidth, buttonHeight);
  place(IDCANCEL, margin + inner - buttonWidth, y, buttonWidth, buttonHeight);
  y += buttonHeight + margin;
  // The fonts were set without a redraw, so the window is marked for repainting as a whole.
  InvalidateRect(window, nullptr, TRUE);
  return SIZE{inner + 2 * margin, y};
}

// Needs the controls and their texts in place, as the size comes from them.
void SettingsDialog::State::placeCentred(UINT dpi) {
  SIZE client = layOut(dpi);
  SIZE frame = frameFor(client.cx, client.cy, dpi);
  RECT over{};
  HMONITOR monitor = nullptr;
  if (owner && GetWindowRect(owner, &over)) {
    monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
  } else {
    monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  }
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  if (!owner) over = info.rcWork;
  // Centred over the owner, kept within the owner's monitor's work area.
  const RECT& work = info.rcWork;
  int x = over.left + (over.right - over.left - frame.cx) / 2;
  int y = over.top + (over.bottom - over.top - frame.cy) / 2;
  // The left and top limits are applied last, so a dialog larger than the work area still shows
  // its caption and runs over at the right and bottom.
  x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right - frame.cx)));
  y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom - frame.cy)));
  SetWindowPos(window, nullptr, x, y, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // Placed on another monitor than the one it was made on: laid out for that one.
  UINT there = dpiOf(window);
  if (there != dpi) {
    client = layOut(there);
    frame = frameFor(client.cx, client.cy, there);
    // SWP_NOMOVE keeps the corner where it was, and the zeros are ignored; the dialog is not
    // centred again.
    SetWindowPos(window, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
}

SettingsDialog::SettingsDialog(std::uintptr_t ownerNumber, const SettingsLabels& labels,
                               const SaverSettings& settings)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.owner = reinterpret_cast<HWND>(ownerNumber);
  // A number that names no window any more is treated as no owner.
  if (s.owner && !IsWindow(s.owner)) s.owner = nullptr;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &State::proc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(100));
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kClassName;
  // The result is not needed: for a second dialog the class is already registered, and if there is
  // no class the creation below fails and throws.
  RegisterClassExW(&windowClass);
  // Created hidden and at a stand-by size; placeCentred sizes it and run shows it. The last
  // argument is what State::proc stores.
  HWND window = CreateWindowExW(kExStyle, kClassName, wideText(labels.title).c_str(), kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, 100, 100, s.owner, nullptr, instance, &s);
  if (!window) throw std::runtime_error("cannot open the settings dialog");
  // From here on State::proc hands messages to handle.
  s.window = window;
  auto add = [&](const wchar_t* kind, const std::string& text, DWORD style, int id) {
    // For a child window the menu parameter carries its control number. The size is set later by
    // layOut.
    return CreateWindowExW(0, kind, wideText(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                           window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  };
  // In the order Tab takes them.
  add(L"BUTTON", labels.silent, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kSilentId);
  add(L"BUTTON", labels.secondSound, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kSecondSoundId);
  // It comes directly before the list, so that an access key in this label leads to the list, a
  // label taking no focus itself.
  add(L"STATIC", labels.pause, SS_LEFT | WS_GROUP, kPauseLabelId);
  HWND pause = add(L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, kPauseId);
  add(L"BUTTON", labels.fill, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kFillId);
  add(L"BUTTON", labels.everyMonitor, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kEveryMonitorId);
  // SS_NOPREFIX shows an "&" as it is, and layOut measures this text the same way with
  // DT_NOPREFIX.
  add(L"STATIC", labels.about, SS_LEFT | SS_NOPREFIX | WS_GROUP, kAboutId);
  add(L"BUTTON", labels.ok, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK);
  add(L"BUTTON", labels.cancel, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, IDCANCEL);
  for (const std::string& choice : labels.pauses) {
    // The list is unsorted, so the order of the labels gives the index that takeChoices reads as
    // the pause.
    s.pauses.push_back(wideText(choice));
    SendMessageW(pause, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.pauses.back().c_str()));
  }
  // Done after the list is filled; an index beyond its end would leave nothing selected.
  SendMessageW(pause, CB_SETCURSEL, static_cast<WPARAM>(settings.pause), 0);
  CheckDlgButton(window, kSilentId, settings.silent ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kSecondSoundId, settings.secondSound ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kFillId, settings.fill ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kEveryMonitorId, settings.everyMonitor ? BST_CHECKED : BST_UNCHECKED);
  s.placeCentred(dpiOf(window));
  if (s.owner) SetTimer(window, kOwnerTimer, kOwnerEvery, nullptr);
}

SettingsDialog::~SettingsDialog() {
  State& s = *state_;
  if (s.window && IsWindow(s.window)) {
    // Kept from taking its messages in the state that goes.
    SetWindowLongPtrW(s.window, GWLP_USERDATA, 0);
    DestroyWindow(s.window);
  }
  // After the window, whose controls use the font until they are destroyed.
  if (s.font) DeleteObject(s.font);
}

std::uintptr_t SettingsDialog::window() const { return reinterpret_cast<std::uintptr_t>(state_->window); }

// Returns true after OK alone; otherwise `settings` keeps its values. The window is only hidden at
// the end and lives until the destructor.
bool SettingsDialog::run(SaverSettings& settings) {
  State& s = *state_;
  // Modal: the owner takes no input while the dialog is open.
  bool ownerLive = s.owner && IsWindow(s.owner);
  if (ownerLive) EnableWindow(s.owner, FALSE);
  ShowWindow(s.window, SW_SHOWNORMAL);
  SetForegroundWindow(s.window);
  SetFocus(s.control(kSilentId));
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop without acceptance.
  while (!s.done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Handles Tab, the access keys, Enter and Esc; Esc reaches handle as IDCANCEL.
    if (IsDialogMessageW(s.window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (ownerLive && IsWindow(s.owner)) {
    // Before the dialog is hidden: a disabled owner could not become active, and Windows would
    // bring some other window to the front.
    EnableWindow(s.owner, TRUE);
    SetForegroundWindow(s.owner);
  }
  ShowWindow(s.window, SW_HIDE);
  if (s.accepted) settings = s.chosen;
  return s.accepted;
}

// False means cancelled or not opened, without telling which; `settings` is unchanged in both
// cases.
bool askSettings(std::uintptr_t owner, const SettingsLabels& labels, SaverSettings& settings) {
  try {
    SettingsDialog dialog(owner, labels, settings);
    return dialog.run(settings);
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace regiscan::windows
