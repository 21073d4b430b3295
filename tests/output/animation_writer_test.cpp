/*
 * Writes animations with AnimationWriter and checks the files from outside, by decoding them and
 * by reading their raw blocks and chunks. showLikeFrames makes repeatable frames, the decodeWith
 * functions turn a file back into whole pictures and delays in seconds, and differingBox works out
 * the rectangle a frame should have stored. The fixture gives its tests an empty folder, which
 * also lets the failure tests count what a writer leaves behind. A writer takes its calls in one
 * order: addFrame with a duration, or addFrame and then setLastFrameDuration, for each frame, and
 * finish once at the end.
 */
#include "output/animation_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/png_writer.h"
#include "services/monitor_image.h"
#include "services/screen.h"
#include "tests/support/tools.h"

namespace regiscan {
namespace {

namespace fs = std::filesystem;

// --- frames like the show's ---

// Shift-JIS texts of the kind the show writes: full-width notices and payment lines.
constexpr std::array<const char*, 3> kNotices = {
    "\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb7\x82\xc6\x8f\x49\x97\xb9\x82\xb5\x82"
    "\xdc\x82\xb7\x81"
    "\x42",  // 何かキーを押すと終了します。
    "\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2\x82\xdc\x82\xb5\x82\xbd\x81"
    "\x42",  // ありがとうございました。
    "\x36\x2c\x30\x36\x30\x89\x7e\x92\xb8\x91\xd5\x82\xa2\x82\xbd\x82\xb5\x82\xdc\x82\xb7\x81"
    "\x42",  // 6,060円頂戴いたします。
};

// Bar codes of 95 modules, 3 pixels each and 91 tall, at a new place on every pass, a half-width
// item name under each, a notice at the top or the bottom by turns; then a payment screen of
// text alone. minstd_rand is specified to the bit, so every library makes the same frames.
std::vector<MonitorImage> showLikeFrames(int passes) {
  // The fixed seed makes calls with the same count return equal frames. Adding, removing or
  // reordering one draw changes everything drawn after it, and with it the file sizes.
  std::minstd_rand random(12345);
  Screen screen;
  screen.openScreen();
  screen.selectScreen(kGraphicsMode, 0, 0);
  std::vector<MonitorImage> frames;
  for (int pass = 0; pass < passes; ++pass) {
    screen.clearGraphics();
    screen.clearText();
    // column runs from 1 to 39 and row from 2 to 15, so x lies in 8..312 and y in 32..240. The
    // furthest bar ends at x 312 + 3 * 94 + 2 = 596 and y 240 + 90 = 330.
    int column = static_cast<int>(random() % 39) + 1;
    int row = static_cast<int>(random() % 14) + 2;
    int x = column * 8;
    int y = row * 16;
    for (int module = 0; module < 95; ++module) {
      bool guard = module < 3 || module >= 92 || (module >= 45 && module < 50);
      // Guard modules follow a fixed pattern and draw no random number; the other 84 do. One pass
      // thus takes 2 + 84 + 12 + 1 = 99 draws, whatever the bars come out as.
      bool bar = guard ? (module % 2 == (module < 45 ? 0 : 1)) : random() % 2 == 1;
      if (bar) screen.fillBox(x + 3 * module, y, x + 3 * module + 2, y + 90, kWhite);
    }
    std::string name;
    // 0xB1 plus 0..44 gives the bytes 0xB1..0xDD, which are half-width katakana in Shift-JIS, one
    // byte a character.
    for (int i = 0; i < 12; ++i) name += static_cast<char>(0xB1 + random() % 45);
    // In Shift-JIS's single-byte set 0x5C stands for the yen sign. The price is between 100 and
    // 999, so the whole text is 12 + 2 + 3 = 17 bytes long.
    name += " \x5c" + std::to_string(random() % 900 + 100);
    screen.setCursor(row + 7, column + 1, 0);
    screen.writeText(name, false);
    screen.setCursor(pass % 2 == 0 ? 1 : 24, 1, std::nullopt);
    screen.writeText(kNotices[0], pass % 2 == 0);
    frames.emplace_back();
    composeMonitorImage(screen, false, frames.back());
  }
  // The payment screen comes on top of the passes, so showLikeFrames(20) returns 21 frames. Its
  // lines go to rows 9, 11 and 13 at columns 30, 30 and 20, with notices 2, 0 and 1.
  screen.clearAll();
  for (int line = 0; line < 3; ++line) {
    screen.setCursor(9 + 2 * line, 30 - 10 * (line / 2), std::nullopt);
    screen.writeText(kNotices[(line + 2) % 3], false);
  }
  frames.emplace_back();
  composeMonitorImage(screen, false, frames.back());
  return frames;
}

// The smallest box holding every pixel in which two images differ, as {left, top, width, height}.
std::array<int, 4> differingBox(const MonitorImage& a, const MonitorImage& b) {
  int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      std::size_t i = (static_cast<std::size_t>(y) * kScreenWidth + x) * 3;
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  }
  // right is still -1 when no pixel differs. The writer is expected to store such a repeated frame
  // as one pixel at the top left.
  if (right < 0) return {0, 0, 1, 1};
  // Both edges are inclusive, hence the + 1: differences at x 5 and x 9 give a width of 5.
  return {left, top, right - left + 1, bottom - top + 1};
}

// --- decoding ---

struct Decoded {
  // Each entry is the whole screen as a viewer would show it, not the stored rectangle; delays[i]
  // belongs to frames[i].
  std::vector<MonitorImage> frames;
  std::vector<double> delays;  // seconds
};

using testing::commandOutput;

MonitorImage readFrame(const fs::path& path) {
  int width = 0, height = 0;
  MonitorImage rgb = readPng(path.string(), width, height);
  EXPECT_EQ(width, kScreenWidth) << path;
  EXPECT_EQ(height, kScreenHeight) << path;
  return rgb;
}

// giflib's reader, with each frame drawn over the one before as disposal "do not dispose" asks.
Decoded decodeWithGiflib(const fs::path& path) {
  Decoded decoded;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    // An unreadable file is reported and gives an empty result, so the tests' size checks fail
    // before a frame or delay is indexed.
    ADD_FAILURE() << "giflib cannot open " << path << ": " << GifErrorString(error);
    return decoded;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "giflib cannot read " << path << ": " << GifErrorString(gif->Error);
  } else {
    // The canvas lives across the frames because a stored frame may hold just the changed
    // rectangle: pixels outside it must keep what earlier frames drew.
    MonitorImage canvas(kMonitorBytes, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const GifImageDesc& d = image.ImageDesc;
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      // Zeroed, so a frame without a graphics control extension is reported below and counts with
      // delay 0.
      GraphicsControlBlock control{};
      EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK) << "frame " << i << " has no delay";
      EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << "frame " << i;
      EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR) << "frame " << i;
      EXPECT_TRUE(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= kScreenWidth &&
                  d.Top + d.Height <= kScreenHeight);
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
          const GifColorType& c = map->Colors[image.RasterBits[y * d.Width + x]];
          std::size_t at = (static_cast<std::size_t>(d.Top + y) * kScreenWidth + d.Left + x) * 3;
          canvas[at] = c.Red, canvas[at + 1] = c.Green, canvas[at + 2] = c.Blue;
        }
      }
      decoded.frames.push_back(canvas);
      decoded.delays.push_back(control.DelayTime / 100.0);
    }
  }
  DGifCloseFile(gif, &error);
  return decoded;
}

