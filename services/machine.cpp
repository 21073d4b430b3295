/*
 * Carries out each service on the screen, tones or keys and charges its cost to one clock, `now_`.
 * When the clock reaches `hostDue_` the host is told, and an end it has reported is thrown from
 * there as a ProgramEnd. A service may therefore not return, though its drawing is already done.
 */
#include "services/machine.h"

#include "services/amount_format.h"

namespace regiscan {

Machine::Machine(KeySource& keys, MachineHost* host, PaceCosts costs) : keys_(&keys), costs_(costs) {
  setHost(host);
}

void Machine::setHost(MachineHost* host) {
  host_ = host ? host : &nullHost_;
  hostStep_ = host_->timeStep();
  // Due at once, so the new host hears of the next cost spent, whatever its step.
  hostDue_ = now_;
}

void Machine::openScreen(int cursorRow, int cursorColumn) {
  screen_.openScreen(cursorRow, cursorColumn);
  spend(costs_.setCursor);
}

void Machine::selectScreen(std::optional<int> mode, std::optional<int> drawPage,
                           std::optional<int> showPage) {
  // Compared before the call below, which may change the screen's mode.
  bool modeChanges = mode && *mode != screen_.mode();
  screen_.selectScreen(mode, drawPage, showPage);
  spend(modeChanges ? costs_.selectMode : costs_.selectScreen);
}

void Machine::clearAll() {
  screen_.clearAll();
  spend(costs_.clearAll);
}

void Machine::clearGraphics() {
  bool on = screen_.graphicsOn();
  screen_.clearGraphics();
  spend(on ? costs_.clearGraphics : costs_.setCursor);
}

void Machine::clearText() {
  screen_.clearText();
  spend(costs_.clearText);
}

void Machine::setCursor(std::optional<int> row, std::optional<int> column, std::optional<int> visible) {
  screen_.setCursor(row, column, visible);
  spend(costs_.setCursor);
}

void Machine::writeText(std::string_view sjis, bool endLine) { writeText(CellText(sjis), endLine); }

void Machine::writeText(const CellText& text, bool endLine) {
  screen_.writeText(text, endLine);
  // A cell for each byte written.
  spend(costs_.writeTextByte * static_cast<MachineTicks>(text.cells().size() + (endLine ? 1 : 0)));
}

bool Machine::fillStrokesPolling(int left, int top, int bottom, int width, std::span<const Stroke> strokes,
                                 int colour) {
  std::size_t next = 0;
  while (next < strokes.size()) {
    if (keys_->quiet()) {
      // Nothing can happen before the host's next step while the source stays quiet: the strokes
      // that end before it cost their time in one sum and are drawn in one go. Mostly that is all.
      std::size_t end = next;
      MachineTicks at = now_;
      for (; end < strokes.size(); ++end) {
        MachineTicks after = at + costs_.fillBox + costs_.pollKey * std::max<int>(strokes[end].polls, 0);
        // A stroke ending exactly at `hostDue_` is left out, since the host must hear of that
        // moment. With two polls a stroke costs 2458 + 2 * 147 = 2752 ticks, so with the host due
        // in 5504 only one is batched.
        if (after >= hostDue_) break;
        at = after;
      }
      screen_.fillStrokes(left, top, bottom, width, strokes.subspan(next, end - next), colour);
      // Set directly, as `at` is still short of `hostDue_` or no stroke was batched.
      now_ = at;
      next = end;
      if (next == strokes.size()) break;
    }
    const Stroke& s = strokes[next++];
    // The stroke that reaches the host's step, or any stroke of a source that is not quiet, goes
    // singly, so the loop always advances.
    fillBox(left + s.offset, top, left + s.offset + width - 1, bottom, colour);
    if (keyPressedIn(s.polls)) return true;
  }
  return false;
}

void Machine::playTone(int frequency, float duration) {
  spend(costs_.playTone);
  moveTo(tones_.playTone(frequency, duration, now_));
}

KeyResult Machine::askKeys() {
  std::optional<KeyResult> key = keys_->poll();
  // Checked before the key, so an end reported during the poll wins over the end of the input.
  if (ending_) leave(*ending_, 0);
  if (!key) leave({EndCause::inputEnded}, 0);
  return std::move(*key);
}

void Machine::writeAmount(double value, std::string_view suffix) {
  writeText(formatAmount(value), false);
  writeText(suffix, true);
}

void Machine::writeAmount(std::int32_t value, std::string_view suffix) {
  writeText(formatAmount(value), false);
  writeText(suffix, true);
}

void Machine::countTo(int steps) { spend(costs_.countLoopStep * steps); }

void Machine::endProgram() { leave({EndCause::program}, costs_.setCursor); }

void Machine::leave(ProgramEnd end, MachineTicks closingCost) {
  // `end` is a copy and survives this; a kept `ending_` would make a later `spend` leave again.
  ending_.reset();
  tones_.cutOff(now_);
  screen_.closeScreen();
  if (closingCost > 0) {
    now_ += closingCost;
    // Told directly, because `tellHost` could start a second `leave`.
    host_->timePassed(now_);
  }
  throw end;
}

void Machine::reportFatalError(std::string_view message, bool waitForKey) {
  tones_.cutOff(now_);
  screen_.writeText(message, true);
  if (waitForKey) {
    screen_.writeText("Hit any key to return to system", true);
    spend(costs_.pollKey);
    for (;;) {
      std::optional<KeyResult> key = keys_->poll();
      if (ending_) leave(*ending_, 0);
      if (!key || !key->empty()) break;
      // Each round lets about 6 ms pass, so the host keeps hearing of time during the wait.
      spend(costs_.pollKey * 100);
    }
  }
  screen_.closeScreen();
  now_ += costs_.setCursor;
  host_->timePassed(now_);
}

}  // namespace regiscan
