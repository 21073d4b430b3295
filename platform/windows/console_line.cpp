#include "platform/windows/console_line.h"

#include <windows.h>

#include <string>

namespace regiscan::windows {

namespace {

bool writeAll(HANDLE out, const std::string& text) {
  DWORD written = 0;
  return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

}  // namespace

void tellConsole(std::string_view line) {
  std::string text = "regiscan: " + std::string(line) + "\n";
  HANDLE given = GetStdHandle(STD_ERROR_HANDLE);
  if (given && given != INVALID_HANDLE_VALUE && writeAll(given, text)) return;
  // A program for the desktop is given no standard error: it joins its starter's console, if any.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  writeAll(console, text);
  CloseHandle(console);
}

}  // namespace regiscan::windows
