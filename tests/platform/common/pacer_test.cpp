#include "platform/common/pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace regiscan {
namespace {

using namespace std::chrono_literals;
using Wall = Pacer::Wall;

// A wall clock that moves only when told: the start of a run is at 1000 s.
const Wall kStart = Wall{} + 1000s;

double secondsBetween(Wall a, Wall b) { return std::chrono::duration<double>(b - a).count(); }

struct SpeedCase {
  double speed;
  double machineSeconds;  // how far the machine has run
  double wallSeconds;     // when that is due on the wall clock
};

class PacerAtSpeed : public ::testing::TestWithParam<SpeedCase> {};

// Machine time runs `speed` times the wall clock, over the whole range the command line allows.
TEST_P(PacerAtSpeed, DueTimesFollowTheSpeed) {
  const SpeedCase& c = GetParam();
  Pacer pacer(c.speed, 5000, kStart);
  MachineTicks t = 5000 + static_cast<MachineTicks>(c.machineSeconds * kInputClockHz);
  // Machine time counts whole ticks: the case's time is met to within one tick's wall time.
  double oneTick = 1.0 / (c.speed * kInputClockHz) + 1e-9;
  EXPECT_NEAR(secondsBetween(kStart, pacer.look(t, kStart)), c.wallSeconds, oneTick);
  EXPECT_NEAR(secondsBetween(kStart, pacer.wallOf(t)), c.wallSeconds, oneTick);
  // machineAt is wallOf's inverse to the tick.
  EXPECT_NEAR(static_cast<double>(pacer.machineAt(pacer.wallOf(t))), static_cast<double>(t), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, PacerAtSpeed,
                         ::testing::Values(SpeedCase{1.0, 2.5, 2.5}, SpeedCase{2.0, 3.0, 1.5},
                                           SpeedCase{0.001, 0.002, 2.0}, SpeedCase{1000.0, 500.0, 0.5},
                                           SpeedCase{0.5, 0.0, 0.0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Pacer, LooksEveryFewMillisecondsOfWallTimeAtAnySpeed) {
  for (double speed : {0.001, 0.25, 1.0, 7.0, 1000.0}) {
    SCOPED_TRACE(speed);
    Pacer pacer(speed, 0, kStart);
    EXPECT_TRUE(pacer.lookDue(0));
    pacer.look(0, kStart);
    auto every = static_cast<MachineTicks>(std::chrono::duration<double>(Pacer::kLookEvery).count() * speed *
                                           kInputClockHz);
    every = std::max<MachineTicks>(every, 1);
    EXPECT_FALSE(pacer.lookDue(every - 1));
    EXPECT_TRUE(pacer.lookDue(every));
  }
}

TEST(Pacer, UnthrottledNeverWaits) {
  for (double speed : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    SCOPED_TRACE(speed);
    Pacer pacer(speed, 0, kStart);
    EXPECT_FALSE(pacer.throttled());
    EXPECT_EQ(pacer.speed(), 0.0);
    MachineTicks far = 3600 * kInputClockHz;
    EXPECT_EQ(pacer.look(far, kStart + 1ms), kStart + 1ms);
    EXPECT_FALSE(pacer.lookDue(far + Pacer::kUnthrottledLookEvery - 1));
    EXPECT_TRUE(pacer.lookDue(far + Pacer::kUnthrottledLookEvery));
  }
}

// A machine a little behind catches up (no wait, the old schedule kept); one held up for longer
// than the lag allows goes on from the present at its own pace, instead of racing.
TEST(Pacer, CatchesUpASmallLagAndStartsAfreshAfterALongOne) {
  Pacer pacer(2.0, 0, kStart);
  MachineTicks oneSecond = kInputClockHz;
  // Machine second 1 is due at wall 0.5 s; looked at 0.7 s, it is 200 ms late: still due at 0.5 s.
  Wall late = kStart + 700ms;
  EXPECT_EQ(pacer.look(oneSecond, late), pacer.wallOf(oneSecond));
  EXPECT_NEAR(secondsBetween(kStart, pacer.wallOf(2 * oneSecond)), 1.0, 1e-6);

  // Looked at 3 s (stopped for a while), machine second 2 is 2 s late: due now, and the next
  // machine second half a second from now.
  Wall stalled = kStart + 3s;
  EXPECT_EQ(pacer.look(2 * oneSecond, stalled), stalled);
  EXPECT_NEAR(secondsBetween(stalled, pacer.wallOf(3 * oneSecond)), 0.5, 1e-6);
  // Exactly at the limit the schedule is kept.
  Pacer edge(1.0, 0, kStart);
  Wall atLimit = kStart + Pacer::kMaxLag;
  EXPECT_EQ(edge.look(0, atLimit), kStart);
}

TEST(Pacer, RestartMakesTheGivenMachineTimeDueAtTheGivenWallTime) {
  Pacer pacer(4.0, 0, kStart);
  Wall held = kStart + 10s;
  pacer.restart(ticksFromMicroseconds(1'000'000), held);
  EXPECT_EQ(pacer.wallOf(ticksFromMicroseconds(1'000'000)), held);
  EXPECT_NEAR(secondsBetween(held, pacer.wallOf(ticksFromMicroseconds(3'000'000))), 0.5, 1e-6);
}

// A host as the window and the terminal run one: every service call passes machine time, the host
// looks when a look falls due and waits (here: the fake clock jumps) until the time it is given.
// The machine is never ahead of the wall clock by more than a look's worth, and a run of machine
// time takes its wall time, also across a stop of the process.
TEST(Pacer, HoldsARunOfServiceCallsToTheWallClock) {
  for (double speed : {0.5, 1.0, 3.0}) {
    SCOPED_TRACE(speed);
    Pacer pacer(speed, 0, kStart);
    Wall wall = kStart;
    MachineTicks now = 0;
    constexpr MachineTicks kCall = ticksFromMicroseconds(300);  // one text byte
    // The host's own work between two calls: 20 microseconds of wall time.
    constexpr auto kHostWork = 20us;
    double worstAhead = 0.0;
    // A run ends at a look: its wall time is right to within a look or two.
    const double withinLooks = 2 * std::chrono::duration<double>(Pacer::kLookEvery).count();
    auto runFor = [&](double machineSeconds) {
      MachineTicks end = now + static_cast<MachineTicks>(machineSeconds * kInputClockHz);
      while (now < end) {
        now += kCall;
        wall += kHostWork;
        if (!pacer.lookDue(now)) continue;
        Wall due = pacer.look(now, wall);
        worstAhead = std::max(worstAhead, secondsBetween(wall, due));
        wall = std::max(wall, due);
      }
    };
    runFor(2.0);
    EXPECT_NEAR(secondsBetween(kStart, wall), 2.0 / speed, withinLooks);
    Wall beforeStop = wall;
    wall += 5s;  // stopped, then continued
    runFor(2.0);
    EXPECT_NEAR(secondsBetween(beforeStop, wall), 5.0 + 2.0 / speed, withinLooks);
    EXPECT_LE(worstAhead, std::chrono::duration<double>(Pacer::kLookEvery).count() + 0.001);
  }
}

struct WakeCase {
  const char* name;
  double speed;
  Pacer::Clock::duration ahead;  // how far the machine is ahead of the wall clock (less: behind)
  bool changed;
  bool waits;
};

// The host waits only for something new to show that is due later than a frame from now, or when
// the machine is too far ahead to answer a key in time; a machine on time or behind never waits.
TEST(Pacer, WakesOnlyWhenSomethingIsDueOrTheMachineIsFarAhead) {
  const WakeCase cases[] = {
      {"nothing new, a little ahead", 1.0, 30ms, false, false},
      {"nothing new, at the limit", 1.0, Pacer::kMostAhead, false, false},
      {"nothing new, past the limit", 1.0, Pacer::kMostAhead + 1ms, false, true},
      {"nothing new, far ahead at speed 4", 4.0, 200ms, false, true},
      {"a change, a frame ahead", 1.0, Pacer::kShownEarly, true, false},
      {"a change, more than a frame ahead", 1.0, Pacer::kShownEarly + 1ms, true, true},
      {"a change, far ahead at speed 4", 4.0, 45ms, true, true},
      {"a change, on time", 1.0, 0ms, true, false},
      {"a change, behind", 1.0, -100ms, true, false},
      {"a change, unthrottled", 0.0, 100ms, true, false},
  };
  for (const WakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pacer pacer(c.speed, 0, kStart);
    MachineTicks now = kInputClockHz;  // one machine second
    Wall wall = pacer.wallOf(now) - c.ahead;
    std::optional<Wall> until = pacer.wake(now, wall, c.changed);
    EXPECT_EQ(until.has_value(), c.waits);
    if (until) {
      EXPECT_EQ(*until, pacer.wallOf(now));
    }
  }
}

// A run whose picture changes nine times a machine second: the host wakes for each change and
// otherwise about once per kMostAhead, never lets the machine get further ahead than that (and a
// look), and the run still takes its wall time.
TEST(Pacer, AWakingHostStaysWithinReachOfTheWallClock) {
  Pacer pacer(1.0, 0, kStart);
  Wall wall = kStart;
  MachineTicks now = 0;
  constexpr MachineTicks kCall = ticksFromMicroseconds(300);
  const MachineTicks changeEvery = kInputClockHz / 9;
  MachineTicks nextChange = changeEvery;
  int wakes = 0;
  double worstAhead = 0.0;
  while (now < 10 * kInputClockHz) {
    now += kCall;
    wall += 20us;
    if (!pacer.lookDue(now)) continue;
    bool changed = now >= nextChange;
    if (changed) nextChange += changeEvery;
    worstAhead = std::max(worstAhead, secondsBetween(wall, pacer.wallOf(now)));
    if (std::optional<Wall> until = pacer.wake(now, wall, changed)) {
      ++wakes;
      wall = std::max(wall, *until);
    }
  }
  const double mostAhead = std::chrono::duration<double>(Pacer::kMostAhead).count();
  const double lookEvery = std::chrono::duration<double>(Pacer::kLookEvery).count();
  EXPECT_LE(worstAhead, mostAhead + lookEvery + 0.001);
  EXPECT_NEAR(secondsBetween(kStart, wall), 10.0, mostAhead + lookEvery);
  // A change wakes it (here the machine is far enough ahead for every one), and the stretches
  // between changes take a wake or two each.
  EXPECT_GE(wakes, 90);
  EXPECT_LE(wakes, 90 + static_cast<int>(10.0 / mostAhead) + 10);
  EXPECT_LT(wakes, static_cast<int>(10.0 / lookEvery) / 2);
}

}  // namespace
}  // namespace regiscan

namespace regiscan {
namespace {

struct KeyCase {
  const char* name;
  double speed;
  Pacer::Clock::duration ahead;        // how far the machine is ahead of the wall clock when the key comes
  Pacer::Clock::duration dueAfterKey;  // when the machine's present time is then due, from the key
};

// A key drops the machine's lead: the machine goes on from the moment the key came, so its next
// key poll is as near as if it had never run ahead; a machine on time or behind keeps its pace.
TEST(Pacer, AKeyTakesTheMachineOnFromThePresent) {
  const KeyCase cases[] = {
      {"far ahead", 1.0, 140ms, 0ms}, {"a little ahead at speed 3", 3.0, 5ms, 0ms},
      {"on time", 1.0, 0ms, 0ms},     {"behind", 1.0, -100ms, -100ms},
      {"unthrottled", 0.0, 0ms, 0ms},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pacer pacer(c.speed, 0, kStart, Pacer::kMostAheadKeyWoken);
    MachineTicks now = kInputClockHz;
    Wall key = pacer.wallOf(now) - c.ahead;
    pacer.keyCame(now, key);
    EXPECT_EQ(pacer.wallOf(now), c.speed > 0 ? key + c.dueAfterKey : kStart);
    if (c.speed > 0) {
      // The pace from there on is the same.
      EXPECT_NEAR(secondsBetween(pacer.wallOf(now), pacer.wallOf(now + kInputClockHz)), 1.0 / c.speed, 1e-6);
    }
  }
}

// A host that wakes at once for a key may let the machine run further ahead: with nothing new to
// show it sleeps about once per kMostAheadKeyWoken, far less often than it looks.
TEST(Pacer, AKeyWokenHostSleepsOncePerItsLongerLead) {
  Pacer pacer(1.0, 0, kStart, Pacer::kMostAheadKeyWoken);
  Wall wall = kStart;
  int wakes = 0;
  for (MachineTicks now = 0; now < 10 * kInputClockHz; now += ticksFromMicroseconds(300)) {
    wall += 20us;
    if (!pacer.lookDue(now)) continue;
    if (std::optional<Wall> until = pacer.wake(now, wall, false)) {
      ++wakes;
      wall = std::max(wall, *until);
    }
    EXPECT_LE(pacer.wallOf(now) - wall, Pacer::kMostAheadKeyWoken + Pacer::kLookEvery);
  }
  const double lead = std::chrono::duration<double>(Pacer::kMostAheadKeyWoken).count();
  // The wall clock moves on while the machine runs, so a sleep comes a little less often than
  // once per lead; the lead holds the machine all the same.
  EXPECT_GE(wakes, static_cast<int>(10.0 / lead) / 2);
  EXPECT_LE(wakes, static_cast<int>(10.0 / lead) + 1);
}

}  // namespace
}  // namespace regiscan
