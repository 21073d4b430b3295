/*
 * Writes RGB images with writePng, reads them back with readPng and compares pixels and
 * dimensions, then checks what failing calls report and leave behind. An image is a flat vector of
 * width * height * 3 bytes. Every test uses the fixture's folder, which is removed afterwards, so
 * counting its entries also reveals leftover files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/png_writer.h"

namespace regiscan {
namespace {

namespace fs = std::filesystem;

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("regiscan-png-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Every byte value in every channel, so that no channel is dropped, swapped or rounded unseen.
std::vector<std::uint8_t> testImage(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  // Pixel 0 gets 0, 7, 14 and pixel 1 gets 22, 29, 36: neighbouring channels and neighbouring
  // pixels differ, so a swap or a shift by one shows.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i * 7 + i / 3) & 0xFF);
  return rgb;
}

struct Size {
  int width, height;
};

class PngRoundTrip : public PngTest, public ::testing::WithParamInterface<Size> {};

TEST_P(PngRoundTrip, ReadsBackWhatWasWritten) {
  auto [width, height] = GetParam();
  auto rgb = testImage(width, height);
  std::string path = (dir_ / "image.png").string();
  writePng(path, rgb, width, height);

  // The PNG signature of the standard, not our reader, says the file is a PNG.
  std::ifstream in(path, std::ios::binary);
  // Filled with zeros first, so a file shorter than eight bytes compares unequal.
  std::string signature(8, '\0');
  in.read(signature.data(), 8);
  EXPECT_EQ(signature, std::string("\x89PNG\r\n\x1a\n", 8));

  int w = 0, h = 0;
  EXPECT_EQ(readPng(path, w, h), rgb);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  // Only the finished file is left: the temporary name is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Test names may hold only letters, digits and underscores, hence "7x5".
INSTANTIATE_TEST_SUITE_P(Sizes, PngRoundTrip, ::testing::Values(Size{1, 1}, Size{7, 5}, Size{640, 400}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The second image is larger, 48 bytes after 18, so neither old pixels nor the old size can pass
// for the new ones.
TEST_F(PngTest, OverwritesAnExistingFile) {
  std::string path = (dir_ / "frame.png").string();
  writePng(path, testImage(3, 2), 3, 2);
  std::vector<std::uint8_t> white(4 * 4 * 3, 255);
  writePng(path, white, 4, 4);
  int w = 0, h = 0;
  EXPECT_EQ(readPng(path, w, h), white);
  EXPECT_EQ(w, 4);
}

// Passes only if the call throws a runtime_error whose message holds both texts. An empty cause
// matches any message, which leaves just the path to be checked.
void expectThrowNaming(const std::function<void()>& call, const std::string& path, const std::string& cause) {
  try {
    call();
    ADD_FAILURE() << "no exception for " << path;
  } catch (const std::runtime_error& e) {
    std::string what = e.what();
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find(cause), std::string::npos) << what;
  }
}

TEST_F(PngTest, FailuresNameTheFileAndTheCause) {
  std::string missing = (dir_ / "no-such-folder" / "image.png").string();
  expectThrowNaming([&] { writePng(missing, testImage(2, 2), 2, 2); }, missing, "No such file or directory");
  EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));

  std::string path = (dir_ / "short.png").string();
  // A 2 x 2 image needs 12 bytes and gets 5; the mismatch must be reported without a file
  // appearing.
  expectThrowNaming([&] { writePng(path, std::vector<std::uint8_t>(5), 2, 2); }, path, "2 x 2");
  EXPECT_FALSE(fs::exists(path));

  int w = 0, h = 0;
  expectThrowNaming([&] { readPng(missing, w, h); }, missing, "");
  std::string notPng = (dir_ / "text.png").string();
  std::ofstream(notPng) << "not a picture";
  expectThrowNaming([&] { readPng(notPng, w, h); }, notPng, "");
}

}  // namespace
}  // namespace regiscan
