/*
 * Turns RGB images into palette indices and passes them, one frame late, to a GIF or APNG encoder
 * chosen by the file's extension. A new image is checked in spare_, then the frame held in
 * pending_ is written, and the new one takes its place. The delay lets a caller give a frame its
 * duration after adding it. Writing compares pending_ with canvas_, the frame written last, to
 * find the box to store. finish() writes the held frame, ends the encoding and only then commits
 * the output.
 */
#include "output/animation_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "output/animation_encoder.h"
#include "output/apng_writer.h"
#include "output/gif_writer.h"
#include "services/screen.h"

namespace regiscan {

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

constexpr FrameBox kWholeScreen{0, 0, kWidth - 1, kHeight - 1};

// Gives the smallest box around all differing pixels. If only (10, 5) and (3, 7) differ, row 5
// sets left and right to 10, row 7 lowers left to 3, and the box is 3, 5, 10, 7: 8 pixels wide and
// 3 high.
FrameBox changedBox(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
  FrameBox box{kWidth, kHeight, -1, -1};
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* a = before.data() + static_cast<std::size_t>(y) * kWidth;
    const std::uint8_t* b = after.data() + static_cast<std::size_t>(y) * kWidth;
    if (std::memcmp(a, b, kWidth) == 0) continue;
    box.top = std::min(box.top, y);
    box.bottom = y;
    // Neither scan checks for the row's end: memcmp has just found a difference, which stops both.
    int x = 0;
    while (a[x] == b[x]) ++x;
    box.left = std::min(box.left, x);
    x = kWidth - 1;
    while (a[x] == b[x]) --x;
    box.right = std::max(box.right, x);
  }
  // Both formats need at least one pixel in a frame: an unchanged frame repeats one pixel.
  if (box.right < 0) return FrameBox{0, 0, 0, 0};
  return box;
}

void requireDuration(double seconds) {
  // NaN compares false with 0, so the sign test alone would let it through.
  if (!std::isfinite(seconds) || seconds < 0) {
    throw std::invalid_argument("frame duration " + std::to_string(seconds) +
                                " s is not a finite number of seconds from 0 up");
  }
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

AnimationFormat animationFormatFor(const std::string& path) {
  // Without a slash, find_last_of gives npos, and adding 1 wraps to 0: the whole path is the name.
  std::string name = lowerCase(path.substr(path.find_last_of('/') + 1));
  auto endsWith = [&](const std::string& end) {
    // The strict comparison refuses a name that is nothing but the extension, such as ".gif".
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  if (endsWith(".gif")) return AnimationFormat::gif;
  if (endsWith(".png") || endsWith(".apng")) return AnimationFormat::apng;
  throw std::invalid_argument("cannot record to " + path +
                              ": the name must end in .gif for a GIF or .png or .apng for an animated PNG");
}

// Members are initialised in declaration order, so a refused extension throws before any output is
// opened.
AnimationWriter::AnimationWriter(std::string path)
    : path_(std::move(path)),
      format_(animationFormatFor(path_)),
      output_(std::make_unique<AnimationOutput>(path_)) {
  if (format_ == AnimationFormat::gif) {
    encoder_ = makeGifEncoder(*output_);
  } else {
    encoder_ = makeApngEncoder(*output_);
  }
}

// The encoder, which writes to the output, is a later member and so goes first.
AnimationWriter::~AnimationWriter() = default;

void AnimationWriter::toIndices(const std::vector<std::uint8_t>& rgb,
                                std::vector<std::uint8_t>& indices) const {
  if (rgb.size() != kPixels * 3) {
    throw std::invalid_argument("cannot record a frame of " + std::to_string(rgb.size()) + " bytes to " +
                                path_ + ": a frame is 640 x 400 RGB");
  }
  indices.resize(kPixels);
  // Neighbouring pixels mostly share a colour, so the last match is tried first.
  std::uint32_t lastColour = 0;
  std::uint8_t lastIndex = 0;
  for (std::size_t i = 0; i < kPixels; ++i) {
    const std::uint8_t* p = rgb.data() + i * 3;
    std::uint32_t colour = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    // The first pixel is always looked up, since the initial lastColour of 0 equals packed black
    // and would match without a search.
    if (colour != lastColour || i == 0) {
      auto found = std::find_if(kPalette.begin(), kPalette.end(),
                                [&](const Rgb& c) { return c.r == p[0] && c.g == p[1] && c.b == p[2]; });
      if (found == kPalette.end()) {
        throw std::invalid_argument("cannot record a frame to " + path_ + ": the colour (" +
                                    std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
                                    std::to_string(p[2]) + ") at x " + std::to_string(i % kWidth) + ", y " +
                                    std::to_string(i / kWidth) + " is not one of the machine's 16");
      }
      lastColour = colour;
      lastIndex = static_cast<std::uint8_t>(found - kPalette.begin());
    }
    indices[i] = lastIndex;
  }
}

void AnimationWriter::addFrame(const std::vector<std::uint8_t>& rgb, double seconds) {
  requireDuration(seconds);
  addFrame(rgb);
  // Set after the call, which clears the duration for the new frame.
  pendingSeconds_ = seconds;
}

void AnimationWriter::addFrame(const std::vector<std::uint8_t>& rgb) {
  if (finished_) throw std::logic_error("cannot add a frame to " + path_ + ": it is finished");
  if (havePending_ && !pendingSeconds_) {
    throw std::logic_error("cannot add a frame to " + path_ + ": the frame before has no duration");
  }
  // Checked into a spare buffer first, so that a refused image leaves the frame before intact.
  toIndices(rgb, spare_);
  if (havePending_) writePending();
  std::swap(pending_, spare_);
  havePending_ = true;
  pendingSeconds_.reset();
}

void AnimationWriter::setLastFrameDuration(double seconds) {
  requireDuration(seconds);
  if (!havePending_) throw std::logic_error("no frame to give a duration to in " + path_);
  pendingSeconds_ = seconds;
}

// Needs a held frame with a duration; callers check both. Passing the running total keeps rounding
// from adding up: GIF frames of 0.033 s end at 3.3, 6.6 and 9.9 centiseconds, giving delays of 3,
// 4 and 3.
void AnimationWriter::writePending() {
  FrameBox box = framesWritten_ == 0 ? kWholeScreen : changedBox(canvas_, pending_);
  elapsedSeconds_ += *pendingSeconds_;
  encoder_->frame(pending_, box, elapsedSeconds_);
  ++framesWritten_;
  std::swap(canvas_, pending_);
  havePending_ = false;
}

void AnimationWriter::finish() {
  if (finished_) throw std::logic_error("cannot finish " + path_ + " twice");
  if (!havePending_ && framesWritten_ == 0) output_->fail("no frames were added");
  if (havePending_ && !pendingSeconds_) {
    throw std::logic_error("cannot finish " + path_ + ": the last frame has no duration");
  }
  if (havePending_) writePending();
  // Set before the steps that can throw, so a failed ending can't be tried again or followed by
  // more frames.
  finished_ = true;
  encoder_->end(framesWritten_);
  encoder_.reset();
  output_->commit();
}

}  // namespace regiscan
