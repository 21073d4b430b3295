#pragma once
// A line for whoever started the saver: written to the standard error it was given, or to the
// console of the process that started it; for what the user must hear of, in a message box when
// there is neither (a start from the desktop).

#include <string>
#include <string_view>

namespace regiscan::windows {

// "regiscan: " and `line` on the console; false when there is none to write to.
bool tellConsole(std::string_view line);

// The same line, in an error box (waiting for it to be closed) when there is no console.
void tellUser(std::string_view line);

// UTF-8 text in Windows' wide characters, for the W functions.
std::wstring wideText(std::string_view utf8);

}  // namespace regiscan::windows
