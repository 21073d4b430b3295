// The tests' stand-in for the settings dialog's small monitor: a window of 152 x 112 whose number
// it prints, and then, for each line on standard input, "children" prints how many child windows
// it has, "destroy" destroys it and prints "destroyed"; it ends at the end of the input.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr UINT kDestroy = WM_APP + 1;
HWND parent = nullptr;

BOOL CALLBACK countChild(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

DWORD WINAPI readCommands(void*) {
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    if (std::strncmp(line, "children", 8) == 0) {
      int count = 0;
      if (IsWindow(parent)) EnumChildWindows(parent, countChild, reinterpret_cast<LPARAM>(&count));
      std::printf("%d\n", count);
    } else if (std::strncmp(line, "destroy", 7) == 0) {
      SendMessageW(parent, kDestroy, 0, 0);
      std::printf("destroyed\n");
    }
    std::fflush(stdout);
  }
  return 0;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kDestroy) {
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  windowClass.lpszClassName = L"regiscan preview parent";
  RegisterClassW(&windowClass);
  RECT frame{0, 0, 152, 112};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  parent = CreateWindowW(windowClass.lpszClassName, L"preview parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
  if (!parent) return 1;
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(parent)));
  std::fflush(stdout);
  HANDLE reader = CreateThread(nullptr, 0, readCommands, nullptr, 0, nullptr);
  MSG message;
  // The window may be gone: the loop runs until the input ends.
  for (;;) {
    if (MsgWaitForMultipleObjects(1, &reader, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) break;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return 0;
}
