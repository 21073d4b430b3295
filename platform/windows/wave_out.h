#pragma once
// The default waveOut device as the sound feed's queue: 48 kHz mono 16-bit samples handed to the
// device in small blocks as soon as one is free. What is queued counts what the device has not
// played yet: by its own position, but never more than the wall clock says it can have played
// since it started (a mixer may take samples far ahead of playing them, and then report them as
// played, and it plays silence when it finds none), so the feed keeps it as deep as it asks.

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/common/device_sound.h"

namespace regiscan::windows {

class WaveOut final : public AudioDevice {
 public:
  // The device's blocks in flight at once, each DeviceSound::kBlockSamples long: more than the feed
  // ever keeps queued, so that the device is never short of what the feed has given it.
  static constexpr std::size_t kBlocks = 16;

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

  std::size_t queuedSamples() override;
  void queue(const std::int16_t* samples, std::size_t count) override;
  // Drops what waits and what the device holds: it stops and starts again from nothing.
  void clear() override;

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
  // The samples the wall clock says the device has played by now.
  std::int64_t playedByNow() const;

  std::int64_t written_ = 0;  // samples handed to the device since it was opened or cleared
  // The device played written_ samples at wall time since_, when it last ran dry or began.
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
  std::int64_t playedSince_ = 0;
};

}  // namespace regiscan::windows
