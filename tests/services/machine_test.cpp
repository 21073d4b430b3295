#include "services/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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
    EXPECT_EQ(end.exitCode(), 0);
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

// A source that turns from quiet to giving a key at its `keyAt`-th poll once a host tells it to.
class WakingKeys : public KeySource {
 public:
  WakingKeys(bool quiet, int keyAt) : keyAt_(keyAt) { setQuiet(quiet); }
  std::optional<KeyResult> poll() override { return ++polls == keyAt_ ? KeyResult{"k"} : KeyResult{}; }
  void wake() { setQuiet(false); }
  int polls = 0;

 private:
  int keyAt_;
};

// Hears of time every `step` ticks, notes when, and wakes the keys at its `wakeAt`-th call.
class NotingHost : public MachineHost {
 public:
  NotingHost(MachineTicks step, WakingKeys& keys, int wakeAt) : step_(step), keys_(keys), wakeAt_(wakeAt) {}
  MachineTicks timeStep() const override { return step_; }
  void timePassed(MachineTicks now) override {
    times.push_back(now);
    if (static_cast<int>(times.size()) == wakeAt_) keys_.wake();
  }
  std::vector<MachineTicks> times;

 private:
  MachineTicks step_;
  WakingKeys& keys_;
  int wakeAt_;
};

struct StrokeRunCase {
  const char* name;
  MachineTicks step;
  bool quiet;
  int keyAt;   // the poll that gives a key, 0 for none
  int wakeAt;  // the host call that ends the quiet, 0 for never
};

class StrokesPolling : public ::testing::TestWithParam<StrokeRunCase> {};

// The strokes with their polls done at once cost the same time, tell the host at the same times,
// stop at the same key and leave the same page as a box and its polls one after another.
TEST_P(StrokesPolling, DoWhatBoxesAndPollsInTurnDo) {
  const StrokeRunCase& c = GetParam();
  std::vector<Stroke> strokes;
  for (int i = 0; i < 40; ++i)
    strokes.push_back(Stroke{static_cast<std::int16_t>(i * 6), static_cast<std::int16_t>(i % 4)});
  struct Run {
    bool keyCame;
    MachineTicks now;
    std::vector<MachineTicks> times;
    int polls;
    std::vector<std::uint8_t> page;
  };
  auto run = [&](bool together) {
    WakingKeys keys(c.quiet, c.keyAt);
    NotingHost host(c.step, keys, c.wakeAt);
    Machine m(keys, &host);
    m.openScreen();
    m.selectScreen(kGraphicsMode, 0, 1);
    bool keyCame = false;
    if (together) {
      keyCame = m.fillStrokesPolling(8, 32, 122, 3, strokes, kWhite);
    } else {
      for (const Stroke& s : strokes) {
        m.fillBox(8 + s.offset, 32, 8 + s.offset + 2, 122, kWhite);
        if ((keyCame = m.keyPressedIn(s.polls))) break;
      }
    }
    const std::uint8_t* p = m.screen().page(0);
    return Run{keyCame, m.now(), host.times, keys.polls,
               std::vector<std::uint8_t>(p, p + static_cast<std::size_t>(kScreenWidth) * kScreenHeight)};
  };
  const Run one = run(false);
  const Run all = run(true);
  EXPECT_EQ(all.keyCame, one.keyCame) << c.name;
  EXPECT_EQ(all.now, one.now) << c.name;
  EXPECT_EQ(all.times, one.times) << c.name;
  EXPECT_EQ(all.polls, one.polls) << c.name;
  EXPECT_TRUE(all.page == one.page) << c.name;
  if (c.keyAt > 0 && (!c.quiet || c.wakeAt > 0)) {
    EXPECT_TRUE(one.keyCame) << c.name << ": the case should meet its key";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrokesPolling,
    ::testing::Values(StrokeRunCase{"quiet_long_step", ticksFromMicroseconds(250'000), true, 0, 0},
                      StrokeRunCase{"quiet_short_step", ticksFromMicroseconds(3'000), true, 0, 0},
                      StrokeRunCase{"quiet_every_call", 0, true, 0, 0},
                      StrokeRunCase{"asked_key_mid_code", ticksFromMicroseconds(250'000), false, 17, 0},
                      StrokeRunCase{"woken_mid_code", ticksFromMicroseconds(4'000), true, 5, 3},
                      StrokeRunCase{"woken_no_key", ticksFromMicroseconds(4'000), true, 0, 2}),
    [](const ::testing::TestParamInfo<StrokeRunCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace regiscan
