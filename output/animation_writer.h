#pragma once
// Looping animated images of the monitor, GIF or APNG, made frame by frame as the show runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace regiscan {

// The file being written and the format's encoder (output/animation_encoder.h).
class AnimationOutput;
class AnimationEncoder;

enum class AnimationFormat { gif, apng };

// The format a recording to `path` takes from its extension, any case: ".gif" is a GIF, ".png"
// and ".apng" an APNG; throws std::invalid_argument naming the path for any other.
AnimationFormat animationFormatFor(const std::string& path);

// Writes monitor images (640 x 400 RGB in the machine's 16 colours) as an animation that loops
// forever. Each frame stores only the box in which it differs from the one before, and decodes
// to exactly the image that was added. Frame delays are whole units of the format (centiseconds
// in a GIF, milliseconds in an APNG) rounded from the running total of time, so the animation
// lasts the sum of the durations to within one unit; a GIF frame shows for at most 655.35 s.
// The file appears whole when finish() is reached (an OutputFile of mode whole), so no reader
// sees a half-made animation; errors throw std::runtime_error naming the file and the cause.
class AnimationWriter {
 public:
  // Opens the output at once, so that a path that cannot be written fails before the show
  // starts; throws std::invalid_argument for an extension that names no format.
  explicit AnimationWriter(std::string path);
  // Leaves nothing behind when finish() was not reached.
  ~AnimationWriter();
  AnimationWriter(const AnimationWriter&) = delete;
  AnimationWriter& operator=(const AnimationWriter&) = delete;

  // Adds a frame shown for `seconds`; throws std::invalid_argument for an image that is not
  // 640 x 400 RGB in the machine's colours or a duration that is negative or not finite.
  void addFrame(const std::vector<std::uint8_t>& rgb, double seconds);
  // Adds a frame whose duration is not known yet: setLastFrameDuration() gives it before the
  // next frame or finish().
  void addFrame(const std::vector<std::uint8_t>& rgb);
  // Sets how long the frame added last is shown; std::logic_error when there is none.
  void setLastFrameDuration(double seconds);
  // Writes the last frame and the end of the file and renames it to the path; std::logic_error
  // when a frame still lacks its duration, std::runtime_error when no frame was added.
  void finish();

  AnimationFormat format() const { return format_; }
  const std::string& path() const { return path_; }
  // Frames written to the file so far (the frame added last is held until its duration is known
  // or finish() writes it).
  int framesWritten() const { return framesWritten_; }

 private:
  void toIndices(const std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& indices) const;
  void writePending();

  std::string path_;
  AnimationFormat format_;
  std::unique_ptr<AnimationOutput> output_;
  std::unique_ptr<AnimationEncoder> encoder_;
  std::vector<std::uint8_t> canvas_;   // colour indices of the frame written last
  std::vector<std::uint8_t> pending_;  // colour indices of the frame added last, not yet written
  std::vector<std::uint8_t> spare_;    // where a new frame is checked before it becomes pending
  bool havePending_ = false;
  std::optional<double> pendingSeconds_;
  double elapsedSeconds_ = 0;  // the total duration of the frames written
  int framesWritten_ = 0;
  bool finished_ = false;
};

}  // namespace regiscan
