#pragma once
// The beeper through an audio device of its own, without a window: the machine's tones rendered
// on the machine clock and queued a little ahead of it.

#include <memory>

#include "services/sound.h"

namespace regiscan {

class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;
  // Where the machine's tones go (add it to the tone service).
  virtual ToneSink& sink() = 0;
  // Keeps the device's queue filled up to a little past machine time `now`, which is now on the wall clock.
  virtual void keepUp(MachineTicks now) = 0;
};

// Opens the default audio output; nullptr when this build has no audio or no device can be opened.
std::unique_ptr<AudioPlayer> openAudioPlayer();

}  // namespace regiscan
