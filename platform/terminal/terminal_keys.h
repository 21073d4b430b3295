#pragma once
// The terminal's input as the machine's keys: the bytes read from the terminal while the host
// waits, the keys the machine polls, the terminal's replies to the graphics query, and a key held
// back while the machine was held.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/terminal/cell_picture.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_session.h"
#include "services/keys.h"

namespace regiscan::terminal {

class TerminalKeys : public KeySource {
 public:
  using Clock = std::chrono::steady_clock;

  // A sequence of input bytes cut short is taken as complete when nothing follows for this long.
  static constexpr Clock::duration kSequenceWait = std::chrono::milliseconds(30);
  // Without a wait for the machine, how often the terminal's input is read anyway.
  static constexpr Clock::duration kReadEvery = std::chrono::milliseconds(10);
  // How long the terminal has to answer the graphics query.
  static constexpr Clock::duration kQueryWait = std::chrono::milliseconds(300);

  // Reads `session`'s input (characters in `charset`); `signalsCame` is called whenever a caught
  // signal is pending while input is read. Both outlive the keys.
  TerminalKeys(TerminalSession& session, Charset charset, std::function<void()> signalsCame);

  // The key held back, else the next key typed, else "" (nullopt once the input has ended).
  std::optional<KeyResult> poll() override;

  // Writes the graphics query and gives the terminal's answers, as many as came in time.
  std::vector<TerminalReply> askGraphics();

  // At wall time `wall`, the machine going on at wall time `due`: a sequence cut short long enough
  // ago is taken whole, and the input is read until `due` or a key comes (true then), or when the
  // machine does not wait, what is waiting, at most every kReadEvery.
  bool look(Clock::time_point wall, Clock::time_point due);
  // Reads the input until `deadline` (only what waits, for time_point::min()), with `untilKey` only
  // until a key comes (true then, a sequence cut short taken whole once it has waited
  // kSequenceWait); sleeps out the rest once the input has ended, and stops early for an ending
  // signal.
  bool readUntil(Clock::time_point deadline, bool untilKey = false);

  // True unless the input has ended or a key came while the machine was held: the machine may be
  // held (again) waiting for something else.
  bool mayHold() const { return !ended_ && !keyWhileHeld_; }
  // While the machine is held: a key typed is taken and held back for the next poll, when
  // `typed` (the terminal's keys reach the machine).
  void holdKey(bool typed);

 private:
  TerminalSession& session_;
  TerminalInput input_;
  std::function<void()> signalsCame_;
  bool ended_ = false;
  std::optional<KeyResult> held_;  // a key that came while the machine was held
  bool keyWhileHeld_ = false;
  Clock::time_point lastInput_;
  Clock::time_point lastRead_;
};

}  // namespace regiscan::terminal
