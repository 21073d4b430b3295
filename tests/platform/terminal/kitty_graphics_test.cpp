/*
 * Checks the byte strings that show and delete an image through the kitty graphics protocol, and
 * the base64 encoder against known vectors. The image tests build a PNG with encodePng, pass the
 * resulting escape sequences through commands(), and then look at keys and payloads instead of raw
 * bytes. One test also joins the payloads and decodes them with outside tools, so encoder and
 * chunking are checked by code other than their own.
 */
#include "platform/terminal/kitty_graphics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "output/png_writer.h"
#include "services/screen.h"

namespace regiscan::terminal {
namespace {

namespace fs = std::filesystem;

struct Base64Case {
  const char* input;
  const char* output;
};

// Names the case in test listings rather than dumping its bytes.
void PrintTo(const Base64Case& c, std::ostream* os) { *os << c.input; }

// The test vectors of RFC 4648, section 10.
class Base64Vectors : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Vectors, MatchTheStandard) {
  std::string in = GetParam().input;
  EXPECT_EQ(base64(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()), GetParam().output);
}

// Lengths 0 to 6 meet each remainder modulo 3 at least twice: "f" leaves one byte and ends in two
// '=', "fo" leaves two and ends in one, "foo" needs none.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vectors,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="},
                                           Base64Case{"fo", "Zm8="}, Base64Case{"foo", "Zm9v"},
                                           Base64Case{"foob", "Zm9vYg=="}, Base64Case{"fooba", "Zm9vYmE="},
                                           Base64Case{"foobar", "Zm9vYmFy"}));

struct Command {
  std::map<std::string, std::string> keys;
  std::string payload;
};

// Splits the graphics commands "ESC _ G keys ; payload ESC \" apart.
std::vector<Command> commands(const std::string& bytes) {
  std::vector<Command> list;
  std::size_t at = 0;
  while (at < bytes.size()) {
    EXPECT_EQ(bytes.compare(at, 3, "\x1b_G"), 0) << "at byte " << at;
    std::size_t end = bytes.find("\x1b\\", at);
    EXPECT_NE(end, std::string::npos);
    // EXPECT_NE records the failure but does not stop the function. Without this break, npos + 2
    // would wrap to 1 and the scan would go back to the start.
    if (end == std::string::npos) break;
    std::string body = bytes.substr(at + 3, end - at - 3);
    std::size_t semi = body.find(';');
    Command c;
    // Without a semicolon semi is npos, and the whole body counts as keys.
    std::string keys = body.substr(0, semi);
    c.payload = semi == std::string::npos ? "" : body.substr(semi + 1);
    std::size_t start = 0;
    while (start < keys.size()) {
      std::size_t comma = keys.find(',', start);
      // After the last comma the count is huge, and substr cuts it at the end of the string.
      std::string kv = keys.substr(start, comma - start);
      c.keys[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    list.push_back(c);
    at = end + 2;
  }
  return list;
}

TEST(KittyShowPng, SendsThePngInChunksThatDecodeToTheImage) {
  // Noise compresses badly, so the PNG needs many chunks.
  std::mt19937 rng(3);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * 40 * 3);
  // Each colour channel is 0 or 255 on its own; the fixed seed gives the same image on every run.
  for (auto& v : rgb) v = static_cast<std::uint8_t>(rng() % 2 ? 255 : 0);
  std::vector<std::uint8_t> png = encodePng(rgb, kScreenWidth, 40);

  std::vector<Command> list = commands(kittyShowPng(png, 1));
  // More than two chunks means there is a first, a middle and a last one to check.
  ASSERT_GT(list.size(), 2U);
  const auto& first = list.front().keys;
  EXPECT_EQ(first.at("a"), "T");
  EXPECT_EQ(first.at("f"), "100");
  EXPECT_EQ(first.at("i"), "1");
  // Asks the terminal to send no replies, which would otherwise arrive as keyboard input.
  EXPECT_EQ(first.at("q"), "2");
  EXPECT_EQ(first.at("C"), "1");
  // No cell sizing: the image keeps its own pixel size.
  EXPECT_EQ(first.count("c") + first.count("r") + first.count("w") + first.count("h"), 0U);
  std::string all;
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].keys.at("m"), i + 1 < list.size() ? "1" : "0") << "chunk " << i;
    EXPECT_LE(list[i].payload.size(), kKittyChunkBytes);
    if (i + 1 < list.size()) {
      // Four characters hold three whole bytes, so padding can occur only in the last chunk and
      // the joined payloads decode as one text.
      EXPECT_EQ(list[i].payload.size() % 4, 0U);
    }
    all += list[i].payload;
  }

  // coreutils' base64 decodes the payload; libpng reads the image back.
  fs::path dir = fs::temp_directory_path() / ("regiscan-kitty-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // shell reads it.
  std::ofstream(dir / "payload.b64") << all;
  std::string command = "base64 -d " + (dir / "payload.b64").string() + " > " + (dir / "image.png").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  int width = 0, height = 0;
  EXPECT_EQ(readPng((dir / "image.png").string(), width, height), rgb);
  EXPECT_EQ(width, kScreenWidth);
  EXPECT_EQ(height, 40);
  fs::remove_all(dir);
}

// Scaled over cells, the first command names them; the chunks after it carry only m= as before.
TEST(KittyShowPng, ScaledOverCellsNamesThemInTheFirstCommandOnly) {
  std::vector<std::uint8_t> png = encodePng(std::vector<std::uint8_t>(640 * 400 * 3, 255), 640, 400);
  std::vector<Command> list = commands(kittyShowPng(png, 1, 80, 23));
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().keys.at("c"), "80");
  EXPECT_EQ(list.front().keys.at("r"), "23");
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i].keys.size(), 1U) << "chunk " << i;
  // Either count missing: no scaling at all.
  EXPECT_EQ(commands(kittyShowPng(png, 1, 80, 0)).front().keys.count("c"), 0U);
}

TEST(KittyDeleteImage, DeletesTheImageAndItsData) {
  std::vector<Command> list = commands(kittyDeleteImage(1));
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].keys.at("a"), "d");
  // Case matters: a lowercase i removes the image from the screen without freeing its stored data.
  EXPECT_EQ(list[0].keys.at("d"), "I");
  EXPECT_EQ(list[0].keys.at("i"), "1");
}

}  // namespace
}  // namespace regiscan::terminal
