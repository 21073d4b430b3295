#include "platform/common/queued_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/common/device_sound.h"
#include "services/sound.h"
#include "services/tones.h"
#include "tests/support/beeper_fixture.h"

namespace regiscan {
namespace {

using testing::kRegisterBeep;
using testing::kSecondSound;

// An audio device that plays its queue when told to, silence when the queue has run dry.
class FakeDevice : public AudioDevice {
 public:
  std::size_t queuedSamples() override { return queue_.size(); }
  void queue(const std::int16_t* samples, std::size_t count) override {
    queue_.insert(queue_.end(), samples, samples + count);
  }
  void clear() override { queue_.clear(); }
  void play(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (queue_.empty()) {
        lastStarved = played.size();
        played.push_back(0);
        ++starved;
      } else {
        played.push_back(queue_.front());
        queue_.pop_front();
      }
    }
  }
  void playAll() { play(queue_.size()); }
  std::vector<std::int16_t> played;
  std::size_t starved = 0;
  std::size_t lastStarved = 0;  // the last sample played while the queue was dry

 private:
  std::deque<std::int16_t> queue_;
};

// The sounding stretches of a sample stream (from a non-zero sample to the last before silence).
std::vector<std::vector<std::int16_t>> soundingRuns(const std::vector<std::int16_t>& s) {
  std::vector<std::vector<std::int16_t>> runs;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    // Zero samples inside a square wave are a ramp's ends, never more than a few in a row.
    while (j < s.size() &&
           !(s[j] == 0 && (j + 8 >= s.size() || std::all_of(s.begin() + j, s.begin() + j + 8,
                                                            [](std::int16_t v) { return v == 0; }))))
      ++j;
    runs.emplace_back(s.begin() + i, s.begin() + j);
    i = j;
  }
  return runs;
}

constexpr MachineTicks kStep = ticksFromMicroseconds(5000);  // the host looks every 5 ms
constexpr std::int64_t kDelaySamples = 1200;                 // 25 ms behind machine time

// Drives the beeper's tones through the live feed at `speed` as a host does, with the device
// playing at the machine's pace, while the beeper's renderer renders them offline as the headless
// platform does.
struct LiveRun : testing::Beeper {
  explicit LiveRun(double speed = 1.0) : live(device, speed) { listen(live); }
  FakeDevice device;
  QueuedSound live;
  MachineTicks now = 0;
  void advanceTo(MachineTicks t) {
    while (now < t) {
      now = std::min(t, now + kStep);
      live.feed(now + kToneClockCount, kDelaySamples);
      device.play(
          static_cast<std::size_t>(sampleAtTick(now) - static_cast<std::int64_t>(device.played.size())));
    }
  }
  // Asks for `tone` now and plays on until the request returns.
  void beep(testing::ToneRequest tone) { advanceTo(play(tone, now)); }
};