// ImageMagick's own coalescing, a decoder that shares nothing with giflib.
Decoded decodeWithImageMagick(const fs::path& path) {
  Decoded decoded;
  fs::path dir = path.parent_path() / "magick";
  fs::create_directories(dir);
  std::string quoted = "'" + path.string() + "'";
  // With -coalesce each partial frame is expanded to the full screen and can be compared with the
  // frame added. The numbers start at 0 and the loop below stops at the first one without a file,
  // so the folder must hold no frames of an earlier decode.
  EXPECT_EQ(
      std::system(("convert " + quoted + " -coalesce '" + (dir / "frame-%d.png").string() + "'").c_str()), 0);
  // %T prints a frame's delay in hundredths of a second, here one to a line.
  std::istringstream delays(commandOutput("identify -format '%T\\n' " + quoted));
  for (int ticks = 0; delays >> ticks;) decoded.delays.push_back(ticks / 100.0);
  for (std::size_t i = 0; fs::exists(dir / ("frame-" + std::to_string(i) + ".png")); ++i) {
    decoded.frames.push_back(readFrame(dir / ("frame-" + std::to_string(i) + ".png")));
  }
  return decoded;
}

// apngdis (Debian's APNG disassembler) writes each frame whole, composed, beside the file, with
// its delay as "delay=NUM/DEN" in a text file of the same name.
Decoded decodeWithApngdis(const fs::path& path) {
  Decoded decoded;
  std::string command = "cd '" + path.parent_path().string() + "' && apngdis '" + path.filename().string() +
                        "' apngdis-frame >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  for (int i = 1;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "apngdis-frame%02d", i);
    fs::path png = path.parent_path() / (std::string(name) + ".png");
    if (!fs::exists(png)) break;
    decoded.frames.push_back(readFrame(png));
    std::ifstream text(path.parent_path() / (std::string(name) + ".txt"));
    std::string line;
    std::getline(text, line);
    unsigned numerator = 0, denominator = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "delay=%u/%u", &numerator, &denominator), 2) << line;
    // A line that does not parse leaves the denominator 0, which becomes delay 0 instead of a
    // division by zero.
    decoded.delays.push_back(denominator ? static_cast<double>(numerator) / denominator : 0);
  }
  return decoded;
}

