#include "services/tones.h"

#include <gtest/gtest.h>

#include <cmath>

#include "services/numeric.h"
#include "tests/support/beeper_fixture.h"

namespace regiscan {
namespace {

using testing::kRegisterBeep;
using testing::kSecondSound;
using Tones = testing::BeeperTest;

constexpr MachineTicks kPeriod = kToneClockCount;

double milliseconds(MachineTicks t) { return 1000.0 * secondsFromTicks(t); }

struct ToneCase {
  int frequency;
  float duration;
  int periods;
  int divisor;
  double lengthMs;
  double pitchHz;
};

class ToneRecords : public ::testing::TestWithParam<ToneCase>, protected testing::Beeper {};

// The show's three tones: periods n + n/2 with n = duration x 22, divisor input clock / frequency.
TEST_P(ToneRecords, MatchTheTable) {
  const ToneCase& c = GetParam();
  play({c.frequency, c.duration}, 0);
  ASSERT_EQ(recorder.tones.size(), 1u);
  const ToneEvent& t = recorder.tones[0];
  EXPECT_EQ(t.periods, c.periods);
  EXPECT_EQ(t.divisor, c.divisor);
  EXPECT_NEAR(milliseconds(t.end - t.start), c.lengthMs, 0.05);
  EXPECT_NEAR(t.pitchHz(), c.pitchHz, 0.005);
  EXPECT_EQ(t.start, kPeriod);  // heard from the tone clock's first period
}

INSTANTIATE_TEST_SUITE_P(ShowTones, ToneRecords,
                         ::testing::Values(ToneCase{792, 2.0f, 66, 3103, 109.9, 792.01},
                                           ToneCase{660, 2.0f, 66, 3723, 109.9, 660.11},
                                           ToneCase{660, 3.0f, 99, 3723, 164.8, 660.11}));

TEST_F(Tones, OrdinaryBeepSoundsBackToBackAndHoldsTheShowOnlyAsTheRuleSays) {
  // Nothing sounds yet and one tone waits: the second request is not held.
  EXPECT_EQ(play(kRegisterBeep[0], 0), 0);
  EXPECT_EQ(play(kRegisterBeep[1], 10), 10);
  ASSERT_EQ(recorder.tones.size(), 2u);
  EXPECT_EQ(recorder.tones[1].start, recorder.tones[0].end);
  EXPECT_NEAR(milliseconds(recorder.tones[1].end - recorder.tones[1].start), 109.9, 0.05);
  // The next pass's beep comes while the second tone sounds: its first request is held until
  // that tone has one period left, its second is not held.
  MachineTicks nextPass = ticksFromMicroseconds(130'000);
  ASSERT_GT(nextPass, recorder.tones[1].start);
  MachineTicks third = play(kRegisterBeep[0], nextPass);
  EXPECT_EQ(third, recorder.tones[1].start + 65 * kPeriod);
  EXPECT_EQ(play(kRegisterBeep[1], third), third);
  // Requests made back to back while two tones wait are held until one of them starts.
  MachineTicks fifth = play(kRegisterBeep[0], third);
  EXPECT_EQ(fifth, recorder.tones[2].start + 65 * kPeriod);
  for (std::size_t i = 1; i < recorder.tones.size(); ++i)
    EXPECT_EQ(recorder.tones[i].start, recorder.tones[i - 1].end);
}

TEST_F(Tones, ClockStopsWhenTheQueueRunsDryAndStartsAgain) {
  play(kSecondSound, 0);
  MachineTicks end = recorder.tones[0].end;
  EXPECT_TRUE(tones.clockRunning(end - 1));
  EXPECT_FALSE(tones.clockRunning(end));
  play(kSecondSound, end + 1000);
  EXPECT_EQ(recorder.tones[1].start, end + 1000 + kPeriod);
}

TEST_F(Tones, CutOffEndsTheSoundAtOnce) {
  registerBeep(0);
  MachineTicks cut = recorder.tones[0].start + 10 * kPeriod;
  tones.cutOff(cut);
  ASSERT_EQ(recorder.tones.size(), 1u);
  EXPECT_EQ(recorder.tones[0].end, cut);
  EXPECT_FALSE(tones.clockRunning(cut));
}

TEST_F(Tones, ARemovedSinkHearsNothingMoreTheOthersHearEverything) {
  ToneRecorder& kept = recorder;
  ToneRecorder removed;
  listen(removed);
  play(kRegisterBeep[0], 0);
  tones.removeSink(&removed);
  tones.removeSink(&removed);  // a second time: nothing left to take off
  play(kRegisterBeep[1], 0);
  MachineTicks cut = kPeriod + 10 * kPeriod;
  tones.cutOff(cut);
  // The removed sink heard the first tone whole, and neither the second nor the cut.
  ASSERT_EQ(removed.tones.size(), 1u);
  EXPECT_EQ(removed.tones[0].end - removed.tones[0].start, 66 * kPeriod);
  ASSERT_EQ(kept.tones.size(), 1u);
  EXPECT_EQ(kept.tones[0].end, cut);
}

TEST_F(Tones, DurationZeroStopsAndFrequencyZeroIsSilence) {
  tones.playTone(792, 2.0f, 0);
  tones.playTone(792, 0.0f, 5 * kPeriod);
  EXPECT_FALSE(tones.clockRunning(5 * kPeriod));
  tones.playTone(0, 1.0f, 6 * kPeriod);
  EXPECT_EQ(recorder.tones.back().divisor, 0);
  EXPECT_EQ(recorder.tones.back().periods, 33);
  // A duration that rounds to no periods queues nothing.
  std::size_t before = recorder.tones.size();
  tones.playTone(792, 0.01f, 100 * kPeriod);
  EXPECT_EQ(recorder.tones.size(), before);
}

TEST_F(Tones, LongDurationsAreCappedAt65535Periods) {
  tones.playTone(1000, 65535.0f, 0);
  EXPECT_EQ(recorder.tones[0].periods, 65535);
}

TEST_F(Tones, BadRequestsAreIllegalFunctionCalls) {
  struct Bad {
    int frequency;
    float duration;
  };
  for (Bad b :
       {Bad{792, -1.0f}, Bad{792, 65535.6f}, Bad{792, NAN}, Bad{37, 1.0f}, Bad{1, 1.0f}, Bad{-5, 1.0f}}) {
    testing::Beeper fresh;
    try {
      fresh.tones.playTone(b.frequency, b.duration, 0);
      ADD_FAILURE() << b.frequency << " Hz, " << b.duration << " ticks was accepted";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), kIllegalFunctionCall);
    }
  }
  EXPECT_NO_THROW(tones.playTone(38, 1.0f, 0));
}

}  // namespace
}  // namespace regiscan
