#include "output/apng_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "services/screen.h"

namespace regiscan {

namespace {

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
class ApngEncoder : public AnimationEncoder {
 public:
  explicit ApngEncoder(AnimationOutput& out) : out_(out) {
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out_.write(kSignature.data(), kSignature.size());
    std::vector<std::uint8_t> header;
    putBigEndian32(header, kScreenWidth);
    putBigEndian32(header, kScreenHeight);
    header.insert(header.end(), {kBitDepth, 3 /* palette */, 0, 0, 0 /* not interlaced */});
    chunk("IHDR", header);
    std::vector<std::uint8_t> palette;
    for (const Rgb& c : kPalette) palette.insert(palette.end(), {c.r, c.g, c.b});
    chunk("PLTE", palette);
    // The frame count is known only at the end; this chunk is written again then.
    controlAt_ = out_.position();
    chunk("acTL", animationControl(0));
  }

  void frame(const std::vector<std::uint8_t>& indices, const FrameBox& box, double endSeconds) override {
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
      if (numerator <= kMostFrameDelay || denominator == 1) {
        numerator = std::min(numerator, kMostFrameDelay);
        delayWritten(numerator * scale);
        return {static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator)};
      }
    }
    return {0, 1000};
  }

  // The box's rows, each with its filter byte, deflated; of no filter and the filter that
  // subtracts the row above (which turns the rows of a bar code into zeros), the smaller.
  void compress(const std::vector<std::uint8_t>& indices, const FrameBox& box,
                std::vector<std::uint8_t>& out) {
    const std::size_t rowBytes =
        (static_cast<std::size_t>(box.width()) + kPixelsPerByte - 1) / kPixelsPerByte;
    packed_.assign(rowBytes * box.height(), 0);
    for (int y = 0; y < box.height(); ++y) {
      const std::uint8_t* from =
          indices.data() + static_cast<std::size_t>(box.top + y) * kScreenWidth + box.left;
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

  AnimationOutput& out_;
  long controlAt_ = 0;
  std::uint32_t sequence_ = 0;
  bool firstWritten_ = false;
  std::vector<std::uint8_t> packed_, filtered_, deflated_;
};

}  // namespace

std::unique_ptr<AnimationEncoder> makeApngEncoder(AnimationOutput& out) {
  return std::make_unique<ApngEncoder>(out);
}

}  // namespace regiscan
