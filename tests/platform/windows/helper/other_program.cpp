// Another program on the tests' Windows desktop. "other_program foreground" opens a window of its
// own, makes it the foreground window and prints "foreground 1" (0 when Windows refused), then keeps
// the window until its input ends. "other_program start PROGRAM ARGS..." starts PROGRAM as the
// desktop's shell does, with no console and no standard handles, and prints "exit N" when it ends.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

int foreground() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = L"regiscan other program";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowW(windowClass.lpszClassName, L"other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              50, 50, 300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 1;
  BOOL made = SetForegroundWindow(window);
  std::printf("foreground %d\n", made ? 1 : 0);
  std::fflush(stdout);
  // Kept, its messages taken, until the input ends.
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    DWORD woke = MsgWaitForMultipleObjects(1, &input, FALSE, INFINITE, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) {
      char buffer[64];
      DWORD got = 0;
      if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return 0;
}

int start(int argc, char** argv) {
  std::wstring line;
  for (int i = 2; i < argc; ++i) {
    wchar_t word[1024];
    if (!MultiByteToWideChar(CP_ACP, 0, argv[i], -1, word, 1024)) return 1;
    if (i > 2) line += L' ';
    line += L'"';
    line += word;
    line += L'"';
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // No standard handles at all, as a start from the desktop gives.
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &process)) {
    std::printf("cannot start (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("started\n");
  std::fflush(stdout);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("exit %lu\n", code);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "foreground") == 0) return foreground();
  if (argc >= 3 && std::strcmp(argv[1], "start") == 0) return start(argc, argv);
  std::fprintf(stderr, "usage: other_program foreground | start PROGRAM ARGS...\n");
  return 2;
}