// --- the chunks of a PNG ---

struct Chunk {
  std::string type;
  // The payload alone, without length, type or CRC, so the field offsets used in the tests count
  // from here.
  std::vector<std::uint8_t> data;
  bool crcMatches;
};

// PNG stores integers with the highest byte first: 00 00 02 80 gives 640. Each byte is widened
// before its shift, since a plain uint8_t would be promoted to a signed int, which 0x80 << 24 does
// not fit.
std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t bigEndian16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The chunks after the signature, each CRC checked with zlib's crc32 as the PNG standard defines.
std::vector<Chunk> readChunks(const fs::path& path) {
  std::vector<std::uint8_t> bytes = readBytes(path);
  std::vector<Chunk> chunks;
  const std::string signature = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 8 || std::string(bytes.begin(), bytes.begin() + 8) != signature) {
    ADD_FAILURE() << path << " has no PNG signature";
    return chunks;
  }
  // A chunk takes 12 bytes besides its data: length, type and CRC of 4 each. An IHDR at offset 8
  // with 13 data bytes puts the next chunk at 8 + 12 + 13 = 33.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    std::uint32_t length = bigEndian32(&bytes[at]);
    // The length comes from the file, so it is checked before the data and the CRC behind it are
    // read.
    if (at + 12 + length > bytes.size()) {
      ADD_FAILURE() << "chunk at " << at << " runs past the end";
      break;
    }
    Chunk chunk{std::string(bytes.begin() + at + 4, bytes.begin() + at + 8),
                std::vector<std::uint8_t>(bytes.begin() + at + 8, bytes.begin() + at + 8 + length), false};
    // The CRC covers the type and the data but not the length field, so it starts 4 bytes into the
    // chunk and runs for length + 4 bytes.
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, &bytes[at + 4], length + 4));
    chunk.crcMatches = crc == bigEndian32(&bytes[at + 8 + length]);
    chunks.push_back(std::move(chunk));
    at += 12 + length;
  }
  return chunks;
}

// The fcTL chunks' delays in seconds.
std::vector<double> apngDelays(const fs::path& path) {
  std::vector<double> delays;
  for (const Chunk& c : readChunks(path)) {
    if (c.type != "fcTL") continue;
    // An fcTL holds its delay as a fraction, numerator at byte 20 and denominator at 22. APNG
    // takes a denominator of 0 as 100, so 25/0 means 0.25 seconds.
    std::uint32_t denominator = bigEndian16(&c.data[22]);
    delays.push_back(bigEndian16(&c.data[20]) / static_cast<double>(denominator ? denominator : 100));
  }
  return delays;
}

// giflib's delays in seconds.
std::vector<double> gifDelays(const fs::path& path) { return decodeWithGiflib(path).delays; }

