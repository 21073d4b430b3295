#pragma once
// What the tests that run the built program on a virtual X server share: a folder of their own,
// a shell script run under xvfb-run, windows read back from the server, and the tones of a
// recorded sound told from its samples.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "output/png_writer.h"
#include "tests/support/file_text.h"
#include "tests/support/shell_output.h"
#include "tests/support/tools.h"
#include "tests/support/xvfb.h"

namespace regiscan::xvfb {

using ::regiscan::testing::fileText;

namespace fs = std::filesystem;

inline const std::string kProgram = std::string(REGISCAN_BINARY_DIR) + "/regiscan";
// The program with its window's picture held still where REGISCAN_WINDOW_HOLD_AT says.
inline const std::string kHeldProgram = REGISCAN_HELD_WINDOW;

// The exit code of a shell command, or -1 when it did not exit.
inline int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 16-bit mono samples of a WAV file (its 44-byte header skipped) or of a raw file.
inline std::vector<std::int16_t> samplesOf(const fs::path& path, bool wav) {
  std::string bytes = fileText(path);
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
inline std::vector<Tone> tonesOf(const std::vector<std::int16_t>& s) {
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
  int sign = 0;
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

// The codes of the passes of a trace, pass 1 first.
inline std::vector<std::string> tracedCodes(const std::string& trace) {
  std::vector<std::string> codes;
  std::regex codeField("\"code\":\"([0-9]+)\"");
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, codeField)) codes.push_back(m[1]);
  }
  return codes;
}

// The shell command that reads a bar code from the picture `input` (an ImageMagick input): light
// bars on black are inverted to dark on light first, and given a light margin as a scanner needs.
inline std::string barCodeReader(const std::string& input) {
  return "convert " + input + " -negate -bordercolor white -border 40 png:- | zbarimg -q --raw - 2>/dev/null";
}

