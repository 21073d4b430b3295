#pragma once
// Redirected standard input (a pipe or a file) as the machine's keyboard: each poll takes one
// character with read(2), a Shift-JIS lead byte together with its trail byte, so that nothing past
// the key is consumed; the end of the input is the end of the input.

#include <chrono>
#include <string>

#include "services/keys.h"

namespace regiscan {

class RedirectedKeys : public KeySource {
 public:
  // block: each poll waits for its character (the headless platform, whose runs must not depend
  // on when bytes arrive); a caught signal cuts the wait short, the poll then giving no key.
  // never: a poll takes a character only when one is there (the live platforms, whose own
  // keyboard counts meanwhile); it looks at the descriptor at most once a millisecond.
  enum class Wait { block, never };
  RedirectedKeys(int fd, Wait wait) : fd_(fd), wait_(wait) {}
  std::optional<KeyResult> poll() override;

 private:
  // Whether a byte (or the end) can be read now; with `block`, waits for it or for a signal.
  bool readable(bool block);
  // One byte: 1 read, 0 at the end of the input, -1 when none came.
  int readByte(char& byte);

  int fd_;
  Wait wait_;
  std::string lead_;  // a lead byte whose trail byte has not come yet
  bool ended_ = false;
  std::chrono::steady_clock::time_point nextLook_{};
};

}  // namespace regiscan