// --- the tests ---

class AnimationWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart. Tests within one process
    // use the same name in turn, so leftovers are removed first.
    dir_ = fs::temp_directory_path() / ("regiscan-animation-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::size_t filesIn(const fs::path& dir) const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  fs::path dir_;
};

// One path and what animationFormatFor should make of it. Where valid is false an exception is
// expected and format is not looked at.
struct FormatCase {
  const char* path;
  bool valid;
  AnimationFormat format;
};

// The extension alone decides, in any case; the name of a folder does not.
constexpr std::array<FormatCase, 10> kFormatCases = {{
    {"show.gif", true, AnimationFormat::gif},
    {"/tmp/a.b/SHOW.GIF", true, AnimationFormat::gif},
    {"show.png", true, AnimationFormat::apng},
    {"show.apng", true, AnimationFormat::apng},
    {"Show.APNG", true, AnimationFormat::apng},
    {"show.jpg", false, AnimationFormat::gif},
    {"show", false, AnimationFormat::gif},
    {".gif", false, AnimationFormat::gif},
    {"/tmp/x.gif/show", false, AnimationFormat::gif},
    {"show.gif.txt", false, AnimationFormat::gif},
}};

// A refused path must raise std::invalid_argument with a message that holds the path itself and
// names both .gif and .apng.
TEST(AnimationFormat, ChosenByTheExtension) {
  for (const FormatCase& c : kFormatCases) {
    if (c.valid) {
      EXPECT_EQ(animationFormatFor(c.path), c.format) << c.path;
      continue;
    }
    try {
      animationFormatFor(c.path);
      ADD_FAILURE() << "no exception for " << c.path;
    } catch (const std::invalid_argument& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(c.path), std::string::npos) << what;
      EXPECT_NE(what.find(".gif"), std::string::npos) << what;
      EXPECT_NE(what.find(".apng"), std::string::npos) << what;
    }
  }
}

// One way to read a file back: the extension picks the format written, decode returns whole
// frames, and unit bounds how exact the delays can be. giflib is linked into the test, so its row
// names no tool.
struct DecoderCase {
  const char* name;
  const char* extension;
  const char* tool;  // that must be installed, or nullptr
  Decoded (*decode)(const fs::path&);
  double unit;  // the format's delay unit in seconds
};

// gtest finds this by argument-dependent lookup and prints the name in place of the struct's raw
// bytes.
void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }

constexpr std::array<DecoderCase, 3> kDecoders = {{
    {"GifByGiflib", ".gif", nullptr, decodeWithGiflib, 0.01},
    {"GifByImageMagick", ".gif", "convert", decodeWithImageMagick, 0.01},
    {"ApngByApngdis", ".png", "apngdis", decodeWithApngdis, 0.001},
}};

class AnimationRoundTrip : public AnimationWriterTest, public ::testing::WithParamInterface<DecoderCase> {};

// Pixels must come back exactly, delays to the format's unit. The running total is what gets
// rounded: in a GIF the first two times, 0.1314 and 0.1487, add up to 0.2801, so the delays are 13
// and 28 - 13 = 15 hundredths.
TEST_P(AnimationRoundTrip, DecodesToTheFramesAddedForTheirTimes) {
  const DecoderCase& c = GetParam();
  if (c.tool) {
    REGISCAN_NEED_TOOL(c.tool);
  }
  std::vector<MonitorImage> frames = showLikeFrames(20);
  // Pass times near the show's, none a whole number of centiseconds, and a long last screen.
  std::vector<double> seconds;
  for (std::size_t i = 0; i + 1 < frames.size(); ++i)
    seconds.push_back(0.1314 + 0.0173 * static_cast<double>(i % 7));
  seconds.push_back(4.0);

  fs::path path = dir_ / (std::string("show") + c.extension);
  AnimationWriter writer(path.string());
  for (std::size_t i = 0; i < frames.size(); ++i) writer.addFrame(frames[i], seconds[i]);
  writer.finish();

  Decoded decoded = c.decode(path);
  ASSERT_EQ(decoded.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i)
    EXPECT_TRUE(decoded.frames[i] == frames[i]) << "frame " << i;
  ASSERT_EQ(decoded.delays.size(), frames.size());
  double total = 0, decodedTotal = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Rounded from the running total, each delay is within one unit of its own time...
    EXPECT_NEAR(decoded.delays[i], seconds[i], c.unit * 1.001) << "frame " << i;
    total += seconds[i];
    decodedTotal += decoded.delays[i];
    // ...and the time so far within half a unit.
    EXPECT_NEAR(decodedTotal, total, c.unit * 0.501) << "after frame " << i;
  }
  EXPECT_NEAR(decodedTotal, total, 0.010);
}

