#include "platform/common/animation_writer.h"

#include <gif_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/common/output_file.h"
#include "services/screen.h"

namespace regiscan {

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;
constexpr int kColours = static_cast<int>(kPalette.size());
constexpr long long kMaxDelay = 65535;  // both formats store a delay in 16 bits

// The box of a frame that differs from the frame before, both corners included.
struct Box {
  int left, top, right, bottom;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

constexpr Box kWholeScreen{0, 0, kWidth - 1, kHeight - 1};

Box changedBox(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
  Box box{kWidth, kHeight, -1, -1};
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* a = before.data() + static_cast<std::size_t>(y) * kWidth;
    const std::uint8_t* b = after.data() + static_cast<std::size_t>(y) * kWidth;
    if (std::memcmp(a, b, kWidth) == 0) continue;
    box.top = std::min(box.top, y);
    box.bottom = y;
    int x = 0;
    while (a[x] == b[x]) ++x;
    box.left = std::min(box.left, x);
    x = kWidth - 1;
    while (a[x] == b[x]) --x;
    box.right = std::max(box.right, x);
  }
  // Both formats need at least one pixel in a frame: an unchanged frame repeats one pixel.
  if (box.right < 0) return Box{0, 0, 0, 0};
  return box;
}

void requireDuration(double seconds) {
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
  std::string name = lowerCase(path.substr(path.find_last_of('/') + 1));
  auto endsWith = [&](const std::string& end) {
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  if (endsWith(".gif")) return AnimationFormat::gif;
  if (endsWith(".png") || endsWith(".apng")) return AnimationFormat::apng;
  throw std::invalid_argument("cannot record to " + path +
                              ": the name must end in .gif for a GIF or .png or .apng for an animated PNG");
}

// The file, made whole at commit (see OutputFile) and left out when the recording is not finished.
class AnimationWriter::Output {
 public:
  explicit Output(std::string path) : file_(std::move(path), OutputFile::Mode::whole) {}

  // For callers that cannot throw (giflib calls back through C): false after a failed write,
  // whose cause error() then gives.
  bool tryWrite(const void* bytes, std::size_t size) noexcept {
    if (file_.tryWrite(bytes, size)) return true;
    failed_ = true;
    return false;
  }
  void write(const void* bytes, std::size_t size) { file_.write(bytes, size); }
  long position() const { return static_cast<long>(file_.size()); }
  // Overwrites bytes written before.
  void writeAt(long at, const void* bytes, std::size_t size) {
    file_.writeAt(static_cast<std::uint64_t>(at), bytes, size);
  }
  bool failedWrite() const { return failed_; }
  std::string error() const { return file_.error(); }
  void commit() { file_.commit(); }
  [[noreturn]] void fail(const std::string& cause) {
    file_.discard();
    throw std::runtime_error("cannot write " + file_.name() + ": " + cause);
  }

 private:
  OutputFile file_;
  bool failed_ = false;
};

// One format's way of storing frames of colour indices (values 0 to 15, the machine's colours).
class AnimationWriter::Encoder {
 public:
  virtual ~Encoder() = default;
  // Writes the frame `indices` (the whole screen, of which only `box` differs from the frame
  // before) to show until `endSeconds` from the start of the animation.
  virtual void frame(const std::vector<std::uint8_t>& indices, const Box& box, double endSeconds) = 0;
  // Writes what follows the last frame, knowing how many were written.
  virtual void end(int frames) = 0;

 protected:
  // The delay, in units of 1/unitsPerSecond, that brings the time written up to `endSeconds`,
  // so that rounding never adds up over many frames.
  long long delayUntil(double endSeconds, double unitsPerSecond) {
    return std::max(0LL, std::llround(endSeconds * unitsPerSecond) - unitsWritten_);
  }
  void delayWritten(long long units) { unitsWritten_ += units; }

 private:
  long long unitsWritten_ = 0;
};

namespace {

// A GIF89a with the machine's 16 colours as its global table, looping by the application
// extension that browsers and viewers honour, each frame a box drawn over the one before.
class GifEncoder : public AnimationWriter::Encoder {
 public:
  explicit GifEncoder(AnimationWriter::Output& out) : out_(out) {
    int error = 0;
    gif_.reset(EGifOpen(&out_, &GifEncoder::output, &error));
    if (!gif_) out_.fail(GifErrorString(error));
    EGifSetGifVersion(gif_.get(), true);
    std::array<GifColorType, kColours> colours{};
    for (int i = 0; i < kColours; ++i) colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
    ColorMapObject* map = GifMakeMapObject(kColours, colours.data());
    if (!map) out_.fail("out of memory");
    int status = EGifPutScreenDesc(gif_.get(), kWidth, kHeight, 8 /* bits per primary */, 0 /* black */, map);
    GifFreeMapObject(map);
    check(status);
    // "NETSCAPE2.0" with sub-block 1 and a loop count of 0: repeat forever.
    static constexpr std::array<GifByteType, 3> kLoopForever = {1, 0, 0};
    check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif_.get(), 11, "NETSCAPE2.0"));
    check(EGifPutExtensionBlock(gif_.get(), kLoopForever.size(), kLoopForever.data()));
    check(EGifPutExtensionTrailer(gif_.get()));
  }

  void frame(const std::vector<std::uint8_t>& indices, const Box& box, double endSeconds) override {
    long long delay = std::min(delayUntil(endSeconds, 100.0), kMaxDelay);
    delayWritten(delay);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // the next frame is drawn over this one
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(delay);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    std::array<GifByteType, 4> extension{};
    EGifGCBToExtension(&control, extension.data());
    check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, extension.size(), extension.data()));
    check(EGifPutImageDesc(gif_.get(), box.left, box.top, box.width(), box.height(), false, nullptr));
    row_.resize(static_cast<std::size_t>(box.width()));
    for (int y = box.top; y <= box.bottom; ++y) {
      const std::uint8_t* from = indices.data() + static_cast<std::size_t>(y) * kWidth + box.left;
      std::copy(from, from + box.width(), row_.begin());
      check(EGifPutLine(gif_.get(), row_.data(), box.width()));
    }
  }

  void end(int) override {
    int error = 0;
    int status = EGifCloseFile(gif_.release(), &error);
    if (status != GIF_OK) out_.fail(causeOf(error));
  }

 private:
  static int output(GifFileType* gif, const GifByteType* bytes, int size) {
    auto* out = static_cast<AnimationWriter::Output*>(gif->UserData);
    return out->tryWrite(bytes, static_cast<std::size_t>(size)) ? size : 0;
  }
  std::string causeOf(int error) const {
    // A write that the file refused is an OS error; giflib only guesses at a full disk.
    return out_.failedWrite() ? out_.error() : GifErrorString(error);
  }
  void check(int status) {
    if (status != GIF_OK) out_.fail(causeOf(gif_->Error));
  }

  // Closing also writes the file's trailer, which goes nowhere once the output has failed.
  struct Closer {
    void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
  };

  AnimationWriter::Output& out_;
  std::unique_ptr<GifFileType, Closer> gif_;
  std::vector<GifPixelType> row_;
};

void putBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putBigEndian16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}

// An animated PNG: a 4-bit palette image of the machine's colours whose default image is the
// first frame, the frames following in fcTL and fdAT chunks with one sequence of numbers.
// libpng writes no animation chunks, so the chunks are made here.
class ApngEncoder : public AnimationWriter::Encoder {
 public:
  explicit ApngEncoder(AnimationWriter::Output& out) : out_(out) {
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out_.write(kSignature.data(), kSignature.size());
    std::vector<std::uint8_t> header;
    putBigEndian32(header, kWidth);
    putBigEndian32(header, kHeight);
    header.insert(header.end(), {kBitDepth, 3 /* palette */, 0, 0, 0 /* not interlaced */});
    chunk("IHDR", header);
    std::vector<std::uint8_t> palette;
    for (const Rgb& c : kPalette) palette.insert(palette.end(), {c.r, c.g, c.b});
    chunk("PLTE", palette);
    // The frame count is known only at the end; this chunk is written again then.
    controlAt_ = out_.position();
    chunk("acTL", animationControl(0));
  }

  void frame(const std::vector<std::uint8_t>& indices, const Box& box, double endSeconds) override {
    std::vector<std::uint8_t> control;
    putBigEndian32(control, sequence_++);
    putBigEndian32(control, static_cast<std::uint32_t>(box.width()));
    putBigEndian32(control, static_cast<std::uint32_t>(box.height()));
    putBigEndian32(control, static_cast<std::uint32_t>(box.left));
    putBigEndian32(control, static_cast<std::uint32_t>(box.top));
    auto [numerator, denominator] = delay(endSeconds);
    putBigEndian16(control, numerator);
    putBigEndian16(control, denominator);
    control.push_back(0);  // dispose: leave the frame as it is for the next one
    control.push_back(0);  // blend: the box replaces what was there
    chunk("fcTL", control);

    std::vector<std::uint8_t> data;
    if (!firstWritten_) {
      firstWritten_ = true;
      compress(indices, box, data);
      chunk("IDAT", data);
    } else {
      putBigEndian32(data, sequence_++);
      compress(indices, box, data);
      chunk("fdAT", data);
    }
  }

