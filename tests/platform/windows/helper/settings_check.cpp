// The tests' look inside the saver's settings dialog, made in this process as the saver makes it
// (per-monitor aware, at the dots per inch Windows gives). For every control it prints
//   control ID CLASS client WxH text WxH fits|CUT
// (a check box's text beside its box, a list's widest choice beside its button, the About line
// broken to its width), then sends the dialog WM_DPICHANGED for 1.5 times the dots per inch and
// prints "dpi A -> B: dialog WxH -> WxH" and the controls again. Exit 0 when every text fits. With
// an argument (any), the About line is one long line that must break.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/windows/registry_settings.h"
#include "platform/windows/settings_dialog.h"

namespace {

using regiscan::windows::SettingsDialog;

std::wstring textOf(HWND control) {
  wchar_t buffer[512];
  GetWindowTextW(control, buffer, 512);
  return buffer;
}

std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

UINT dpiOf(HWND window) {
  auto forWindow = reinterpret_cast<UINT(WINAPI*)(HWND)>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (forWindow) return forWindow(window);
  HDC screen = GetDC(nullptr);
  UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  return dpi;
}

int metricAt(int index, UINT dpi) {
  auto metricsFor = reinterpret_cast<int(WINAPI*)(int, UINT)>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  return metricsFor ? metricsFor(index, dpi) : GetSystemMetrics(index);
}

// Every control's text against its client area, the dialog laid out for `dpi`; false when one is
// cut or lies outside the dialog.
bool checkControls(HWND dialog, UINT dpi) {
  bool all = true;
  RECT inside{};
  GetClientRect(dialog, &inside);
  for (HWND control = GetWindow(dialog, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
    wchar_t kind[64];
    GetClassNameW(control, kind, 64);
    std::wstring name = kind;
    std::transform(name.begin(), name.end(), name.begin(), ::towupper);
    RECT client{};
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    int room = client.right;
    RECT text{0, 0, 0, 0};
    std::vector<std::wstring> texts;
    LONG style = GetWindowLongW(control, GWL_STYLE);
    if (name == L"COMBOBOX") {
      // The closed list shows its choice beside the drop-down button.
      room -= metricAt(SM_CXVSCROLL, dpi) + MulDiv(4, static_cast<int>(dpi), 96);
      LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        wchar_t item[256];
        SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        texts.push_back(item);
      }
    } else {
      texts.push_back(textOf(control));
    }
    if (name == L"BUTTON" && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
      room -= metricAt(SM_CXMENUCHECK, dpi) + MulDiv(3, static_cast<int>(dpi), 96);
    bool fits = true;
    for (const std::wstring& t : texts) {
      RECT r{0, 0, room, 0};
      if (style & SS_NOPREFIX) {
        DrawTextW(dc, t.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      } else {
        DrawTextW(dc, t.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
      }
      text.right = std::max(text.right, r.right);
      text.bottom = std::max(text.bottom, r.bottom);
      fits = fits && r.right <= room && r.bottom <= client.bottom;
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    // Each control lies inside the dialog's client area.
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    bool inside_ = place.left >= 0 && place.top >= 0 && place.right <= inside.right &&
                   (name == L"COMBOBOX" || place.bottom <= inside.bottom);
    std::printf("control %d %s client %ldx%ld text %ldx%ld %s%s \"%s\"\n", GetDlgCtrlID(control),
                narrow(name).c_str(), client.right, client.bottom, text.right, text.bottom,
                fits ? "fits" : "CUT", inside_ ? "" : " OUTSIDE",
                narrow(texts.empty() ? L"" : texts.front()).c_str());
    all = all && fits && inside_;
  }
  return all;
}

SIZE sizeOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

int main(int argc, char**) {
  // As the saver's manifest asks: per monitor, version 2.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  auto setContext = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (setContext) setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
  regiscan::windows::SaverSettings settings;
  // An About line as long as the saver's, and a longer one that must break.
  const char* about =
      argc > 1 ? "regiscan 1.1.0, released 2027-01-05. Copyright the regiscan maintainers, "
                 "who wrote it for everyone to use, change and give away. MIT licence."
               : "regiscan 1.1.0, released 2027-01-05.\nCopyright the regiscan maintainers. MIT licence.";
  SettingsDialog dialog(0, regiscan::settingsLabels(about), settings);
  HWND window = reinterpret_cast<HWND>(dialog.window());
  UINT dpi = dpiOf(window);
  SIZE before = sizeOf(window);
  std::printf("dpi %u dialog %ldx%ld\n", dpi, before.cx, before.cy);
  bool fits = checkControls(window, dpi);
  UINT next = dpi * 3 / 2;
  RECT suggested{0, 0, before.cx * 3 / 2, before.cy * 3 / 2};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(next, next), reinterpret_cast<LPARAM>(&suggested));
  SIZE after = sizeOf(window);
  std::printf("dpi %u -> %u: dialog %ldx%ld -> %ldx%ld\n", dpi, next, before.cx, before.cy, after.cx,
              after.cy);
  // The controls are checked against the fonts and metrics of the new dots per inch.
  fits = checkControls(window, next) && fits;
  std::fflush(stdout);
  return fits ? 0 : 1;
}