INSTANTIATE_TEST_SUITE_P(Decoders, AnimationRoundTrip, ::testing::ValuesIn(kDecoders),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight frames go in: six passes, the payment screen and a repeat of it. The file is read with
// giflib directly, because decodeWithGiflib returns composed pictures, which hide the stored
// rectangles.
TEST_F(AnimationWriterTest, GifLoopsForeverAndStoresOnlyTheChangedBox) {
  std::vector<MonitorImage> frames = showLikeFrames(6);
  fs::path path = dir_ / "show.gif";
  AnimationWriter writer(path.string());
  EXPECT_EQ(writer.format(), AnimationFormat::gif);
  for (const MonitorImage& frame : frames) writer.addFrame(frame, 0.25);
  // A frame the same as the one before still counts, as one pixel.
  writer.addFrame(frames.back(), 0.25);
  writer.finish();
  frames.push_back(frames.back());

  std::vector<std::uint8_t> bytes = readBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, kScreenWidth);
  EXPECT_EQ(gif->SHeight, kScreenHeight);
  ASSERT_EQ(gif->ImageCount, static_cast<int>(frames.size()));

  // The application extension "NETSCAPE2.0" with sub-block 1 and loop count 0 loops forever.
  bool loops = false;
  const SavedImage& first = gif->SavedImages[0];
  // giflib keeps the sub-blocks of an extension as separate entries after it, so the loop looks at
  // pairs of neighbours and stops one short of the end.
  for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& a = first.ExtensionBlocks[i];
    const ExtensionBlock& b = first.ExtensionBlocks[i + 1];
    if (a.Function == APPLICATION_EXT_FUNC_CODE && a.ByteCount == 11 &&
        std::string(reinterpret_cast<const char*>(a.Bytes), 11) == "NETSCAPE2.0") {
      loops = b.Function == CONTINUE_EXT_FUNC_CODE && b.ByteCount == 3 && b.Bytes[0] == 1 &&
              b.Bytes[1] == 0 && b.Bytes[2] == 0;
    }
  }
  EXPECT_TRUE(loops);

  for (std::size_t i = 0; i < frames.size(); ++i) {
    const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
    // The first frame has nothing to build on and must cover the screen. The repeat at the end is
    // expected as {0, 0, 1, 1}.
    std::array<int, 4> expected = i == 0 ? std::array<int, 4>{0, 0, kScreenWidth, kScreenHeight}
                                         : differingBox(frames[i - 1], frames[i]);
    EXPECT_EQ((std::array<int, 4>{d.Left, d.Top, d.Width, d.Height}), expected) << "frame " << i;
    EXPECT_FALSE(d.Interlace);
  }
  DGifCloseFile(gif, &error);
}

