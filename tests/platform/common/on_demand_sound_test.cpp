// The sound of a live face: the device opened at the first tone of a paced show and never for a
// silent or unthrottled one, asked for at most once, the tones reaching it from the first on, and
// the end played out within its limit or cut short by an ending signal.

#include "platform/common/on_demand_sound.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/signal_flags.h"
#include "services/tones.h"

namespace regiscan {
namespace {

using namespace std::chrono_literals;
using Clock = OnDemandSound::Clock;

// A device that keeps what it is given and never plays it; it says it holds `holding` samples
// when that is set.
class KeepingDevice : public AudioDevice {
 public:
  KeepingDevice(std::vector<std::int16_t>& kept, std::size_t holding,
                std::optional<Clock::time_point>& takenAt)
      : kept_(kept), holding_(holding), takenAt_(takenAt) {}
  std::size_t queuedSamples() override { return holding_ ? holding_ : kept_.size(); }
  std::optional<Clock::time_point> lastTaken() override { return takenAt_; }
  void queue(const std::int16_t* samples, std::size_t count) override {
    kept_.insert(kept_.end(), samples, samples + count);
  }
  void clear() override { kept_.clear(); }

 private:
  std::vector<std::int16_t>& kept_;
  std::size_t holding_;
  std::optional<Clock::time_point>& takenAt_;
};

// The device as a test sees it: how often it was asked for, and what it was given.
struct DeviceSide {
  bool there = true;
  std::size_t holding = 0;
  // When the device last took a block; nullopt: it cannot tell.
  std::optional<Clock::time_point> takenAt;
  int opened = 0;
  double speedAsked = 0.0;
  std::vector<std::int16_t> kept;
  std::vector<std::string> told;  // what the face was told when there was no device

  OnDemandSound::Opener opener() {
    return [this](double speed, std::string& error) -> std::unique_ptr<DeviceSound> {
      ++opened;
      speedAsked = speed;
      if (!there) {
        error = "no such device";
        return nullptr;
      }
      return std::make_unique<DeviceSound>(std::make_unique<KeepingDevice>(kept, holding, takenAt), speed);
    };
  }
  OnDemandSound::NoDevice noDevice() {
    return [this](const std::string& why) { told.push_back(why); };
  }
};

struct OpeningCase {
  const char* name;
  double speed;
  int beeps;
  bool deviceThere;
  int opened;    // times the device is asked for
  bool playing;  // the tones are heard on it
  int toldNoDevice;
};

class OnDemandSoundOpening : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(OnDemandSoundOpening, OpensAtTheFirstToneOfAPacedShowOnly) {
  const OpeningCase& c = GetParam();
  DeviceSide device;
  device.there = c.deviceThere;
  Pacer pacer(c.speed, 0, Clock::now());
  OnDemandSound sound(pacer, device.noDevice(), device.opener());
  ToneService tones;
  tones.addSink(&sound);
  MachineTicks now = 0;
  for (int i = 0; i < c.beeps; ++i) now = tones.playTone(i % 2 ? 660 : 792, 2, now);

