#include "platform/windows/console_line.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace regiscan::windows {

namespace {

bool writeAll(HANDLE out, const std::string& text) {
  DWORD written = 0;
  return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

std::string lineOf(std::string_view line) { return "regiscan: " + std::string(line); }

}  // namespace

bool tellConsole(std::string_view line) {
  std::string text = lineOf(line) + "\n";
  HANDLE given = GetStdHandle(STD_ERROR_HANDLE);
  if (given && given != INVALID_HANDLE_VALUE && writeAll(given, text)) return true;
  // A program for the desktop is given no standard error: it joins its starter's console, if any.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  bool written = writeAll(console, text);
  CloseHandle(console);
  return written;
}

void tellUser(std::string_view line) {
  if (tellConsole(line)) return;
  // Started from the desktop, with no console to write to: the line in a box of its own.
  MessageBoxW(nullptr, wideText(lineOf(line)).c_str(), L"regiscan", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

std::wstring wideText(std::string_view utf8) {
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}

}  // namespace regiscan::windows
