#pragma once
// The key result of a key pressed on the web page, from the browser's name of the key.

#include <string_view>

#include "services/keys.h"

namespace regiscan::web {

// The key result for a key the browser names `key` (its KeyboardEvent key: "a", "Enter",
// "ArrowUp", "F5", "Shift", ...), pressed with Ctrl when `ctrl`: one byte for a character (a
// control byte with Ctrl), 0 and the key's code for a function, cursor or editing key, "" for a
// key that gives nothing (a modifier, a lock, a media key).
KeyResult webKeyResult(std::string_view key, bool ctrl);

}  // namespace regiscan::web
