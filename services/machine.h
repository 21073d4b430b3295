#pragma once
// The machine the show runs on: screen, tones, keys, random numbers and program end,
// each service call costing machine time from one table of costs. The machine clock
// is the only time base; the face hears of every step of it through its host.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "services/keys.h"
#include "services/machine_clock.h"
#include "services/pace_costs.h"
#include "services/program_end.h"
#include "services/random.h"
#include "services/screen.h"
#include "services/tones.h"

namespace regiscan {

// What the face does as machine time passes: a real-time face waits until the wall
// clock catches up and presents the monitor image when it changed; the headless one does nothing.
class Machine;
class MachineHost {
 public:
  virtual ~MachineHost() = default;
  virtual void timePassed(MachineTicks now) = 0;
  // How much machine time may pass between two timePassed calls; 0 (every service call) for a
  // face that paces or presents, more for one that only needs to hear of time now and then.
  virtual MachineTicks timeStep() const { return 0; }
  // The keyboard of the face, or nullptr for one without keys.
  virtual KeySource* keyboard() { return nullptr; }
  // The program has ended by `end`; the host shows the final screen of the machine it was made
  // for as long as it should.
  virtual void programEnded(const ProgramEnd& /*end*/) {}
};

class Machine {
 public:
  explicit Machine(KeySource& keys, MachineHost* host = nullptr, PaceCosts costs = kPaceCosts);

  // The services the show calls.
  void openScreen(int cursorRow = 1, int cursorColumn = 1);
  void selectScreen(std::optional<int> mode, std::optional<int> drawPage, std::optional<int> showPage);
  void clearAll();
  void clearGraphics();
  void clearText();
  void setCursor(std::optional<int> row, std::optional<int> column,
                 std::optional<int> visible = std::nullopt);
  void writeText(std::string_view sjis, bool endLine);
  void writeText(const CellText& text, bool endLine);
  void fillBox(int x1, int y1, int x2, int y2, int colour) {
    screen_.fillBox(x1, y1, x2, y2, colour);
    spend(costs_.fillBox);
  }
  // Strokes of one width side by side, as fillBox from (left + offset, top) to (left + offset +
  // width - 1, bottom) for each, then its key polls as keyPressedIn, stopping at the first key; true
  // when one came. While the source stays quiet, the strokes that end before the host's next step
  // are done at once.
  bool fillStrokesPolling(int left, int top, int bottom, int width, std::span<const Stroke> strokes,
                          int colour);
  void playTone(int frequency, float duration);
  // The key waiting, removed; "" when none. At the end of redirected input the program ends (exit 0).
  KeyResult pollKey() {
    spend(costs_.pollKey);
    return keys_->quiet() ? KeyResult{} : askKeys();
  }
  // The same key poll for a caller that only asks whether a key came.
  bool keyPressed() {
    spend(costs_.pollKey);
    return !keys_->quiet() && !askKeys().empty();
  }
  // Up to `polls` key polls, stopping at the first key; true when one came.
  bool keyPressedIn(int polls) {
    // While the source stays quiet and the host's next step lies beyond them, they add up at once.
    if (keys_->quiet() && now_ + costs_.pollKey * polls < hostDue_) {
      now_ += costs_.pollKey * std::max(polls, 0);
      return false;
    }
    for (int i = 0; i < polls; ++i) {
      if (keyPressed()) return true;
    }
    return false;
  }
  float nextRandom() {
    spend(costs_.nextRandom);
    return random_.nextRandom();
  }
  // Writes the 23-column figure, then the suffix, then ends the line.
  void writeAmount(double value, std::string_view suffix);
  void writeAmount(std::int32_t value, std::string_view suffix);
  // A counted pause of `steps` steps of an empty loop.
  void countTo(int steps);
  // Cuts off the tones, closes the screen and ends the program with exit code 0.
  [[noreturn]] void endProgram();
  // Writes a fatal error's message on the text plane; with `waitForKey`, also the prompt and waits
  // for a key; then closes the screen.
  void reportFatalError(std::string_view message, bool waitForKey);
  // A host's report that the program has to end (a signal, the window closed or gone, the display
  // lost): the machine leaves by its ending path at the end of the step it is in.
  void endBy(const ProgramEnd& end) { ending_ = end; }

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  ToneService& tones() { return tones_; }
  const RandomGenerator& random() const { return random_; }
  MachineTicks now() const { return now_; }
  void setHost(MachineHost* host);
  void setKeySource(KeySource& keys) { keys_ = &keys; }
  // Lets machine time pass with nothing else happening (the face keeps presenting).
  void idle(MachineTicks duration) { spend(duration); }

 private:
  class NullHost : public MachineHost {
   public:
    void timePassed(MachineTicks) override {}
    MachineTicks timeStep() const override { return kInputClockHz * 3600; }
  };
  // Most service calls cost a few additions: the host hears of time when its step has passed.
  void spend(MachineTicks cost) {
    now_ += cost;
    if (now_ >= hostDue_) tellHost();
  }
  void moveTo(MachineTicks t) {
    if (t > now_) now_ = t;
    if (now_ >= hostDue_) tellHost();
  }
  // A host reports what ends the program from outside while it hears of time.
  void tellHost() {
    host_->timePassed(now_);
    hostDue_ = now_ + hostStep_;
    if (ending_) [[unlikely]]
      leave(*ending_, 0);
  }
  KeyResult askKeys();
  // The one way out: the tones cut off, the screen closed, `closingCost` spent, `end` thrown.
  [[noreturn]] void leave(ProgramEnd end, MachineTicks closingCost);

  NullHost nullHost_;
  KeySource* keys_;
  MachineHost* host_;
  PaceCosts costs_;
  Screen screen_;
  ToneService tones_;
  RandomGenerator random_;
  MachineTicks now_ = 0;
  MachineTicks hostStep_ = 0;
  MachineTicks hostDue_ = 0;
  std::optional<ProgramEnd> ending_;
};

}  // namespace regiscan
