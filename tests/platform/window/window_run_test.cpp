// The built program run in a window on a virtual X server, compared with the headless platform:
// the picture read back from the X server, the text left on standard output, and the sound the
// live audio path played.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/png_writer.h"
#include "platform/window/window_host.h"

namespace regiscan {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(REGISCAN_BINARY_DIR) + "/regiscan";

bool haveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 16-bit mono samples of a WAV file (its 44-byte header skipped) or of a raw file.
std::vector<std::int16_t> samplesOf(const fs::path& path, bool wav) {
  std::string bytes = readFile(path);
  std::size_t from = wav ? 44 : 0;
  std::vector<std::int16_t> s;
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    s.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                          (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
  }
  return s;
}

struct Tone {
  double start = 0;   // seconds from the first sample of the stream
  double length = 0;  // seconds
  double pitch = 0;   // hertz
};

// The tones of a square-wave stream told by its zero crossings alone: half periods of one pitch in
// a row make a tone; a change of pitch or a stretch of silence ends it. The one or two half periods
// where two pitches meet are left out.
std::vector<Tone> tonesOf(const std::vector<std::int16_t>& s) {
  std::vector<std::size_t> crossings;
  int sign = 0;
  std::size_t lastSound = 0;
  std::vector<Tone> tones;
  auto close = [&](std::size_t first, std::size_t last, std::size_t count) {
    if (count < 6) return;
    Tone t;
    t.start = static_cast<double>(first) / 48000;
    t.length = static_cast<double>(last - first) / 48000;
    t.pitch = (count - 1) / (2.0 * t.length);
    // A tone is heard for whole half periods: count the last one too.
    t.length += t.length / (count - 1);
    tones.push_back(t);
  };
  std::size_t first = 0, previous = 0, count = 0;
  double half = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) continue;
    int now = s[i] > 0 ? 1 : -1;
    bool silentBefore = i - lastSound > 48;  // 1 ms of silence ends a tone
    lastSound = i;
    if (now == sign && !silentBefore) continue;
    sign = now;
    if (count > 0 && !silentBefore) {
      double h = static_cast<double>(i - previous);
      if (count == 1 || std::abs(h - half) <= 0.08 * half) {
        half = count == 1 ? h : half + (h - half) / static_cast<double>(count);
        previous = i;
        ++count;
        continue;
      }
    }
    close(first, previous, count);
    first = previous = i;
    count = 1;
    half = 0;
  }
  close(first, previous, count);
  return tones;
}

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xvfb-run", "xwd", "convert"}) {
      if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
    dir_ = fs::temp_directory_path() / ("regiscan-window-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(run(kProgram + " --display=none --passes=3 --frames=" + path("frames") + " --snapshot=" +
                  path("final.png") + " --audio-out=" + path("sound.wav") + " >" + path("headless.txt")),
              0);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs `script` (sh) on a virtual X server of its own, with REGISCAN standing for the program.
  int underXvfb(const std::string& script) {
    std::ofstream(dir_ / "script.sh") << "REGISCAN='" << kProgram << "'\ncd '" << dir_.string() << "'\n"
                                      << "waitFor() { i=0; while ! grep -q \"$1\" err.txt 2>/dev/null; do "
                                         "i=$((i+1)); [ $i -gt 1200 ] && return 1; sleep 0.05; done; }\n"
                                      << script;
    // Servers of tests run side by side must not collide: each starts looking from its own number.
    int server = 100 + ::getpid() % 800;
    return run("xvfb-run -a -n " + std::to_string(server) + " -s '-screen 0 1024x768x24' sh " +
               path("script.sh") + " >" + path("xvfb.txt") + " 2>&1");
  }

  // The script ran, and the program in it ended with exit code 0.
  void expectCleanEnd(int status) {
    ASSERT_EQ(status, 0) << readFile(dir_ / "xvfb.txt");
    EXPECT_EQ(readFile(dir_ / "rc.txt"), "0\n") << readFile(dir_ / "err.txt");
  }

  // The window as the X server holds it, read back with xwd and decoded by ImageMagick.
  std::vector<std::uint8_t> grabbed(const std::string& xwdName, int& width, int& height) {
    EXPECT_EQ(run("convert xwd:" + path(xwdName) + " png:" + path(xwdName + ".png")), 0);
    return readPng(path(xwdName + ".png"), width, height);
  }

  fs::path dir_;
};

