#include "platform/windows/settings_dialog.h"

#include <windows.h>

#include <string>

namespace regiscan::windows {

namespace {

constexpr wchar_t kClassName[] = L"regiscan settings";
constexpr int kSilentId = 101;
constexpr int kSecondSoundId = 102;
constexpr int kPauseId = 103;
constexpr int kFillId = 104;

std::wstring wide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

// The dialog's state while it is open.
struct Dialog {
  HWND window = nullptr;
  bool done = false;
  bool accepted = false;
  SaverSettings chosen;
};

LRESULT CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      if (!dialog) break;
      if (LOWORD(wParam) == IDOK) {
        dialog->chosen.silent = IsDlgButtonChecked(window, kSilentId) == BST_CHECKED;
        dialog->chosen.secondSound = IsDlgButtonChecked(window, kSecondSoundId) == BST_CHECKED;
        LRESULT pause = SendDlgItemMessageW(window, kPauseId, CB_GETCURSEL, 0, 0);
        dialog->chosen.pause = pause >= 0 && pause <= kMostPause ? static_cast<int>(pause) : 0;
        dialog->chosen.fill = IsDlgButtonChecked(window, kFillId) == BST_CHECKED;
        dialog->accepted = true;
        dialog->done = true;
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        dialog->done = true;
        return 0;
      }
      break;
    case WM_CLOSE:
      if (dialog) dialog->done = true;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool askSettings(std::uintptr_t ownerNumber, const SettingsLabels& labels, SaverSettings& settings) {
  HWND owner = reinterpret_cast<HWND>(ownerNumber);
  if (owner && !IsWindow(owner)) owner = nullptr;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = dialogProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(100));
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);

  // Laid out at 96 dots per inch and scaled to the screen's.
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  auto px = [dpi](int at96) { return MulDiv(at96, dpi, 96); };
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);

  Dialog dialog;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  RECT frame{0, 0, px(300), px(164)};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, L"regiscan settings", style,
                                work.left + (work.right - work.left - width) / 2,
                                work.top + (work.bottom - work.top - height) / 2, width, height, owner,
                                nullptr, instance, &dialog);
  if (!window) {
    DeleteObject(font);
    return false;
  }
  dialog.window = window;
  auto control = [&](const wchar_t* kind, const std::wstring& text, DWORD controlStyle, int id, int x, int y,
                     int w, int h) {
    HWND child =
        CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | controlStyle, px(x), px(y), px(w),
                        px(h), window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return child;
  };
  HWND first = control(L"BUTTON", wide(labels.silent), BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kSilentId, 12,
                       12, 276, 20);
  control(L"BUTTON", wide(labels.secondSound), BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kSecondSoundId, 12,
          36, 276, 20);
  control(L"STATIC", wide(labels.pause), SS_LEFT | WS_GROUP, -1, 12, 66, 60, 20);
  HWND pause = control(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, kPauseId, 76,
                       62, 212, 200);
  control(L"BUTTON", wide(labels.fill), BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kFillId, 12, 92, 276, 20);
  control(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, 124, 128, 78, 24);
  control(L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, IDCANCEL, 210, 128, 78, 24);
  for (const std::string& choice : labels.pauses)
    SendMessageW(pause, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(choice).c_str()));
  SendMessageW(pause, CB_SETCURSEL, static_cast<WPARAM>(settings.pause), 0);
  CheckDlgButton(window, kSilentId, settings.silent ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kSecondSoundId, settings.secondSound ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kFillId, settings.fill ? BST_CHECKED : BST_UNCHECKED);

  // Modal: the owner takes no input while the dialog is open.
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  SetFocus(first);
  MSG message;
  while (!dialog.done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (owner) {
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
  DestroyWindow(window);
  DeleteObject(font);
  if (dialog.accepted) settings = dialog.chosen;
  return dialog.accepted;
}

}  // namespace regiscan::windows
