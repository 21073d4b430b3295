#pragma once
// A line for whoever started the saver from a console: written to the standard error it was given,
// or to the console of the process that started it; nowhere when there is neither.

#include <string_view>

namespace regiscan::windows {

void tellConsole(std::string_view line);

}  // namespace regiscan::windows