TEST(QueuedSound, PlaysTheSameTonesAsTheOfflineRendererWithoutAGap) {
  LiveRun run;
  run.advanceTo(ticksFromMicroseconds(50'000));
  for (int pass = 0; pass < 3; ++pass) {
    for (testing::ToneRequest tone : kRegisterBeep) run.beep(tone);
    run.advanceTo(run.now + ticksFromMicroseconds(pass == 1 ? 400'000 : 60'000));
  }
  run.beep(kSecondSound);
  run.advanceTo(run.tones.silentFrom(run.now) + ticksFromMicroseconds(100'000));
  run.live.finish();
  run.device.playAll();

  std::vector<std::int16_t> reference;
  run.renderer.renderUntil(run.renderer.soundEnd(), reference);
  auto want = soundingRuns(reference);
  auto got = soundingRuns(run.device.played);
  // The first two passes' beeps follow each other at once; after a pause the third, with the
  // "/f" beep right behind it.
  ASSERT_EQ(want.size(), 2u);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "run " << i;
}

TEST(QueuedSound, StaysAsDeepAsAskedByAddingAndDroppingSilenceOnly) {
  LiveRun run;
  // Asked for more than is queued while silent: silence is added up to the depth asked for.
  run.live.feed(ticksFromMicroseconds(5000), 4800);
  EXPECT_EQ(run.device.queuedSamples(), 4800u);
  // Asked for less while silent: silence is dropped while the device plays on.
  for (int step = 2; step <= 30; ++step) {
    run.live.feed(ticksFromMicroseconds(5000 * step), 240);
    run.device.play(240);
  }
  EXPECT_LE(run.device.queuedSamples(), 240u + kSampleRate / 100);
}

// A tone that starts out of silence starts at the depth asked for: the silence before it is dropped
// or stretched (a device opened at the first tone is given the whole silence before it at once),
// and from its first sample on the sound is queued as it is, whatever is asked while it sounds.
TEST(QueuedSound, ATonesLeadInIsFittedToTheDepthAndTheToneKeptWhole) {
  const MachineTicks start = ticksFromMicroseconds(150'000);
  const MachineTicks fedUntil = start + ticksFromMicroseconds(100'000);
  const auto rendered = static_cast<std::size_t>(sampleAtTick(fedUntil));
  struct Case {
    const char* what;
    std::int64_t asked;
  };
  for (const Case& c : {Case{"shallower", 0}, Case{"deeper", 2 * kSampleRate / 5}}) {
    SCOPED_TRACE(c.what);
    LiveRun run;
    run.play(kSecondSound, start);
    run.live.feed(fedUntil, c.asked);
    run.device.playAll();
    const std::vector<std::int16_t>& played = run.device.played;
    auto first = static_cast<std::size_t>(
        std::find_if(played.begin(), played.end(), [](std::int16_t v) { return v != 0; }) - played.begin());
    ASSERT_LT(first, played.size());
    std::vector<std::int16_t> reference;
    run.renderer.renderUntil(fedUntil, reference);
    auto toneAt = static_cast<std::size_t>(
        std::find_if(reference.begin(), reference.end(), [](std::int16_t v) { return v != 0; }) -
        reference.begin());
    // Shallower: the tone comes first; deeper: as much silence before it as makes the depth.
    EXPECT_EQ(first, c.asked == 0 ? 0 : static_cast<std::size_t>(c.asked) - rendered + toneAt);
    EXPECT_TRUE(std::equal(played.begin() + static_cast<std::ptrdiff_t>(first), played.end(),
                           reference.begin() + static_cast<std::ptrdiff_t>(toneAt), reference.end()));
    // Mid-tone nothing is added or dropped, however deep or shallow the queue is asked to be.
    for (std::int64_t asked : {std::int64_t{0}, std::int64_t{kSampleRate}}) {
      std::int64_t before = run.live.samplesQueued();
      MachineTicks from = run.live.renderedUntil();
      run.live.feed(from + ticksFromMicroseconds(20'000), asked);
      EXPECT_EQ(run.live.samplesQueued() - before,
                sampleAtTick(from + ticksFromMicroseconds(20'000)) - sampleAtTick(from));
    }
  }
}

// The end of the program cuts the sounding tone: what was queued past the cut is taken back, and
// the sound dies away over the same 2 ms ramp as the offline renderer's.
TEST(QueuedSound, ACutTakesBackWhatWasQueuedPastIt) {
  LiveRun run;
  FakeDevice& device = run.device;
  run.play(kSecondSound, 0);  // sounds from one tone-clock period on, for 164.8 ms
  // Asked as deep as it renders: the silence before the tone stays as it is.
  run.live.feed(ticksFromMicroseconds(120'000), sampleAtTick(ticksFromMicroseconds(120'000)));
  device.play(static_cast<std::size_t>(sampleAtTick(ticksFromMicroseconds(40'000))));
  MachineTicks cut = ticksFromMicroseconds(60'000);
  run.tones.cutOff(cut);
  run.live.finish();
  device.playAll();

  std::vector<std::int16_t> reference;
  run.renderer.renderUntil(std::max<MachineTicks>(run.renderer.soundEnd(), ticksFromMicroseconds(120'000)),
                           reference);
  std::size_t cutSample = static_cast<std::size_t>(sampleAtTick(cut));
  ASSERT_GE(device.played.size(), reference.size() - kSampleRate / 100);
  for (std::size_t i = 0; i < std::min(reference.size(), device.played.size()); ++i) {
    if (i < cutSample) {
      ASSERT_EQ(device.played[i], reference[i]) << "sample " << i;
    } else {
      ASSERT_LE(std::abs(device.played[i] - reference[i]), 1) << "sample " << i;
    }
  }
  for (std::size_t i = reference.size(); i < device.played.size(); ++i) ASSERT_EQ(device.played[i], 0);
  EXPECT_NE(reference[cutSample + 10], 0);  // the ramp is there, not a hard stop
  EXPECT_EQ(reference[cutSample + kSampleRate / 500 + 1], 0);
}

// Half-period lengths of a square wave: the distance between sign changes.
double meanHalfPeriod(const std::vector<std::int16_t>& run) {
  std::vector<std::size_t> changes;
  for (std::size_t i = 1; i < run.size(); ++i) {
    if ((run[i] > 0) != (run[i - 1] > 0) && run[i] != 0 && run[i - 1] != 0) changes.push_back(i);
  }
  return static_cast<double>(changes.back() - changes.front()) / static_cast<double>(changes.size() - 1);
}

// Played faster than the machine's own pace, the sound is a tape played faster: a 660 Hz tone of
// 164.8 ms is heard as 1320 Hz for 82.4 ms at speed 2 (and 1 ms of its ramp).
TEST(QueuedSound, AtTwiceTheSpeedPitchDoublesAndLengthHalves) {
  LiveRun run(2.0);
  run.play(kSecondSound, 0);
  run.live.feed(ticksFromMicroseconds(300'000), 0);
  run.live.finish();
  run.device.playAll();
  auto runs = soundingRuns(run.device.played);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(static_cast<double>(runs[0].size()) / kSampleRate, 0.0824 + 0.001, 0.0005);
  EXPECT_NEAR(kSampleRate / (2.0 * meanHalfPeriod(runs[0])), 1320.0, 5.0);
}

// The feed as a host drives it, with a wall clock that moves only when told: every 4 ms of wall
// time the machine is where the pacer says and the device plays 4 ms of samples.
struct FeedRun : testing::Beeper {
  explicit FeedRun(double speed)
      : owned(std::make_unique<FakeDevice>()),
        device(*owned),
        feed(std::move(owned), speed),
        pacer(speed, 0, kStart) {
    listen(feed);
  }
  // Runs until machine time `end`; `atMachine` is called with the machine time before each step.
  template <typename F>
  void runUntil(MachineTicks end, F atMachine) {
    for (; pacer.machineAt(wall) < end; wall += kStep) {
      MachineTicks now = pacer.machineAt(wall);
      atMachine(now);
      feed.keepUp(now, pacer, wall);
      deepest = std::max(deepest, device.queuedSamples());
      device.play(playedPerStep);
    }
  }
  static constexpr auto kStep = std::chrono::milliseconds(4);
  static constexpr Pacer::Wall kStart = Pacer::Wall{} + std::chrono::seconds(100);
  std::unique_ptr<FakeDevice> owned;
  FakeDevice& device;
  DeviceSound feed;
  Pacer pacer;
  Pacer::Wall wall = kStart;
  std::size_t deepest = 0;                             // the most samples the device held
  std::size_t playedPerStep = kSampleRate * 4 / 1000;  // the device's pace: the wall clock's
};

struct FeedCase {
  double speed;
  bool audible;  // whether the register beep (792 Hz, then 660 Hz) is heard at this speed
};

class SoundFeedAtSpeed : public ::testing::TestWithParam<FeedCase> {};

TEST_P(SoundFeedAtSpeed, PlaysTheBeepAtTheSpeedWithAShortQueue) {
  const FeedCase& c = GetParam();
  FeedRun run(c.speed);
  MachineTicks beepAt = ticksFromMicroseconds(50'000);
  bool beeped = false;
  run.runUntil(beepAt + ticksFromMicroseconds(400'000), [&](MachineTicks now) {
    if (beeped || now < beepAt) return;
    run.registerBeep(now);
    beeped = true;
  });
  run.feed.finish();
  run.device.playAll();

  // Never more queued than the latency and the most the sound is rendered ahead, with a step's
  // and the silence tolerance's worth besides.
  EXPECT_LE(run.deepest, static_cast<std::size_t>(kSampleRate * (0.025 + 0.5 + 0.004 + 0.01)));
  auto runs = soundingRuns(run.device.played);
  if (!c.audible) {
    EXPECT_TRUE(runs.empty()) << "a beep above hearing is not played";
    return;
  }
  // Two tones of 109.9 ms machine time each, joined, with the 2 ms ramp at their end.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(static_cast<double>(runs[0].size()) / kSampleRate, (0.2198 + 0.002) / c.speed,
              0.002 / c.speed + 0.001);
  std::vector<std::int16_t> first(runs[0].begin(), runs[0].begin() + runs[0].size() / 2);
  EXPECT_NEAR(kSampleRate / (2.0 * meanHalfPeriod(first)), 792.0 * c.speed, 792.0 * c.speed * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SoundFeedAtSpeed,
                         ::testing::Values(FeedCase{0.01, true}, FeedCase{0.5, true}, FeedCase{1.0, true},
                                           FeedCase{2.0, true}, FeedCase{20.0, true}, FeedCase{40.0, false},
                                           FeedCase{1000.0, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// At the slowest speed a single tone lasts minutes of wall time; the queue still holds well under
// a second of it.
TEST(DeviceSound, KeepsTheQueueShortAtTheSlowestSpeed) {
  FeedRun run(0.001);
  run.play(kSecondSound, 0);
  run.runUntil(run.pacer.machineAt(FeedRun::kStart + std::chrono::seconds(20)), [](MachineTicks) {});
  EXPECT_LE(run.deepest, static_cast<std::size_t>(kSampleRate * 0.55));
  // It did sound, without running dry once it had started.
  const std::vector<std::int16_t>& played = run.device.played;
  auto firstSound = std::find_if(played.begin(), played.end(), [](std::int16_t v) { return v != 0; });
  ASSERT_NE(firstSound, played.end());
  EXPECT_LT(run.device.lastStarved, static_cast<std::size_t>(firstSound - played.begin()));
}

// The register's beeps follow each other without a silence to stretch or shorten, on a device
// that plays 2 % slower or faster than the wall clock: the machine is held to the device's pace, so
// the sound is heard as long after its machine time at the end as at the start, and the device
// never runs dry.
TEST(DeviceSound, HoldsTheMachineToTheDevicesPaceWhereTheSoundGoesOn) {
  for (std::size_t perStep : {std::size_t{188}, std::size_t{196}}) {  // 4 ms are 192 samples
    SCOPED_TRACE(perStep);
    FeedRun run(1.0);
    run.playedPerStep = perStep;
    MachineTicks asked = ticksFromMicroseconds(20'000);
    const MachineTicks end = ticksFromMicroseconds(20'000'000);
    std::size_t depthAtOneSecond = 0;
    run.runUntil(end, [&](MachineTicks now) {
      while (asked <= now + kToneClockCount) asked = run.registerBeep(std::max(now, asked));
      if (depthAtOneSecond == 0 && now >= ticksFromMicroseconds(1'000'000))
        depthAtOneSecond = run.device.queuedSamples();
    });
    const std::vector<std::int16_t>& played = run.device.played;
    auto firstSound = std::find_if(played.begin(), played.end(), [](std::int16_t v) { return v != 0; });
    ASSERT_NE(firstSound, played.end());
    EXPECT_LT(run.device.lastStarved, static_cast<std::size_t>(firstSound - played.begin()));
    // Without the pacer moved, 20 s later the queue would be 0.4 s deeper or have run dry.
    auto drift =
        static_cast<std::int64_t>(run.device.queuedSamples()) - static_cast<std::int64_t>(depthAtOneSecond);
    EXPECT_LE(std::abs(drift), kSampleRate / 100);
    double machineSeconds = static_cast<double>(end) / kInputClockHz;
    double wallSeconds = std::chrono::duration<double>(run.wall - FeedRun::kStart).count();
    EXPECT_NEAR(machineSeconds / wallSeconds, static_cast<double>(perStep) / 192.0, 0.002);
  }
}

// A device that has stalled keeps no pace: the machine keeps the wall clock's.
TEST(DeviceSound, KeepsTheWallClocksPaceWhenTheDeviceStalls) {
  FeedRun run(1.0);
  run.playedPerStep = 0;
  MachineTicks asked = ticksFromMicroseconds(20'000);
  const MachineTicks end = ticksFromMicroseconds(5'000'000);
  run.runUntil(end, [&](MachineTicks now) {
    while (asked <= now + kToneClockCount) asked = run.registerBeep(std::max(now, asked));
  });
  EXPECT_GE(run.device.queuedSamples(), QueuedSound::kMostQueued - kSampleRate / 10);
  double wallSeconds = std::chrono::duration<double>(run.wall - FeedRun::kStart).count();
  EXPECT_NEAR(wallSeconds, 5.0, 0.05);
}

// A device that takes nothing is not fed beyond the bound, however long the tones go on.
TEST(QueuedSound, NeverQueuesMoreThanTheBound) {
  LiveRun run;
  MachineTicks last = 0;
  for (int i = 0; i < 20; ++i) last = run.play(kSecondSound, last);
  for (MachineTicks t = 0; t < last; t += ticksFromMicroseconds(5'000)) run.live.feed(t, 0);
  EXPECT_LE(run.device.queuedSamples(), QueuedSound::kMostQueued);
  EXPECT_GE(run.device.queuedSamples(), QueuedSound::kMostQueued - kSampleRate / 10);
}

// Stopped mid-tone, what the device holds dies away over 2 ms instead of breaking off, and
// nothing more comes, not even from a cut or the end's finish.
TEST(QueuedSound, AFadeOutDiesAwayOverTwoMillisecondsAndEndsTheSound) {
  LiveRun run;
  FakeDevice& device = run.device;
  run.play(kSecondSound, 0);
  run.live.feed(ticksFromMicroseconds(120'000), 0);
  device.play(static_cast<std::size_t>(sampleAtTick(ticksFromMicroseconds(60'000))));
  std::int16_t before = device.played.back();
  ASSERT_NE(before, 0);
  run.live.fadeOut();
  run.tones.cutOff(ticksFromMicroseconds(70'000));
  run.live.feed(ticksFromMicroseconds(200'000), 0);
  run.live.finish();
  std::size_t stoppedAt = device.played.size();
  device.playAll();
  std::vector<std::int16_t> tail(device.played.begin() + static_cast<std::ptrdiff_t>(stoppedAt),
                                 device.played.end());
  ASSERT_EQ(tail.size(), static_cast<std::size_t>(kSampleRate / 500));
  EXPECT_GT(std::abs(tail.front()), std::abs(before) * 9 / 10);
  for (std::size_t i = 1; i < tail.size(); ++i) EXPECT_LE(std::abs(tail[i]), std::abs(tail[i - 1]) + 1);
  EXPECT_LE(std::abs(tail.back()), std::abs(before) / 50 + 1);
}

}  // namespace
}  // namespace regiscan
