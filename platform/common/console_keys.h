#pragma once
// A terminal on standard input as the machine's keyboard, for a face with no keys of its own.

#include <memory>

#include "services/keys.h"

namespace regiscan {

// The terminal on descriptor `fd`, put into non-canonical mode without echo and without signal
// keys for the show, so that any key counts at once and Ctrl-C is the key 03h; read without
// waiting; its modes are put back when the source goes (and at exit, should the program end
// another way).
std::unique_ptr<KeySource> makeConsoleKeys(int fd);

}  // namespace regiscan