// What a bar-code reader finds in a PNG of the window.
inline std::string barCodeIn(const std::string& png) {
  std::string out = testing::commandOutput(barCodeReader("'" + png + "'"));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// SIGTERM ends the program at once, as XScreenSaver expects of the programs it runs: some 40 ms on
// a quiet machine. The bound only tells "at once" from "at a timeout or never": the suite runs
// many X servers side by side, and a sanitized build spends up to a second more in its exit-time
// leak check on a loaded machine.
inline const int kEndWithinMs = std::getenv("REGISCAN_SANITIZER_RUN") ? 2000 : 500;

#ifdef REGISCAN_TEST_XWINDOW
inline const std::string kXWindow = REGISCAN_TEST_XWINDOW;
#else
inline const std::string kXWindow;
#endif

// The script's lines that open the helper's window of `size` ("W H"): XWINDOW runs the helper, the
// window's id is in ID (hex) and DEC (decimal), and the helper's process in HELPER and added to
// $helpers.
inline std::string openWindow(const std::string& size) {
  return "XWINDOW='" + (kXWindow.empty() ? std::string("false") : kXWindow) + "'\n$XWINDOW " + size +
         " >id.txt &\nHELPER=$!; helpers=\"$helpers $HELPER\"\n"
         "waitUntil 'grep -q x id.txt 2>/dev/null' || exit 1\n"
         "ID=$(cat id.txt); DEC=$(printf %d $ID)\n";
}

// The ways a program is told to draw into a window it did not open, as XScreenSaver and its
// settings dialog tell it: in `start`, REGISCAN is the program, ID and DEC the window's id.
struct EmbedStart {
  const char* what;
  const char* start;
  bool root;  // the root window rather than the helper's
};
inline constexpr EmbedStart kEmbedStarts[] = {
    {"environmentHex", "XSCREENSAVER_WINDOW=$ID $REGISCAN", false},
    {"environmentDecimal", "XSCREENSAVER_WINDOW=$DEC $REGISCAN", false},
    {"windowIdOption", "$REGISCAN -window-id $DEC", false},
    // The settings dialog's preview: its own spellings, the id as the next word.
    {"settingsPreview", "$REGISCAN --root --window-id $ID", false},
    {"root", "$REGISCAN -root", true},
};
inline void PrintTo(const EmbedStart& e, std::ostream* os) { *os << e.what; }

// The script's lines that end the program in `pid` by SIGTERM: whether it was still running just
// before in alive.txt, its exit code in rc.txt, the milliseconds from the signal to its end in ms.txt.
inline const std::string kEndBySigterm =
    "kill -0 $pid 2>/dev/null && echo running >alive.txt\n"
    "t0=$(date +%s%N); kill -TERM $pid; wait $pid; rc=$?; t1=$(date +%s%N)\n"
    "echo $rc >rc.txt; echo $(( (t1 - t0) / 1000000 )) >ms.txt\n";

// A test with a folder of its own, which runs shell scripts on a virtual X server.
class XvfbTest : public ::testing::Test {
 protected:
  // Ends the test (REGISCAN_NEED) unless xvfb-run, xwd, ImageMagick and the built program are there.
  void SetUp() override {
    for (const char* tool : {"xvfb-run", "xwd", "convert"}) {
      REGISCAN_NEED_TOOL(tool);
    }
    for (const std::string& program : {kProgram, kHeldProgram}) {
      REGISCAN_NEED(fs::exists(program), program << " is not built");
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    dir_ = fs::temp_directory_path() / ("regiscan-window-test-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // A failed test leaves its folder behind for a look at what the program and the script said.
  void TearDown() override {
    if (dir_.empty()) return;
    if (HasFailure()) {
      std::cerr << "the test's files are kept in " << dir_.string() << "\n";
    } else {
      fs::remove_all(dir_);
    }
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs `script` (sh) in the test's folder on a virtual X server of its own with a screen of
  // `screen` ("WxH"), REGISCAN standing for the program and REGISCAN_HELD for the program that
  // holds its picture still. The script may call
  //   waitUntil 'CONDITION'  polls the shell condition, giving up (status 1) after a minute;
  //   waitFor TEXT           waits for TEXT in err.txt;
  //   showsCode XWD-ARGS     true when a bar-code reader finds a code in the window xwd grabs;
  //   paintedTo W H          true when the pixel at (W-1, H-1) of window $ID is black (the helper's
  //                          window is grey until the program paints it);
  //   waitsForReader PID     true while process PID waits for the reader of a FIFO it is to write
  //                          (as testing::waitsForFifoReader tells it).
  // `serverOptions` go to the X server as they are (say "-extension MIT-SHM").
  int underXvfb(const std::string& script, const std::string& screen = "1024x768",
                const std::string& serverOptions = "") {
    std::ofstream(dir_ / "script.sh")
        << "REGISCAN='" << kProgram << "'\nREGISCAN_HELD='" << kHeldProgram << "'\ncd '" << dir_.string()
        << "'\n"
        << "waitUntil() { i=0; until eval \"$1\"; do i=$((i+1)); [ $i -gt 1200 ] && return 1; sleep 0.05; "
           "done; }\n"
        << "waitFor() { text=$1; waitUntil 'grep -q \"$text\" err.txt 2>/dev/null'; }\n"
        << "showsCode() { xwd -silent \"$@\" | " << barCodeReader("xwd:-") << " >/dev/null; }\n"
        << "paintedTo() { [ \"$(xwd -silent -id $ID | convert xwd:- -crop 1x1+$(($1-1))+$(($2-1)) "
           "-format '%[fx:int(255*maxima)]' info: 2>/dev/null)\" = 0 ]; }\n"
        << "waitsForReader() { for t in /proc/$1/task/*; do { read -r n fds count ms rest <$t/syscall; } "
           "2>/dev/null || continue; [ \"$n\" = 7 ] && [ \"$count\" = 0x2 ] && [ $((ms)) -le 50 ] && return "
           "0; "
           "grep -q wait_for_partner $t/wchan 2>/dev/null && return 0; done; return 1; }\n"
        << script;
    // The program looks at the display once before it opens its window: the server must not reset.
    return testing::underXvfb(path("script.sh"), screen, path("xvfb.txt"), serverOptions);
  }

  // The script ran, and the program in it ended with exit code 0.
  void expectCleanEnd(int status) {
    ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt");
    EXPECT_EQ(fileText(dir_ / "rc.txt"), "0\n") << fileText(dir_ / "err.txt");
  }

  // A window as the X server held it, read back with xwd and decoded by ImageMagick.
  std::vector<std::uint8_t> grabbed(const std::string& xwdName, int& width, int& height) {
    EXPECT_EQ(run("convert xwd:" + path(xwdName) + " png:" + path(xwdName + ".png")), 0);
    return readPng(path(xwdName + ".png"), width, height);
  }

  fs::path dir_;
};

}  // namespace regiscan::xvfb