// Reads the chunks themselves, since a decoder would not show their order, their sequence numbers
// or the stored rectangles. The last of the eight frames is a repeat, as in the GIF test.
TEST_F(AnimationWriterTest, ApngChunksAreInOrderWithTheirSequenceAndChecksums) {
  std::vector<MonitorImage> frames = showLikeFrames(6);
  frames.push_back(frames.back());
  fs::path path = dir_ / "show.apng";
  AnimationWriter writer(path.string());
  EXPECT_EQ(writer.format(), AnimationFormat::apng);
  for (const MonitorImage& frame : frames) writer.addFrame(frame, 0.2);
  writer.finish();

  std::vector<Chunk> chunks = readChunks(path);
  ASSERT_GE(chunks.size(), 4u);
  std::string order;
  for (const Chunk& c : chunks) {
    order += c.type + " ";
    EXPECT_TRUE(c.crcMatches) << c.type;
  }
  // The default image is the first frame: its fcTL comes before the IDAT.
  std::string expected = "IHDR PLTE acTL fcTL IDAT ";
  // Exactly one fdAT a frame is expected; a writer that split a frame's data over several chunks
  // would fail here, though APNG allows it.
  for (std::size_t i = 1; i < frames.size(); ++i) expected += "fcTL fdAT ";
  EXPECT_EQ(order, expected + "IEND ");

  const Chunk& header = chunks[0];
  EXPECT_EQ(bigEndian32(&header.data[0]), static_cast<std::uint32_t>(kScreenWidth));
  EXPECT_EQ(bigEndian32(&header.data[4]), static_cast<std::uint32_t>(kScreenHeight));
  EXPECT_EQ(header.data[9], 3) << "palette colour type";
  EXPECT_EQ(chunks[1].data.size(), 16u * 3) << "the machine's 16 colours";
  EXPECT_EQ(bigEndian32(&chunks[2].data[0]), frames.size()) << "acTL frames";
  EXPECT_EQ(bigEndian32(&chunks[2].data[4]), 0u) << "acTL plays: 0 is forever";

  // fcTL and fdAT share one sequence from 0 without gaps; each fcTL holds the changed box.
  std::uint32_t sequence = 0;
  std::size_t frame = 0;
  for (const Chunk& c : chunks) {
    // An fdAT begins with its sequence number, while the IDAT has none. The numbers run fcTL 0,
    // fcTL 1, fdAT 2, fcTL 3, fdAT 4 and so on, up to 14 for eight frames.
    if (c.type == "fdAT") {
      EXPECT_EQ(bigEndian32(&c.data[0]), sequence++);
    }
    if (c.type != "fcTL") continue;
    EXPECT_EQ(bigEndian32(&c.data[0]), sequence++);
    // An fcTL stores width, height, x and y in that order from byte 4; they are put into
    // differingBox's order of left, top, width, height.
    std::array<int, 4> box = {
        static_cast<int>(bigEndian32(&c.data[12])), static_cast<int>(bigEndian32(&c.data[16])),
        static_cast<int>(bigEndian32(&c.data[4])), static_cast<int>(bigEndian32(&c.data[8]))};
    std::array<int, 4> want = frame == 0 ? std::array<int, 4>{0, 0, kScreenWidth, kScreenHeight}
                                         : differingBox(frames[frame - 1], frames[frame]);
    EXPECT_EQ(box, want) << "frame " << frame;
    EXPECT_EQ(c.data[24], 0) << "dispose: none";
    EXPECT_EQ(c.data[25], 0) << "blend: source";
    ++frame;
  }
  EXPECT_EQ(frame, frames.size());

  // A viewer without animation shows the default image, which libpng reads as the first frame.
  int width = 0, height = 0;
  EXPECT_TRUE(readPng(path.string(), width, height) == frames[0]);
}

