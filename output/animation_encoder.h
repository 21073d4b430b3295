#pragma once
// What the animation writer hands a format's encoder: the output file, the box of a frame that
// changed, and the encoder's own interface. The writer picks the encoder by the file's name.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "services/screen.h"

namespace regiscan {

// The most units of delay a frame stores: both formats hold a delay in 16 bits.
inline constexpr long long kMostFrameDelay = 65535;

// The box of a frame that differs from the frame before, both corners included.
struct FrameBox {
  int left, top, right, bottom;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// The animation's file, made whole at commit (see OutputFile) and left out when the recording is
// not finished.
class AnimationOutput {
 public:
  explicit AnimationOutput(std::string path) : file_(std::move(path), OutputFile::Mode::whole) {}

  // For callers that cannot throw (giflib calls back through C): false after a failed write,
  // whose cause error() then gives.
  bool tryWrite(const void* bytes, std::size_t size) noexcept {
    if (file_.tryWrite(bytes, size)) return true;
    failed_ = true;
    return false;
  }
  // Appends all of `bytes`, or throws.
  void write(const void* bytes, std::size_t size) { file_.write(bytes, size); }
  // How many bytes were written so far.
  long position() const { return static_cast<long>(file_.size()); }
  // Overwrites bytes written before.
  void writeAt(long at, const void* bytes, std::size_t size) {
    file_.writeAt(static_cast<std::uint64_t>(at), bytes, size);
  }
  // Whether a tryWrite() failed.
  bool failedWrite() const { return failed_; }
  // Why the last write failed.
  std::string error() const { return file_.error(); }
  // Makes the file final.
  void commit() { file_.commit(); }
  // Drops the file and throws std::runtime_error naming it and `cause`.
  [[noreturn]] void fail(const std::string& cause) {
    file_.discard();
    throw std::runtime_error("cannot write " + file_.name() + ": " + cause);
  }

 private:
  OutputFile file_;
  bool failed_ = false;
};

// One format's way of storing frames of colour indices (values 0 to 15, the machine's colours).
class AnimationEncoder {
 public:
  virtual ~AnimationEncoder() = default;
  // Writes the frame `indices` (the whole screen, kScreenWidth pixels a row, of which only `box`
  // differs from the frame before) to show until `endSeconds` from the start of the animation.
  virtual void frame(const std::vector<std::uint8_t>& indices, const FrameBox& box, double endSeconds) = 0;
  // Writes what follows the last frame, knowing how many were written.
  virtual void end(int frames) = 0;

 protected:
  // The delay, in units of 1/unitsPerSecond, that brings the time written up to `endSeconds`,
  // so that rounding never adds up over many frames.
  long long delayUntil(double endSeconds, double unitsPerSecond) const {
    return std::max(0LL, std::llround(endSeconds * unitsPerSecond) - unitsWritten_);
  }
  // Counts `units` of delay as written.
  void delayWritten(long long units) { unitsWritten_ += units; }

 private:
  long long unitsWritten_ = 0;
};

}  // namespace regiscan
