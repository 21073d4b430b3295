#pragma once
// The beeper as the sound tests drive it: a tone service heard from the start by a recorder of its
// timeline and by the offline renderer, and the show's beeps asked for as the show asks for them.

#include <gtest/gtest.h>

#include <array>

#include "services/machine_clock.h"
#include "services/sound.h"
#include "services/tones.h"

namespace regiscan::testing {

// A tone as the show asks for it: a frequency in hertz and a duration in clock ticks.
struct ToneRequest {
  int frequency;
  float duration;
};

// The register's beep: 792 Hz, then 660 Hz, for two ticks each.
inline constexpr std::array<ToneRequest, 2> kRegisterBeep{{{792, 2.0f}, {660, 2.0f}}};
// The second sound (the "/f" switch): 660 Hz for three ticks.
inline constexpr ToneRequest kSecondSound{660, 3.0f};

// A tone service whose recorder and renderer hear every tone from the first.
struct Beeper {
  Beeper() {
    tones.addSink(&recorder);
    tones.addSink(&renderer);
  }
  // The sinks point into the beeper: it stays where it was made.
  Beeper(const Beeper&) = delete;
  Beeper& operator=(const Beeper&) = delete;

  // `sink` hears every tone asked for from now on.
  void listen(ToneSink& sink) { tones.addSink(&sink); }
  // Asks for `tone` at machine time `now`; returns when the request returns.
  MachineTicks play(ToneRequest tone, MachineTicks now) {
    return tones.playTone(tone.frequency, tone.duration, now);
  }
  // Asks for the register beep at `now`, its second tone when the first request returns, as the
  // show does; returns when the second request returns.
  MachineTicks registerBeep(MachineTicks now) { return play(kRegisterBeep[1], play(kRegisterBeep[0], now)); }

  ToneService tones;
  ToneRecorder recorder;
  SoundRenderer renderer;
};

// A test with a beeper of its own.
class BeeperTest : public ::testing::Test, public Beeper {};

}  // namespace regiscan::testing
