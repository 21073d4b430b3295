#pragma once
// How the program ends: what ended it, and the one rule that turns an ending into the exit code.

namespace regiscan {

// The exit codes of the program.
namespace exitcode {
inline constexpr int kDone = 0;          // the bill shown, the input ended, an embedded window's end
inline constexpr int kDisplayLost = 1;   // the display went away during the show
inline constexpr int kUsage = 2;         // a usage error, or an output that cannot be written
inline constexpr int kFatal = 255;       // a fatal error of the machine ("Overflow")
inline constexpr int kSignalBase = 128;  // plus the number of the ending signal
}  // namespace exitcode

// What ended the program.
enum class EndCause {
  program,         // endProgram, after the payment screen
  inputEnded,      // the end of redirected input
  fatalError,      // a fatal error's report
  windowClosed,    // the window closed while its keys were not the machine's keyboard
  saverDismissed,  // the screen saver dismissed: a key, a button, a move of the mouse
  signal,          // an ending signal
  windowGone,      // the embedded window has been destroyed
  displayLost,     // the display server went away
};

// Thrown by the machine's one ending path to leave the show; caught at the top.
struct ProgramEnd {
  EndCause cause = EndCause::program;
  int signal = 0;  // for EndCause::signal

  // The ending by signal `sig`.
  static constexpr ProgramEnd bySignal(int sig) { return {EndCause::signal, sig}; }

  // The exit code of this ending. In an embedded window (inside XScreenSaver) a signal is the
  // normal way a program is ended, so it ends with 0 there; elsewhere with 128 + its number.
  constexpr int exitCode(bool embedded = false) const {
    switch (cause) {
      case EndCause::signal:
        return embedded ? exitcode::kDone : exitcode::kSignalBase + signal;
      case EndCause::displayLost:
        return exitcode::kDisplayLost;
      case EndCause::fatalError:
        return exitcode::kFatal;
      default:
        return exitcode::kDone;
    }
  }
};

}  // namespace regiscan