// The two totals differ where the units matter: 40 times 0.0042 is 0.168 seconds, which is 168
// whole milliseconds but rounds to 17 hundredths in a GIF.
struct TimingCase {
  const char* name;
  std::vector<double> seconds;
  double gifTotal, apngTotal;  // what the decoded delays add up to
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

// Totals worked out by hand: rounding carried forward keeps the sum; a GIF delay stops at
// 65535 centiseconds, an APNG's goes on in coarser units.
const std::array<TimingCase, 4> kTimingCases = {{
    {"ThirdsOfASecond", std::vector<double>(30, 1.0 / 3.0), 10.0, 10.0},
    {"ShorterThanAUnit", std::vector<double>(40, 0.0042), 0.17, 0.168},
    {"ZeroAndWhole", {0.0, 1.0, 0.0, 2.5}, 3.5, 3.5},
    {"LongerThanSixteenBits", {0.5, 700.0}, 0.5 + 655.35, 700.5},
}};

class AnimationTiming : public AnimationWriterTest, public ::testing::WithParamInterface<TimingCase> {};

// The picture stays black throughout, so the delays are what is tested. apngDelays takes them from
// the fcTL chunks, so this needs no apngdis.
TEST_P(AnimationTiming, DelaysAddUpToTheTimeGiven) {
  const TimingCase& c = GetParam();
  MonitorImage black(kMonitorBytes, 0);
  for (const char* extension : {".gif", ".png"}) {
    fs::path path = dir_ / (std::string("timing") + extension);
    AnimationWriter writer(path.string());
    for (double s : c.seconds) writer.addFrame(black, s);
    writer.finish();
    bool gif = std::string(extension) == ".gif";
    std::vector<double> delays = gif ? gifDelays(path) : apngDelays(path);
    ASSERT_EQ(delays.size(), c.seconds.size()) << extension;
    double total = 0;
    for (double d : delays) total += d;
    // Decoded delays are exact units, so the tolerance covers floating-point error alone. The 700
    // second frame is past a GIF's 65535 hundredths, which leaves that total at 0.5 + 655.35 =
    // 655.85.
    EXPECT_NEAR(total, gif ? c.gifTotal : c.apngTotal, 1e-9) << extension;
  }
}

INSTANTIATE_TEST_SUITE_P(Durations, AnimationTiming, ::testing::ValuesIn(kTimingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimationWriterTest, DurationGivenLaterMakesTheSameFile) {
  std::vector<MonitorImage> frames = showLikeFrames(3);
  for (const char* extension : {".gif", ".png"}) {
    fs::path atOnce = dir_ / (std::string("at-once") + extension);
    fs::path later = dir_ / (std::string("later") + extension);
    {
      AnimationWriter writer(atOnce.string());
      for (const MonitorImage& frame : frames) writer.addFrame(frame, 0.137);
      writer.finish();
    }
    {
      AnimationWriter writer(later.string());
      for (const MonitorImage& frame : frames) {
        writer.addFrame(frame);
        writer.setLastFrameDuration(1.0);  // changed before the next frame comes
        writer.setLastFrameDuration(0.137);
      }
      writer.finish();
    }
    EXPECT_TRUE(readBytes(atOnce) == readBytes(later)) << extension;
  }
}

// Each file must stay under 150 * 1024 = 153600 bytes. The sizes are also printed and recorded in
// the test report, so growth below the limit can be seen.
TEST_F(AnimationWriterTest, ShowOfTwentyPassesIsSmall) {
  std::vector<MonitorImage> frames = showLikeFrames(20);
  ASSERT_EQ(frames.size(), 21u);
  for (const char* extension : {".gif", ".png"}) {
    fs::path path = dir_ / (std::string("show") + extension);
    AnimationWriter writer(path.string());
    for (std::size_t i = 0; i < frames.size(); ++i)
      writer.addFrame(frames[i], i + 1 < frames.size() ? 0.137 : 4.0);
    writer.finish();
    std::uintmax_t size = fs::file_size(path);
    std::cout << "21 frames as " << extension << ": " << size << " bytes\n";
    RecordProperty(std::string("bytes") + extension, static_cast<int>(size));
    EXPECT_LT(size, 150u * 1024) << extension;
  }
}

// Passes when the call throws a std::runtime_error whose message holds both the name and the
// cause. Other exception types are not caught here, so a std::logic_error for misuse does not pass
// as a reported failure.
void expectThrowNaming(const std::function<void()>& call, const std::string& name, const std::string& cause) {
  try {
    call();
    ADD_FAILURE() << "no exception for " << name;
  } catch (const std::runtime_error& e) {
    std::string what = e.what();
    EXPECT_NE(what.find(name), std::string::npos) << what;
    EXPECT_NE(what.find(cause), std::string::npos) << what;
  }
}

// Goes through three failures: a missing folder, met by the constructor; finish without a frame;
// and a write that the system refuses.
TEST_F(AnimationWriterTest, FailuresNameTheFileAndTheCause) {
  MonitorImage black(kMonitorBytes, 0);
  std::string missing = (dir_ / "no-such-folder" / "show.gif").string();
  expectThrowNaming([&] { AnimationWriter writer(missing); }, missing, "No such file or directory");

  for (const char* name : {"empty.gif", "empty.png"}) {
    std::string path = (dir_ / name).string();
    expectThrowNaming(
        [&] {
          AnimationWriter writer(path);
          writer.finish();
        },
        path, "no frames");
  }
  // Nothing is left behind: neither the files nor their temporary names.
  EXPECT_EQ(filesIn(dir_), 0u);

  // A file size limit makes the OS refuse a write, as a full disk would.
  for (const char* name : {"limited.gif", "limited.png"}) {
    std::string path = (dir_ / name).string();
    struct sigaction ignore {
    }, before{};
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails with
    // EFBIG instead, and the writer can report that.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Lowering the soft limit alone lets the process raise it again afterwards. The value must
    // stay below what the five frames take, or no write would be refused.
    limited.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &limited);
    expectThrowNaming(
        [&] {
          AnimationWriter writer(path);
          // The refusal may come while frames are added or not until finish, so both are inside
          // the call.
          for (const MonitorImage& frame : showLikeFrames(4)) writer.addFrame(frame, 0.1);
          writer.finish();
        },
        path, std::strerror(EFBIG));
    // The limit is lifted before the old signal action returns, so no write meets the limit with
    // the default action in force. Both settings belong to the whole process and would otherwise
    // reach later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &before, nullptr);
  }
  EXPECT_EQ(filesIn(dir_), 0u);
}

// Refused calls must change nothing: the same writer goes on after each of them and in the end
// writes a file with the one good frame.
TEST_F(AnimationWriterTest, RefusesWhatIsNotAFrameOrADuration) {
  std::string path = (dir_ / "show.png").string();
  {
    AnimationWriter writer(path);
    MonitorImage black(kMonitorBytes, 0);
    EXPECT_THROW(writer.addFrame(MonitorImage(kMonitorBytes - 3, 0), 0.1), std::invalid_argument);
    MonitorImage odd = black;
    odd[(7 * kScreenWidth + 5) * 3] = 1;  // (1, 0, 0) is none of the 16 colours
    try {
      writer.addFrame(odd, 0.1);
      ADD_FAILURE() << "no exception for an odd colour";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("(1, 0, 0) at x 5, y 7"), std::string::npos) << e.what();
    }
    for (double bad : {-0.01, std::nan(""), HUGE_VAL}) {
      EXPECT_THROW(writer.addFrame(black, bad), std::invalid_argument) << bad;
    }
    // This also shows that the frames refused above were not kept, since a kept one would accept
    // the duration.
    EXPECT_THROW(writer.setLastFrameDuration(0.1), std::logic_error) << "no frame yet";
    // A frame without a duration stays open. Neither another frame nor finish is accepted until a
    // valid duration is set, and the refused -1 leaves it open still.
    writer.addFrame(black);
    EXPECT_THROW(writer.addFrame(black, 0.1), std::logic_error) << "the frame before has no duration";
    EXPECT_THROW(writer.finish(), std::logic_error) << "the last frame has no duration";
    EXPECT_THROW(writer.setLastFrameDuration(-1), std::invalid_argument);
    writer.setLastFrameDuration(0.1);
    // Refused frames left the good one as it was.
    EXPECT_EQ(writer.framesWritten(), 0);
    writer.finish();
    // The frame counts as written now and not before finish, because until then
    // setLastFrameDuration could still change its delay.
    EXPECT_EQ(writer.framesWritten(), 1);
    EXPECT_THROW(writer.addFrame(black, 0.1), std::logic_error);
    EXPECT_THROW(writer.finish(), std::logic_error);
  }
  int width = 0, height = 0;
  EXPECT_TRUE(readPng(path, width, height) == MonitorImage(kMonitorBytes, 0));
  // The one entry is the finished file, with no temporary name beside it.
  EXPECT_EQ(filesIn(dir_), 1u);
}

// Each writer is destroyed at the end of its turn without finish, after taking three frames, and
// its destructor must remove whatever it put on disk.
TEST_F(AnimationWriterTest, UnfinishedWriterLeavesNoFile) {
  for (const char* name : {"gone.gif", "gone.png"}) {
    AnimationWriter writer((dir_ / name).string());
    for (const MonitorImage& frame : showLikeFrames(2)) writer.addFrame(frame, 0.1);
  }
  EXPECT_EQ(filesIn(dir_), 0u);
}

}  // namespace
}  // namespace regiscan
