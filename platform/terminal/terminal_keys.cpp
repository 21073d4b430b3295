/*
 * Feeds the session's bytes to the input parser and hands the resulting keys to the machine. poll
 * reads nothing from the terminal itself: look and readUntil must run for new keys to reach it.
 * Both share lastInput_, which times a sequence cut short, and lastRead_, which limits reads made
 * without a wait.
 */
#include "platform/terminal/terminal_keys.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/common/signal_flags.h"

namespace regiscan::terminal {

TerminalKeys::TerminalKeys(TerminalSession& session, Charset charset, std::function<void()> signalsCame)
    : session_(session), input_(charset), signalsCame_(std::move(signalsCame)) {}

std::optional<KeyResult> TerminalKeys::poll() {
  // The held key was taken from the front of the queue, so it goes before the keys still there.
  if (held_) return std::exchange(held_, std::nullopt);
  if (std::optional<KeyResult> key = input_.takeKey()) return key;
  // Checked after the queue, so keys typed before the input ended are still delivered.
  if (ended_) return std::nullopt;
  return KeyResult{};
}

std::vector<TerminalReply> TerminalKeys::askGraphics() {
  session_.write(kGraphicsQuery);
  std::vector<TerminalReply> replies;
  Clock::time_point deadline = Clock::now() + kQueryWait;
  std::string bytes;
  while (!queryAnswered(replies) && Clock::now() < deadline) {
    if (!session_.wait(deadline, bytes)) break;
    input_.feed(bytes);
    bytes.clear();
    while (std::optional<TerminalReply> reply = input_.takeReply()) replies.push_back(*reply);
  }
  return replies;
}

bool TerminalKeys::look(Clock::time_point wall, Clock::time_point due) {
  if (input_.midSequence() && wall - lastInput_ >= kSequenceWait) input_.endOfBurst();
  if (due > wall) return readUntil(due, true);
  if (wall - lastRead_ >= kReadEvery) readUntil(Clock::time_point::min());
  return false;
}

bool TerminalKeys::readUntil(Clock::time_point deadline, bool untilKey) {
  std::string bytes;
  bool keyCame = false;
  do {
    if (ended_) {
      // Without this sleep a caller waiting for a deadline would return at once and spin.
      if (deadline != Clock::time_point::min()) std::this_thread::sleep_until(deadline);
      break;
    }
    // A sequence cut short is a key once nothing has followed it for kSequenceWait.
    Clock::time_point until = deadline;
    // Wakes early enough to settle a lone Escape after 30 ms instead of at the deadline.
    if (untilKey && input_.midSequence()) until = std::min(until, lastInput_ + kSequenceWait);
    if (!session_.wait(until, bytes)) ended_ = true;
    if (!bytes.empty()) {
      input_.feed(bytes);
      bytes.clear();
      lastInput_ = Clock::now();
      // Replies that come late are not keys.
      while (input_.takeReply()) {
      }
    }
    if (signalflags::pending() != 0) signalsCame_();
    if (signalflags::pendingEnding() != 0) break;
    if (untilKey && input_.midSequence() && Clock::now() - lastInput_ >= kSequenceWait) input_.endOfBurst();
    if (untilKey && input_.hasKey()) {
      keyCame = true;
      break;
    }
  } while (deadline != Clock::time_point::min() && Clock::now() < deadline);
  // Waiting reads count too, so look does not read again until kReadEvery has passed.
  lastRead_ = Clock::now();
  return keyCame;
}

void TerminalKeys::holdKey(bool typed) {
  // When typed is false the key stays queued in input_, and a key held earlier remains held.
  if (typed) held_ = input_.takeKey();
  keyWhileHeld_ = held_.has_value();
}

}  // namespace regiscan::terminal
