#include "platform/terminal/bell_schedule.h"

#include <gtest/gtest.h>

#include <vector>

#include "services/pace_costs.h"
#include "services/tones.h"

namespace regiscan::terminal {
namespace {

// One tone request as the show makes it: after `workBefore` microseconds of other service calls.
struct Request {
  int frequency;
  float duration;
  std::int64_t workBefore;
};

struct BellCase {
  const char* what;
  std::vector<Request> requests;
  std::vector<int> beepStarts;  // which requests begin a beep
};

// The tones through the tone service, each request costing what it costs the machine, and the
// bells rung by the end.
std::vector<MachineTicks> ring(const BellCase& c, std::vector<MachineTicks>& starts) {
  ToneService tones;
  BellSchedule bells;
  ToneRecorder timeline;
  tones.addSink(&bells);
  tones.addSink(&timeline);
  MachineTicks now = ticksFromMicroseconds(200'000);
  for (const Request& r : c.requests) {
    now += ticksFromMicroseconds(r.workBefore) + kPaceCosts.playTone;
    now = tones.playTone(r.frequency, r.duration, now);
  }
  for (const ToneEvent& t : timeline.tones) starts.push_back(t.start);
  std::vector<MachineTicks> rung;
  for (MachineTicks t = 0; t < now + kInputClockHz; t += ticksFromMicroseconds(4'000)) {
    for (int n = bells.takeDue(t); n > 0; --n) rung.push_back(t);
  }
  return rung;
}

// The register's beeps follow each other without a gap in the tone timeline: the next item's code
// is drawn while the last tone sounds. A beep is told by its tones being asked for in one go.
TEST(BellSchedule, OneBellPerBeepEvenWhereBeepsJoin) {
  const std::vector<BellCase> cases = {
      {"ordinary beeps of three passes",
       {{792, 2, 0}, {660, 2, 0}, {792, 2, 60'000}, {660, 2, 0}, {792, 2, 60'000}, {660, 2, 0}},
       {0, 2, 4}},
      {"the second sound, one tone a beep", {{660, 3, 0}, {660, 3, 60'000}, {660, 3, 60'000}}, {0, 1, 2}},
      {"beeps apart after a pause", {{792, 2, 0}, {660, 2, 0}, {792, 2, 900'000}, {660, 2, 0}}, {0, 2}},
      {"a rest between two tones asked in one go", {{792, 2, 0}, {0, 2, 0}, {660, 2, 0}}, {0, 2}},
      {"a tone asked for after the last has ended", {{792, 2, 0}, {792, 2, 300'000}}, {0, 1}},
  };
  for (const BellCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<MachineTicks> starts;
    std::vector<MachineTicks> rung = ring(c, starts);
    ASSERT_EQ(rung.size(), c.beepStarts.size());
    for (std::size_t i = 0; i < rung.size(); ++i) {
      MachineTicks start = starts[static_cast<std::size_t>(c.beepStarts[i])];
      // Rung at the first look at or after the beep's start.
      EXPECT_GE(rung[i], start);
      EXPECT_LT(rung[i], start + ticksFromMicroseconds(4'000));
    }
  }
}

// The end of the program cuts the tones: a beep that had not started by then does not ring.
TEST(BellSchedule, ACutDropsTheBellsOfBeepsNotStarted) {
  ToneService tones;
  BellSchedule bells;
  tones.addSink(&bells);
  MachineTicks now = tones.playTone(792, 2, 0);
  now = tones.playTone(660, 2, now + kPaceCosts.playTone);
  // The next beep is asked for after other work and queued behind the 660 Hz tone.
  MachineTicks next = tones.playTone(792, 2, now + ticksFromMicroseconds(20'000));
  tones.cutOff(next);
  EXPECT_EQ(bells.takeDue(next + kInputClockHz), 1);
}

}  // namespace
}  // namespace regiscan::terminal