  void end(int frames) override {
    chunk("IEND", {});
    auto control = chunkBytes("acTL", animationControl(static_cast<std::uint32_t>(frames)));
    out_.writeAt(controlAt_, control.data(), control.size());
  }

 private:
  static constexpr std::uint8_t kBitDepth = 4;
  static constexpr int kPixelsPerByte = 8 / kBitDepth;

  static std::vector<std::uint8_t> animationControl(std::uint32_t frames) {
    std::vector<std::uint8_t> data;
    putBigEndian32(data, frames);
    putBigEndian32(data, 0);  // plays: 0 loops forever
    return data;
  }

  static std::vector<std::uint8_t> chunkBytes(const char* type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(data.size() + 12);
    putBigEndian32(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The CRC covers the type and the data, not the length.
    uLong crc = crc32(0L, bytes.data() + 4, static_cast<uInt>(bytes.size() - 4));
    putBigEndian32(bytes, static_cast<std::uint32_t>(crc));
    return bytes;
  }

  void chunk(const char* type, const std::vector<std::uint8_t>& data) {
    auto bytes = chunkBytes(type, data);
    out_.write(bytes.data(), bytes.size());
  }

  // The delay as a fraction of 16-bit parts: milliseconds while they fit, coarser units beyond.
  std::pair<std::uint32_t, std::uint32_t> delay(double endSeconds) {
    long long milliseconds = delayUntil(endSeconds, 1000.0);
    for (long long denominator : {1000LL, 100LL, 10LL, 1LL}) {
      long long scale = 1000 / denominator;
      long long numerator = (milliseconds + scale / 2) / scale;
      if (numerator <= kMaxDelay || denominator == 1) {
        numerator = std::min(numerator, kMaxDelay);
        delayWritten(numerator * scale);
        return {static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator)};
      }
    }
    return {0, 1000};
  }

  // The box's rows, each with its filter byte, deflated; of no filter and the filter that
  // subtracts the row above (which turns the rows of a bar code into zeros), the smaller.
  void compress(const std::vector<std::uint8_t>& indices, const Box& box, std::vector<std::uint8_t>& out) {
    const std::size_t rowBytes =
        (static_cast<std::size_t>(box.width()) + kPixelsPerByte - 1) / kPixelsPerByte;
    packed_.assign(rowBytes * box.height(), 0);
    for (int y = 0; y < box.height(); ++y) {
      const std::uint8_t* from = indices.data() + static_cast<std::size_t>(box.top + y) * kWidth + box.left;
      std::uint8_t* to = packed_.data() + y * rowBytes;
      for (int x = 0; x < box.width(); ++x) {
        to[x / kPixelsPerByte] |=
            static_cast<std::uint8_t>(from[x] << (8 - kBitDepth * (1 + x % kPixelsPerByte)));
      }
    }
    std::vector<std::uint8_t> best;
    for (std::uint8_t filter : {std::uint8_t{0}, std::uint8_t{2}}) {
      filtered_.clear();
      for (int y = 0; y < box.height(); ++y) {
        const std::uint8_t* row = packed_.data() + y * rowBytes;
        filtered_.push_back(filter);
        for (std::size_t i = 0; i < rowBytes; ++i) {
          std::uint8_t above = (filter == 2 && y > 0) ? row[i - rowBytes] : 0;
          filtered_.push_back(static_cast<std::uint8_t>(row[i] - above));
        }
      }
      uLongf size = compressBound(static_cast<uLong>(filtered_.size()));
      deflated_.resize(size);
      if (compress2(deflated_.data(), &size, filtered_.data(), static_cast<uLong>(filtered_.size()), 9) !=
          Z_OK) {
        out_.fail("zlib could not compress a frame");
      }
      deflated_.resize(size);
      if (best.empty() || deflated_.size() < best.size()) best = deflated_;
    }
    out.insert(out.end(), best.begin(), best.end());
  }

  AnimationWriter::Output& out_;
  long controlAt_ = 0;
  std::uint32_t sequence_ = 0;
  bool firstWritten_ = false;
  std::vector<std::uint8_t> packed_, filtered_, deflated_;
};

}  // namespace

AnimationWriter::AnimationWriter(std::string path)
    : path_(std::move(path)), format_(animationFormatFor(path_)), output_(std::make_unique<Output>(path_)) {
  if (format_ == AnimationFormat::gif) {
    encoder_ = std::make_unique<GifEncoder>(*output_);
  } else {
    encoder_ = std::make_unique<ApngEncoder>(*output_);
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

void AnimationWriter::writePending() {
  Box box = framesWritten_ == 0 ? kWholeScreen : changedBox(canvas_, pending_);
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
  finished_ = true;
  encoder_->end(framesWritten_);
  encoder_.reset();
  output_->commit();
}

}  // namespace regiscan