TEST_F(WindowRun, ShowsWhatTheHeadlessPlatformComposesAndWritesTheSameText) {
  // The second pass's picture stays on view from just after its beep starts until the next beep:
  // hold the window still 0.1 s into that beep, told by the headless sound.
  std::vector<Tone> tones = tonesOf(samplesOf(path("sound.wav"), true));
  ASSERT_GE(tones.size(), 4u);
  double holdAt = tones[2].start + 0.1;
  int status = underXvfb(
      "REGISCAN_WINDOW_HOLD_AT=" + std::to_string(holdAt) +
      " SDL_AUDIODRIVER=dummy $REGISCAN --display=window --passes=3 --scale=1 >out.txt 2>err.txt &\n"
      "pid=$!\n"
      "waitFor 'window held' && xwd -silent -name regiscan -out mid.xwd\n"
      "waitFor 'final screen' && xwd -silent -name regiscan -out final.xwd\n"
      "wait $pid; echo $? >rc.txt\n");
  ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));
  EXPECT_EQ(readFile(dir_ / "out.txt"), readFile(dir_ / "headless.txt"));

  int w = 0, h = 0, rw = 0, rh = 0;
  std::vector<std::uint8_t> mid = grabbed("mid.xwd", w, h);
  std::vector<std::uint8_t> frame = readPng(path("frames/frame-000002.png"), rw, rh);
  ASSERT_EQ(w, rw);
  ASSERT_EQ(h, rh);
  EXPECT_TRUE(mid == frame) << "the held picture differs from the headless frame of pass 2";

  std::vector<std::uint8_t> final = grabbed("final.xwd", w, h);
  std::vector<std::uint8_t> snapshot = readPng(path("final.png"), rw, rh);
  ASSERT_EQ(w, rw);
  ASSERT_EQ(h, rh);
  ASSERT_EQ(final.size(), snapshot.size());
  // The text's own colour, from the payment lines of the snapshot.
  std::uint8_t text = *std::max_element(snapshot.begin(), snapshot.end());
  ASSERT_GT(text, 0);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < final.size(); ++i) {
    int x = static_cast<int>(i / 3 % static_cast<std::size_t>(w));
    int y = static_cast<int>(i / 3 / static_cast<std::size_t>(w));
    // The cursor at row 23, column 1 blinks: its two lines may be lit.
    bool cursor = x < 8 && (y == 366 || y == 367);
    if (final[i] != snapshot[i] && !(cursor && final[i] == text)) ++differing;
  }
  EXPECT_EQ(differing, 0u) << "the final screen differs from the headless snapshot";
}

TEST_F(WindowRun, PlaysTheHeadlessSoundLive) {
  int status = underXvfb(
      "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=live.raw $REGISCAN --display=window --passes=3 --scale=1 "
      ">out.txt 2>err.txt; echo $? >rc.txt\n");
  ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));

  std::vector<Tone> want = tonesOf(samplesOf(path("sound.wav"), true));
  std::vector<Tone> got = tonesOf(samplesOf(path("live.raw"), false));
  // Three ordinary beeps, 792 Hz then 660 Hz for 109.9 ms each, back to back; the last cut short
  // by the end of the program.
  ASSERT_EQ(want.size(), 6u);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    EXPECT_NEAR(want[i].pitch, i % 2 == 0 ? 792.0 : 660.0, 4.0);
    EXPECT_NEAR(got[i].pitch, want[i].pitch, want[i].pitch * 0.005);
    if (i + 1 < want.size()) {
      EXPECT_NEAR(want[i].length, 0.1099, 0.0015);
      EXPECT_NEAR(got[i].length, want[i].length, 0.001);
      // No gap: the next tone starts where this one ends, as in the headless sound.
      EXPECT_NEAR(got[i + 1].start - got[i].start, want[i + 1].start - want[i].start, 0.001);
    } else {
      // Samples the device had taken before the cut still play: at most one of its 10 ms blocks.
      EXPECT_NEAR(got[i].length, want[i].length + 0.005, 0.0065);
    }
  }
}

TEST_F(WindowRun, TheWindowsQuitRequestEndsAScriptedRun) {
  // A thousand passes would take minutes; SIGTERM (as a window close, a quit request) ends it.
  int status = underXvfb(
      "REGISCAN_WINDOW_HOLD_AT=0.3 SDL_AUDIODRIVER=dummy $REGISCAN --display=window "
      "--passes=1000 >out.txt 2>err.txt &\n"
      "pid=$!\n"
      "waitFor 'window held' && kill -TERM $pid\n"
      "wait $pid; echo $? >rc.txt\n");
  ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));
  std::string out = readFile(dir_ / "out.txt");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 25);
}

TEST(WindowDisplay, IsNotReachableWithoutADisplay) {
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
    ::unsetenv(name);
  }
  EXPECT_FALSE(windowDisplayReachable());
  for (const auto& [name, value] : saved) ::setenv(name, value.c_str(), 1);
}

}  // namespace
}  // namespace regiscan
