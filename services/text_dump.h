#pragma once
// The text plane as UTF-8, character by character as sjisToUtf8 reads them.

#include <string>

namespace regiscan {

class Screen;

// Text row 1..25 as UTF-8 with its trailing blanks removed.
std::string textRowUtf8(const Screen& screen, int row);

// The 25 rows, each followed by a line feed.
std::string textPlaneDump(const Screen& screen);

}  // namespace regiscan
