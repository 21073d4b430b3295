#pragma once
// The terminal taken over for the show: input without echo or line editing, the alternate screen,
// the cursor hidden and autowrap off; the window-size and job-control signals turned into flags;
// everything put back on every way out, crash signals included.

#include <termios.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_type.h"
#include "services/keys.h"

namespace regiscan::terminal {

class TerminalSession {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes over the terminal on standard output, by the sequences of `abilities` (the alternate
  // screen and the hidden cursor where it has them). Where the terminal's keys reach the machine
  // (by `keys`) the signal keys are off too, so that Ctrl-C arrives as the byte 0x03.
  // `extraRestore` is written before the rest of the restore sequence (to delete images). Throws
  // std::runtime_error when standard output is not a terminal. Only one session exists at a time.
  TerminalSession(KeyOrigin keys, const TerminalAbilities& abilities = {},
                  const std::string& extraRestore = "");
  // Puts the terminal back and the signal handlers as they were.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Writes all of `bytes` to the terminal (nothing once the terminal has gone away).
  void write(std::string_view bytes);
  // Waits until `deadline`, until input arrives or until a caught signal comes, whichever is first; the
  // bytes read are appended to `input`. Returns false at the end of the terminal's input.
  bool wait(Clock::time_point deadline, std::string& input);
  // True when the terminal's input can be read (it is a terminal).
  bool canRead() const { return inFd_ >= 0; }

  // The terminal's size in cells and, where it tells them, pixels (0 when not).
  struct Size {
    int columns = 0, rows = 0, width = 0, height = 0;
  };
  Size size() const;

  // The session's signals (SIGWINCH, SIGTSTP, SIGCONT) that came since the last call, as a bit
  // set of 1 << signal number.
  static unsigned takeSignals();

  // Sets what is written before the rest of the restore sequence from now on.
  static void setExtraRestore(const std::string& bytes);
  // Whether the show sends synchronized updates (mode 2026) from now on: one cut short by an
  // ending is then ended by the restore.
  static void setSynchronized(bool used);

  // Puts the terminal back as it was and discards pending input; the session can be entered again.
  // What was written to standard error meanwhile follows, unless `holdStandardError` is set: then
  // it follows at the next leave without it (or when the session ends), after what is written to
  // the normal screen in between.
  void leave(bool holdStandardError = false);
  // Takes the terminal over again after leave.
  void enter();

 private:
  int inFd_ = -1;   // where keys and replies are read; -1 when there is none
  int ttyFd_ = -1;  // whose modes are changed
  bool ownInFd_ = false;
  KeyOrigin keys_;
  std::string enterModes_;
  bool entered_ = false;
  bool gone_ = false;
  termios saved_{};
};

}  // namespace regiscan::terminal
