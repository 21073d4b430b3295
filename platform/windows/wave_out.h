#pragma once
// The default waveOut device as the sound feed's queue: 48 kHz mono 16-bit samples handed to the
// device a few small blocks at a time; the rest waits in the queue, so that what is queued can
// still be taken back.

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/common/sound_feed.h"

namespace regiscan::windows {

class WaveOut final : public AudioDevice {
 public:
  // The device's blocks in flight at once, each SoundFeed::kBlockSamples long.
  static constexpr std::size_t kBlocks = 3;

  // The default device; nullptr when there is none (no sound card, sound turned off).
  static std::unique_ptr<WaveOut> open();
  ~WaveOut() override;
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  // Signalled whenever the device has played a block: the host waits on it and calls pump().
  HANDLE blockDone() const { return event_; }
  // Hands the device what it has room for.
  void pump();
  // Whether the device has samples still to play.
  bool playing();

  std::size_t queuedSamples() override {
    pump();
    return waiting_.size();
  }
  void queue(const std::int16_t* samples, std::size_t count) override;
  void clear() override { waiting_.clear(); }

 private:
  struct Block {
    WAVEHDR header{};
    std::vector<std::int16_t> samples;
    bool inFlight = false;
  };
  WaveOut(HWAVEOUT device, HANDLE event);

  HWAVEOUT device_;
  HANDLE event_;
  std::array<Block, kBlocks> blocks_;
  std::deque<std::int16_t> waiting_;
};

}  // namespace regiscan::windows
