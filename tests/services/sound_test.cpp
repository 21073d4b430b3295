#include "services/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/beeper_fixture.h"

namespace regiscan {
namespace {

using testing::kSecondSound;
using Sound = testing::BeeperTest;

struct Segment {
  double startSeconds;
  double lengthSeconds;
  double pitchHz;
};

// Finds the sounding stretches of a square wave by its zero crossings: a stretch ends where the
// samples fall silent or the period changes.
std::vector<Segment> analyse(const std::vector<std::int16_t>& s) {
  std::vector<std::size_t> rises;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] <= 0 && s[i] > 0) rises.push_back(i);
  }
  std::vector<Segment> out;
  std::size_t first = 0;
  for (std::size_t k = 1; k <= rises.size(); ++k) {
    bool split = k == rises.size();
    if (!split && k >= first + 2) {
      double last = static_cast<double>(rises[k] - rises[k - 1]);
      double before = static_cast<double>(rises[k - 1] - rises[k - 2]);
      split = std::abs(last - before) > 3.0;
    }
    if (split) {
      if (k - 1 > first) {
        double periods = static_cast<double>(k - 1 - first);
        double span = static_cast<double>(rises[k - 1] - rises[first]);
        out.push_back({rises[first] / 48000.0, 0.0, kSampleRate * periods / span});
      }
      first = k;
    }
  }
  return out;
}

// The sounding length: from the first non-zero sample to the last, per gap-separated run.
std::vector<std::pair<std::size_t, std::size_t>> runs(const std::vector<std::int16_t>& s) {
  std::vector<std::pair<std::size_t, std::size_t>> r;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == 0) ++i;
    if (i == s.size()) break;
    std::size_t start = i;
    std::size_t lastNonZero = i;
    // A run ends after 5 ms of silence.
    while (i < s.size() && i - lastNonZero < 240) {
      if (s[i] != 0) lastNonZero = i;
      ++i;
    }
    r.push_back({start, lastNonZero + 1});
  }
  return r;
}

TEST_F(Sound, OrdinaryBeepIsTwoTonesBackToBackAtTheirPitches) {
  registerBeep(0);
  std::vector<std::int16_t> samples;
  renderer.renderUntil(kInputClockHz / 2, samples);
  ASSERT_EQ(samples.size(), 24000u);

  auto sounding = runs(samples);
  ASSERT_EQ(sounding.size(), 1u) << "a gap between the tones";
  // 132 periods of the tone clock = 219.78 ms; the start lies at the tone clock's first period.
  double expectedSamples = 132.0 * kToneClockCount * kSampleRate / kInputClockHz;
  double lengthSamples = static_cast<double>(sounding[0].second - sounding[0].first);
  // The 2 ms ramp-out follows the end.
  EXPECT_NEAR(lengthSamples, expectedSamples + 96.0, 2.0);
  EXPECT_NEAR(static_cast<double>(sounding[0].first), 1.0 * kToneClockCount * kSampleRate / kInputClockHz,
              1.0);

  auto segments = analyse(samples);
  ASSERT_GE(segments.size(), 2u);
  EXPECT_NEAR(segments[0].pitchHz, 2457600.0 / 3103, 0.5);
  EXPECT_NEAR(segments[1].pitchHz, 2457600.0 / 3723, 0.5);
  // The change of pitch falls where the first tone ends: 66 periods after the start.
  double change = segments[1].startSeconds;
  double expectedChange = 67.0 * kToneClockCount / kInputClockHz;
  EXPECT_NEAR(change, expectedChange, 1.0 / 660.0 + 1.0 / 48000.0);
}

TEST_F(Sound, StartAndEndRampSoNoSampleJumpsFromSilence) {
  play(kSecondSound, 0);
  std::vector<std::int16_t> samples;
  renderer.renderUntil(kInputClockHz / 4, samples);
  auto sounding = runs(samples);
  ASSERT_EQ(sounding.size(), 1u);
  int peak = 0;
  for (auto v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 4000);
  EXPECT_LT(peak, 16000);  // a moderate level
  EXPECT_LT(std::abs(samples[sounding[0].first]), peak / 10);
  EXPECT_LT(std::abs(samples[sounding[0].second - 1]), peak / 10);
  // 99 periods = 164.8 ms
  EXPECT_NEAR(static_cast<double>(sounding[0].second - sounding[0].first), 0.16484 * 48000 + 96.0, 2.0);
}

TEST_F(Sound, IncrementalRenderingGivesTheSameSamples) {
  auto render = [](std::vector<MachineTicks> steps) {
    testing::Beeper beeper;
    beeper.registerBeep(0);
    std::vector<std::int16_t> out;
    for (auto t : steps) beeper.renderer.renderUntil(t, out);
    return out;
  };
  auto whole = render({kInputClockHz / 3});
  auto pieces = render({100, 5000, 5001, 77777, kInputClockHz / 5, kInputClockHz / 3});
  EXPECT_EQ(whole, pieces);
}

// Skipping where nothing sounds, with zeros standing for what was skipped, gives the samples of a
// whole rendering; where anything would sound (a tone, a ramp) nothing is skipped.
TEST_F(Sound, SkippingSilenceMovesOnOnlyWhereNothingSounds) {
  SoundRenderer skipping;
  listen(skipping);
  registerBeep(ticksFromMicroseconds(300'000));
  MachineTicks end = kInputClockHz;
  std::vector<std::int16_t> reference;
  renderer.renderUntil(end, reference);

  std::vector<std::int16_t> out;
  std::vector<MachineTicks> skipped;
  for (MachineTicks t = 0; t < end;) {
    t = std::min(end, t + ticksFromMicroseconds(7'000));
    std::int64_t before = skipping.samplesRendered();
    if (skipping.skipSilenceUntil(t)) {
      out.resize(out.size() + static_cast<std::size_t>(skipping.samplesRendered() - before), 0);
      skipped.push_back(t);
    } else {
      EXPECT_EQ(skipping.samplesRendered(), before);
      skipping.renderUntil(t, out);
    }
  }
  EXPECT_EQ(out, reference);
  // The silence before the beep and after its ramp was skipped (had anything sounding been
  // skipped, its zeros would differ from the whole rendering).
  MachineTicks soundStart = ticksFromMicroseconds(300'000);
  EXPECT_TRUE(std::any_of(skipped.begin(), skipped.end(), [&](MachineTicks t) { return t < soundStart; }));
  EXPECT_TRUE(std::any_of(skipped.begin(), skipped.end(), [&](MachineTicks t) {
    return t > skipping.soundEnd() + ticksFromMicroseconds(7'000);
  }));
}

}  // namespace
}  // namespace regiscan
