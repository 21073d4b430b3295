#pragma once
// Text that reaches the user's terminal in a message: never a raw control byte, never a value so
// long that it buries the message.

#include <string>
#include <string_view>

namespace regiscan {

// `text` with every control byte (C0, DEL, and C1 as UTF-8) and every byte that is not part of valid
// UTF-8 written as \xNN; printable text stays as it is, so applying it twice changes nothing more.
std::string printable(std::string_view text);

// A value quoted for a message: printable, and cut after 80 bytes with "..." when longer.
std::string shownValue(std::string_view value);

// `text` broken at spaces into lines that end before `columns`, the first starting at column
// `firstColumn`, the others indented by `indent`; a word longer than a line stands alone on it.
std::string wrapped(std::string_view text, std::size_t firstColumn, std::size_t indent,
                    std::size_t columns = 80);

}  // namespace regiscan
