#include "output/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "services/screen.h"

namespace regiscan {

namespace {

constexpr int kColours = static_cast<int>(kPalette.size());

// A GIF89a with the machine's 16 colours as its global table, looping by the application
// extension that browsers and viewers honour, each frame a box drawn over the one before.
class GifEncoder : public AnimationEncoder {
 public:
  explicit GifEncoder(AnimationOutput& out) : out_(out) {
    int error = 0;
    gif_.reset(EGifOpen(&out_, &GifEncoder::output, &error));
    if (!gif_) out_.fail(GifErrorString(error));
    EGifSetGifVersion(gif_.get(), true);
    std::array<GifColorType, kColours> colours{};
    for (int i = 0; i < kColours; ++i) colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
    ColorMapObject* map = GifMakeMapObject(kColours, colours.data());
    if (!map) out_.fail("out of memory");
    int status = EGifPutScreenDesc(gif_.get(), kScreenWidth, kScreenHeight, 8 /* bits per primary */,
                                   0 /* black */, map);
    GifFreeMapObject(map);
    check(status);
    // "NETSCAPE2.0" with sub-block 1 and a loop count of 0: repeat forever.
    static constexpr std::array<GifByteType, 3> kLoopForever = {1, 0, 0};
    check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif_.get(), 11, "NETSCAPE2.0"));
    check(EGifPutExtensionBlock(gif_.get(), kLoopForever.size(), kLoopForever.data()));
    check(EGifPutExtensionTrailer(gif_.get()));
  }

  void frame(const std::vector<std::uint8_t>& indices, const FrameBox& box, double endSeconds) override {
    long long delay = std::min(delayUntil(endSeconds, 100.0), kMostFrameDelay);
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
      const std::uint8_t* from = indices.data() + static_cast<std::size_t>(y) * kScreenWidth + box.left;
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
    auto* out = static_cast<AnimationOutput*>(gif->UserData);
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

  AnimationOutput& out_;
  std::unique_ptr<GifFileType, Closer> gif_;
  std::vector<GifPixelType> row_;
};

}  // namespace

std::unique_ptr<AnimationEncoder> makeGifEncoder(AnimationOutput& out) {
  return std::make_unique<GifEncoder>(out);
}

}  // namespace regiscan