  EXPECT_EQ(device.opened, c.opened);
  EXPECT_EQ(sound.playing(), c.playing);
  ASSERT_EQ(device.told.size(), static_cast<std::size_t>(c.toldNoDevice));
  if (c.toldNoDevice > 0) {
    EXPECT_EQ(device.told.front(), "no such device");
  }
  if (c.opened > 0) {
    EXPECT_EQ(device.speedAsked, c.speed);
  }
  sound.finish();
  // Every tone from the first one on reaches the device.
  bool heard = std::any_of(device.kept.begin(), device.kept.end(), [](std::int16_t s) { return s != 0; });
  EXPECT_EQ(heard, c.playing);
}

INSTANTIATE_TEST_SUITE_P(Shows, OnDemandSoundOpening,
                         ::testing::Values(OpeningCase{"SilentShow", 1.0, 0, true, 0, false, 0},
                                           OpeningCase{"BeepedShow", 1.0, 3, true, 1, true, 0},
                                           OpeningCase{"FasterShow", 2.5, 3, true, 1, true, 0},
                                           OpeningCase{"Unthrottled", 0.0, 3, true, 0, false, 0},
                                           OpeningCase{"NoDevice", 1.0, 3, false, 1, false, 1}),
                         [](const ::testing::TestParamInfo<OpeningCase>& info) {
                           return std::string(info.param.name);
                         });

// A drain driven to its end: what its waits were given, and how long it took.
struct Drained {
  std::vector<Clock::time_point> untils;
  std::vector<Clock::time_point> calledAt;
  Clock::duration took{};
};

Drained drainOf(OnDemandSound& sound, int signalAtWait = 0) {
  Drained d;
  Clock::time_point start = Clock::now();
  sound.drain([&](Clock::time_point until) {
    d.calledAt.push_back(Clock::now());
    d.untils.push_back(until);
    if (static_cast<int>(d.untils.size()) == signalAtWait) ::kill(::getpid(), SIGTERM);
    std::this_thread::sleep_until(until);
  });
  d.took = Clock::now() - start;
  return d;
}

struct DrainCase {
  const char* name;
  std::size_t holding;  // samples the device says it still plays
  Clock::duration atLeast;
  Clock::duration lessThan;
};

class OnDemandSoundDrain : public ::testing::TestWithParam<DrainCase> {};

TEST_P(OnDemandSoundDrain, PlaysOutWhatTheDeviceHoldsWithinTheLimit) {
  const DrainCase& c = GetParam();
  DeviceSide device;
  device.holding = c.holding;
  Pacer pacer(1.0, 0, Clock::now());
  OnDemandSound sound(pacer, device.noDevice(), device.opener());
  ToneService tones;
  tones.addSink(&sound);
  tones.playTone(660, 2, 0);
  ASSERT_TRUE(sound.playing());

  Drained d = drainOf(sound);
  ASSERT_FALSE(d.untils.empty());
  EXPECT_GE(d.took, c.atLeast);
  EXPECT_LT(d.untils.back() - d.calledAt.front(), c.lessThan);
  // No wait lasts longer than a step, so that an ending signal is heard at once.
  for (std::size_t i = 0; i < d.untils.size(); ++i)
    EXPECT_LE(d.untils[i] - d.calledAt[i], OnDemandSound::kDrainStep);
  EXPECT_FALSE(sound.playing());
}

INSTANTIATE_TEST_SUITE_P(
    Devices, OnDemandSoundDrain,
    ::testing::Values(DrainCase{"ShortTail", 4800, 100ms, OnDemandSound::kDrainLimit},
                      DrainCase{"LongTail", 10 * 48'000, OnDemandSound::kDrainLimit, 10s}),
    [](const ::testing::TestParamInfo<DrainCase>& info) { return std::string(info.param.name); });

TEST(OnDemandSound, AnEndingSignalEndsTheDrainAtOnce) {
  signalflags::catchSignal(SIGTERM, false);
  DeviceSide device;
  device.holding = 10 * 48'000;
  Pacer pacer(1.0, 0, Clock::now());
  OnDemandSound sound(pacer, device.noDevice(), device.opener());
  ToneService tones;
  tones.addSink(&sound);
  tones.playTone(660, 2, 0);

  Drained d = drainOf(sound, 2);
  EXPECT_EQ(signalflags::pendingEnding(), SIGTERM);
  EXPECT_EQ(d.untils.size(), 2u);
  EXPECT_FALSE(sound.playing());
  signalflags::take(signalflags::endingSignals());
  signalflags::drain();
  signalflags::release(SIGTERM);
}

// A device that takes nothing for the stall limit while the show goes on is given up, told once;
// one that stops taking while the end plays out is waited for no more.
TEST(OnDemandSound, ADeviceThatStopsTakingIsGivenUp) {
  DeviceSide device;
  device.holding = 10 * 48'000;
  device.takenAt = Clock::now();
  Pacer pacer(1.0, 0, Clock::now());
  OnDemandSound sound(pacer, device.noDevice(), device.opener());
  std::vector<std::string> lost;
  sound.whenLost([&](const std::string& why) { lost.push_back(why); });
  ToneService tones;
  tones.addSink(&sound);
  tones.playTone(660, 2, 0);
  constexpr auto kLook = OnDemandSound::kStallLimit / 4;  // how often the show looks, at the most
  sound.keepUp(0, *device.takenAt + OnDemandSound::kStallLimit / 2);
  EXPECT_TRUE(sound.playing()) << "given up while the device still took its blocks";
  for (auto at = OnDemandSound::kStallLimit / 2 + kLook; at <= OnDemandSound::kStallLimit * 3; at += kLook)
    sound.keepUp(0, *device.takenAt + at);
  EXPECT_FALSE(sound.playing());
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_NE(lost[0].find("took no sound"), std::string::npos) << lost[0];
  EXPECT_TRUE(device.told.empty());

  // The whole process stopped for seconds (SIGSTOP, a debugger), SDL's thread with it: the device
  // is given the whole limit again from when the show looks next, and is given up only where it
  // still takes nothing then.
  OnDemandSound stopped(pacer, device.noDevice(), device.opener());
  tones.addSink(&stopped);
  tones.playTone(660, 2, 0);
  Clock::time_point start = Clock::now();
  device.takenAt = start;
  stopped.keepUp(0, start + kLook);
  stopped.keepUp(0, start + 5s);
  EXPECT_TRUE(stopped.playing()) << "given up for the time the whole process was stopped";
  device.takenAt = start + 5s + kLook;
  stopped.keepUp(0, start + 5s + 2 * kLook);
  EXPECT_TRUE(stopped.playing());
  for (auto at = 5s + 3 * kLook; at <= 5s + 3 * OnDemandSound::kStallLimit; at += kLook)
    stopped.keepUp(0, start + at);
  EXPECT_FALSE(stopped.playing()) << "a device that took nothing after the stop was kept";
  tones.removeSink(&stopped);

  // Ten seconds still to play, but the device has taken nothing for longer than the drain waits.
  OnDemandSound ending(pacer, device.noDevice(), device.opener());
  tones.addSink(&ending);
  tones.playTone(660, 2, 0);
  device.takenAt = Clock::now() - 2 * OnDemandSound::kDrainStallLimit;
  Drained d = drainOf(ending);
  EXPECT_TRUE(d.untils.empty()) << "waited " << d.untils.size() << " steps for a device that took nothing";
  EXPECT_FALSE(ending.playing());
  tones.removeSink(&ending);
  tones.removeSink(&sound);
}

TEST(OnDemandSound, WithoutADeviceTheEndDoesNotWait) {
  DeviceSide device;
  Pacer pacer(1.0, 0, Clock::now());
  OnDemandSound sound(pacer, device.noDevice(), device.opener());
  Drained d = drainOf(sound);
  EXPECT_TRUE(d.untils.empty());
  EXPECT_EQ(device.opened, 0);
}

}  // namespace
}  // namespace regiscan
