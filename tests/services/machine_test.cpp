#include "services/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "services/random.h"

namespace regiscan {
namespace {

TEST(Random, FirstTenValuesOfEveryRun) {
  // The seeds and values of the generator's first ten calls.
  const std::uint32_t seeds[] = {11837123, 8949370, 9722709,  4858052,  5065847,
                                 12997982, 235177,  12762824, 13664875, 11895682};
  const double values[] = {0.7055475115776062, 0.5334240198135376, 0.5795186161994934, 0.2895624637603760,
                           0.3019480109214783, 0.7747400999069214, 0.0140176415443420, 0.7607235908508301,
                           0.8144900202751160, 0.7090378999710083};
  RandomGenerator g;
  for (int i = 0; i < 10; ++i) {
    float r = g.nextRandom();
    EXPECT_EQ(g.seed(), seeds[i]) << "call " << i + 1;
    EXPECT_NEAR(r, values[i], 1e-15) << "call " << i + 1;
  }
}

TEST(Random, RunsThroughAllStatesBeforeRepeating) {
  RandomGenerator g;
  std::uint32_t first = (g.nextRandom(), g.seed());
  std::uint32_t period = 1;
  while ((g.nextRandom(), g.seed()) != first) ++period;
  EXPECT_EQ(period, 1u << 24);
}

// Keys given in advance, then the end of the input.
class ScriptKeys : public KeySource {
 public:
  explicit ScriptKeys(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<KeyResult> poll() override { return takeKey(bytes_, pos_); }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

TEST(Keys, EndOfRedirectedInputEndsTheProgramAtOnce) {
  ScriptKeys keys("");
  Machine m(keys);
  m.openScreen();
  m.selectScreen(kGraphicsMode, 0, 1);
  m.playTone(792, 2.0f);
  try {
    m.pollKey();
    ADD_FAILURE() << "the poll returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.cause, EndCause::inputEnded);
  }
  EXPECT_FALSE(m.screen().graphicsOn());
  EXPECT_FALSE(m.tones().clockRunning(m.now()));
}

TEST(Keys, TakeKeyNeverReadsPastTheEnd) {
  std::string bytes = "a\x82";  // a lone lead byte at the very end
  std::size_t pos = 0;
  EXPECT_EQ(takeKey(bytes, pos), KeyResult("a"));
  EXPECT_EQ(takeKey(bytes, pos), KeyResult("\x82"));
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(takeKey(bytes, pos), std::nullopt);
}

class CountingHost : public MachineHost {
 public:
  void timePassed(MachineTicks now) override {
    EXPECT_GE(now, last);
    last = now;
    ++calls;
  }
  MachineTicks last = 0;
  int calls = 0;
};

TEST(Machine, EveryServiceCallCostsTimeAndTellsTheHost) {
  NoKeys keys;
  CountingHost host;
  Machine m(keys, &host);
  m.openScreen();
  m.selectScreen(kGraphicsMode, 0, 1);
  MachineTicks t = m.now();
  m.fillBox(0, 0, 2, 90, kWhite);
  EXPECT_EQ(m.now() - t, kPaceCosts.fillBox);
  t = m.now();
  EXPECT_EQ(m.pollKey(), "");
  EXPECT_EQ(m.now() - t, kPaceCosts.pollKey);
  EXPECT_EQ(host.last, m.now());
  EXPECT_GE(host.calls, 4);
}

// A host that asks to hear of time only every `step` ticks.
class SteppingHost : public CountingHost {
 public:
  explicit SteppingHost(MachineTicks step) : step_(step) {}
  MachineTicks timeStep() const override { return step_; }
  void timePassed(MachineTicks now) override {
    if (calls > 0) {
      EXPECT_GE(now - last, step_);
    }
    CountingHost::timePassed(now);
  }

 private:
  MachineTicks step_;
};

TEST(Machine, AHostWithATimeStepHearsOfTimeOncePerStep) {
  NoKeys keys;
  // Every poll costs 60 us; 100 ms of polls is about 1,667 polls.
  const MachineTicks step = ticksFromMicroseconds(10'000);
  SteppingHost host(step);
  Machine m(keys, &host);
  for (int i = 0; i < 1667; ++i) m.pollKey();
  EXPECT_GE(host.calls, 9);
  EXPECT_LE(host.calls, 11);
  EXPECT_GT(host.last + step, m.now());
  // The machine's time is the same whatever the host's step.
  CountingHost every;
  Machine n(keys, &every);
  for (int i = 0; i < 1667; ++i) n.pollKey();
  EXPECT_EQ(n.now(), m.now());
  EXPECT_EQ(every.calls, 1667);
}

// A source that counts how often it is asked; quiet while told so.
class AskedKeys : public KeySource {
 public:
  std::optional<KeyResult> poll() override {
    ++asked;
    return KeyResult{"k"};
  }
  void beQuiet(bool q) { setQuiet(q); }
  int asked = 0;
};

TEST(Machine, AQuietKeySourceIsNotAskedButThePollStillCosts) {
  AskedKeys keys;
  Machine m(keys);
  keys.beQuiet(true);
  MachineTicks t = m.now();
  EXPECT_EQ(m.pollKey(), "");
  EXPECT_FALSE(m.keyPressed());
  EXPECT_EQ(m.now() - t, 2 * kPaceCosts.pollKey);
  EXPECT_EQ(keys.asked, 0);
  keys.beQuiet(false);
  EXPECT_EQ(m.pollKey(), "k");
  EXPECT_TRUE(m.keyPressed());
  EXPECT_EQ(keys.asked, 2);
  EXPECT_EQ(m.now() - t, 4 * kPaceCosts.pollKey);
}

TEST(Machine, PlayToneWaitsByTheRuleOnTheMachineClock) {
  NoKeys keys;
  Machine m(keys);
  m.playTone(792, 2.0f);
  m.playTone(660, 2.0f);
  MachineTicks before = m.now();
  EXPECT_LT(before, kToneClockCount);  // not held
  m.playTone(792, 2.0f);
  // Held until the first tone has one period left: it began at the clock's first period.
  EXPECT_GE(m.now(), 66 * kToneClockCount);
  EXPECT_LE(m.now(), 66 * kToneClockCount + kPaceCosts.playTone * 3);
}

TEST(Machine, WriteAmountWritesTheFieldThenTheSuffixAndEndsTheLine) {
  NoKeys keys;
  Machine m(keys);
  m.openScreen();
  m.setCursor(10, 13);
  m.writeAmount(1029.0, "yen");
  EXPECT_EQ(m.screen().rowBytes(10).substr(12, 26), std::string(18, ' ') + "1,029yen");
  EXPECT_EQ(m.screen().cursor().row, 11);
  EXPECT_EQ(m.screen().cursor().column, 1);
}

TEST(Machine, EndProgramCutsTheTonesAndClosesTheScreen) {
  NoKeys keys;
  Machine m(keys);
  m.openScreen();
  m.selectScreen(kGraphicsMode, 0, 1);
  m.setCursor(std::nullopt, std::nullopt, 0);
  m.playTone(792, 2.0f);
  m.setCursor(23, 1);
  EXPECT_THROW(m.endProgram(), ProgramEnd);
  EXPECT_FALSE(m.tones().clockRunning(m.now()));
  EXPECT_FALSE(m.screen().graphicsOn());
  EXPECT_TRUE(m.screen().cursor().visible);
  EXPECT_EQ(m.screen().cursor().row, 23);
}

TEST(Machine, FatalErrorIsWrittenOnTheTextPlane) {
  ScriptKeys keys("k");
  Machine m(keys);
  m.openScreen();
  m.setCursor(5, 1);
  m.reportFatalError("Overflow", true);
  EXPECT_EQ(m.screen().rowBytes(5).substr(0, 8), "Overflow");
  EXPECT_EQ(m.screen().rowBytes(6).substr(0, 31), "Hit any key to return to system");
}

}  // namespace
}  // namespace regiscan
