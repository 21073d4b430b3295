/*
 * Plays 16-bit mono samples through waveOut and estimates how many are still to be heard. Samples
 * wait in waiting_ until pump() copies them into free blocks and writes those to the device;
 * queue(), queuedSamples(), clear() and playing() each run pump(), so finished blocks are taken
 * back without a callback. written_, playedSince_ and since_ are the wall clock's account of
 * playback, which pump() and clear() restart.
 */
#include "platform/windows/wave_out.h"

#include <algorithm>

#include "services/sound.h"

namespace regiscan::windows {

std::unique_ptr<WaveOut> WaveOut::open() {
  // Auto-reset: one wait uses up the signal, and blocks that finish close together may share one,
  // so pump() checks every block's flag.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event) return nullptr;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kSampleRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = kSampleRate * 2;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT) !=
      MMSYSERR_NOERROR) {
    CloseHandle(event);
    return nullptr;
  }
  return std::unique_ptr<WaveOut>(new WaveOut(device, event));
}

WaveOut::WaveOut(HWAVEOUT device, HANDLE event) : device_(device), event_(event) {
  for (Block& block : blocks_) block.samples.resize(DeviceSound::kBlockSamples);
}

WaveOut::~WaveOut() {
  // The reset hands back every queued block; until then none can be unprepared and the device will
  // not close.
  waveOutReset(device_);
  for (Block& block : blocks_) {
    if (block.header.dwFlags & WHDR_PREPARED)
      waveOutUnprepareHeader(device_, &block.header, sizeof block.header);
  }
  waveOutClose(device_);
  CloseHandle(event_);
}

std::size_t WaveOut::queuedSamples() {
  pump();
  MMTIME played{};
  played.wType = TIME_SAMPLES;
  std::int64_t unplayed = 0;
  if (waveOutGetPosition(device_, &played, sizeof played) == MMSYSERR_NOERROR && played.wType == TIME_SAMPLES)
    // The device counts in 32 bits: the difference is taken in them too, across a wrap.
    unplayed = static_cast<std::uint32_t>(static_cast<std::uint32_t>(written_) - played.u.sample);
  if (unplayed > written_) unplayed = written_;  // a device that says it played more than it was given
  // The larger count wins: with 4800 written and all reported played, but only 50 ms on the clock,
  // 2400 still count as queued.
  unplayed = std::max(unplayed, written_ - playedByNow());
  return waiting_.size() + static_cast<std::size_t>(std::max<std::int64_t>(unplayed, 0));
}

void WaveOut::clear() {
  // Emptied before pump(), which then only takes blocks back and writes nothing; the reset also
  // returns the device's position to zero, to match written_.
  waiting_.clear();
  waveOutReset(device_);
  pump();
  written_ = 0;
  playedSince_ = 0;
  since_ = std::chrono::steady_clock::now();
}

std::int64_t WaveOut::playedByNow() const {
  auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
  return playedSince_ + static_cast<std::int64_t>(elapsed * kSampleRate);
}

void WaveOut::queue(const std::int16_t* samples, std::size_t count) {
  waiting_.insert(waiting_.end(), samples, samples + count);
  pump();
}

void WaveOut::pump() {
  for (Block& block : blocks_) {
    if (block.inFlight && (block.header.dwFlags & WHDR_DONE)) {
      waveOutUnprepareHeader(device_, &block.header, sizeof block.header);
      block.inFlight = false;
    }
  }
  for (Block& block : blocks_) {
    if (waiting_.empty()) return;
    if (block.inFlight) continue;
    // A device that has played all it was given has played silence since: it plays on from now.
    if (playedByNow() >= written_) {
      // Otherwise a second's idling after 4800 samples would put playedByNow() at 52800, and the
      // next block would count as played at once.
      since_ = std::chrono::steady_clock::now();
      playedSince_ = written_;
    }
    std::size_t count = std::min<std::size_t>(waiting_.size(), DeviceSound::kBlockSamples);
    std::copy_n(waiting_.begin(), count, block.samples.begin());
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
    block.header = WAVEHDR{};
    block.header.lpData = reinterpret_cast<LPSTR>(block.samples.data());
    block.header.dwBufferLength = static_cast<DWORD>(count * sizeof(std::int16_t));
    if (waveOutPrepareHeader(device_, &block.header, sizeof block.header) != MMSYSERR_NOERROR) return;
    if (waveOutWrite(device_, &block.header, sizeof block.header) != MMSYSERR_NOERROR) {
      waveOutUnprepareHeader(device_, &block.header, sizeof block.header);
      return;
    }
    block.inFlight = true;
    // A short last block adds only its own samples, not the block's full length.
    written_ += static_cast<std::int64_t>(count);
  }
}

}  // namespace regiscan::windows

namespace regiscan::windows {

bool WaveOut::playing() {
  // Takes finished blocks back first, or one already played would still count as in flight.
  pump();
  return !waiting_.empty() ||
         std::any_of(blocks_.begin(), blocks_.end(), [](const Block& block) { return block.inFlight; });
}

}  // namespace regiscan::windows
