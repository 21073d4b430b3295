// The program on a pseudo-terminal whose other end the test plays: answering the graphics query
// as kitty, a sixel terminal, a plain one or not at all, and counting the bells.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/terminal/sixel_terminal.h"

namespace regiscan {
namespace {

struct QueryCase {
  const char* what;
  const char* answer;  // nullptr: the terminal says nothing
  const char* expected;
  const char* notExpected;
};

// Names the case in test listings rather than dumping its bytes.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.what; }

// A case's description as a test name: letters and digits, the rest underscores.
struct {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string n = info.param.what;
    for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
  }
} constexpr caseName;

struct PtyRun {
  std::string output;
  int status = -1;
};

// Runs the program with `arguments` on a fresh pseudo-terminal of `size` (by default 80 x 25 cells
// of 800 x 500 pixels), with no sound device to be had; answers the primary device attributes
// query with `answer` once it has been written in full.
PtyRun runOnPty(const std::vector<std::string>& arguments, const char* answer,
                winsize size = {25, 80, 800, 500}) {
  PtyRun run;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("TMUX");
    ::unsetenv("STY");
    ::setenv("SDL_AUDIODRIVER", "none", 1);
    std::string program = REGISCAN_BINARY_DIR "/regiscan";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> words = arguments;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  bool answered = answer == nullptr;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[65536];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program has ended and closed the terminal
    run.output.append(buffer, static_cast<std::size_t>(n));
    if (!answered && run.output.find("\x1b[c") != std::string::npos) {
      std::string a = answer;
      EXPECT_EQ(::write(master, a.data(), a.size()), static_cast<ssize_t>(a.size()));
      answered = true;
    }
  }
  ::waitpid(pid, &run.status, 0);
  ::close(master);
  return run;
}

class GraphicsQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(GraphicsQuery, AutoUsesWhatTheTerminalAnswers) {
  const QueryCase& c = GetParam();
  // Two passes: the first is shown whole while the second is drawn.
  PtyRun run = runOnPty({"--display=terminal", "--passes=2"}, c.answer);
  ASSERT_TRUE(WIFEXITED(run.status)) << c.what;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.what;
  // The query: the kitty graphics query first, the device attributes last.
  std::size_t kitty = run.output.find("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\");
  std::size_t attributes = run.output.find("\x1b[c");
  ASSERT_NE(kitty, std::string::npos) << c.what;
  EXPECT_LT(kitty, attributes) << c.what;
  EXPECT_NE(run.output.find(c.expected, attributes), std::string::npos) << c.what;
  EXPECT_EQ(run.output.find(c.notExpected), std::string::npos) << c.what;
}

// Sixel images begin "ESC P ... q", kitty images "ESC _ G a=T", cells are block elements (U+2580..).
INSTANTIATE_TEST_SUITE_P(
    Answers, GraphicsQuery,
    ::testing::Values(QueryCase{"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", "\x1b_Ga=T", "\x1bP0;1;0q"},
                      QueryCase{"sixel", "\x1b[?62;4;22c", "\x1bP0;1;0q", "\x1b_Ga=T"},
                      QueryCase{"parameter 42 only", "\x1b[?64;42c", "\xE2\x96", "\x1bP0;1;0q"},
                      QueryCase{"no answer", nullptr, "\xE2\x96", "\x1b_Ga=T"}),
    caseName);

struct BellCase {
  const char* what;
  const char* switches;
  std::size_t bells;
};

void PrintTo(const BellCase& c, std::ostream* os) { *os << c.what; }

class Bells : public ::testing::TestWithParam<BellCase> {};

// Without a sound device each beep rings the bell once, although the beeps follow each other
// without a gap; "/s" silences the bell too.
TEST_P(Bells, RingOncePerBeep) {
  const BellCase& c = GetParam();
  std::vector<std::string> arguments = {"--display=terminal", "--graphics=cells", "--passes=3"};
  if (*c.switches) arguments.push_back(c.switches);
  PtyRun run = runOnPty(arguments, nullptr);
  ASSERT_TRUE(WIFEXITED(run.status)) << c.what;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\a'), static_cast<std::ptrdiff_t>(c.bells))
      << c.what;
}

INSTANTIATE_TEST_SUITE_P(Switches, Bells,
                         ::testing::Values(BellCase{"ordinary beep", "", 3},
                                           BellCase{"second sound", "/f", 3}, BellCase{"silent", "/s", 0}),
                         caseName);

struct SixelPlaceCase {
  const char* what;
  unsigned short columns, rows, width, height;
  int top, left;  // the cell of the image's top-left pixel
  int lines;      // graphics lines in the image
};

void PrintTo(const SixelPlaceCase& c, std::ostream* os) { *os << c.what; }

class SixelPlacement : public ::testing::TestWithParam<SixelPlaceCase> {};

// A sixel terminal scrolls when the row below an image is past its last row, which would lift the
// picture by a row and lose its top notice row: the image never reaches the last row, and the
// machine rows it leaves out are drawn as characters below it.
TEST_P(SixelPlacement, NothingScrollsAndTheImageStaysWhereItWasPut) {
  const SixelPlaceCase& c = GetParam();
  PtyRun run = runOnPty({"--display=terminal", "--graphics=sixel", "--passes=3"}, "\x1b[?62;4;22c",
                        winsize{c.rows, c.columns, c.width, c.height});
  ASSERT_TRUE(WIFEXITED(run.status)) << c.what;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.what;
  testing::SixelTerminal terminal(c.columns, c.rows);
  terminal.feed(run.output);
  EXPECT_EQ(terminal.scrolled, 0) << c.what;
  ASSERT_FALSE(terminal.images.empty()) << c.what;
  for (const auto& image : terminal.images) {
    EXPECT_EQ(image.row, c.top) << c.what;
    EXPECT_EQ(image.column, c.left) << c.what;
    EXPECT_EQ(image.width, 640) << c.what;
    EXPECT_EQ(image.height, c.lines) << c.what;
    int bottom = image.row + (image.height + 15) / 16 - 1;
    EXPECT_LT(bottom, static_cast<int>(c.rows)) << c.what;
    for (int row : terminal.writtenRows) EXPECT_GT(row, bottom) << c.what << ": a character over the image";
  }
}

// Cells of 8 x 16 pixels: the machine's own. 80 x 25 and 80 x 24 hold the image only without its
// last text row; 100 x 30 holds all of it, centred.
INSTANTIATE_TEST_SUITE_P(Sizes, SixelPlacement,
                         ::testing::Values(SixelPlaceCase{"80 x 25", 80, 25, 640, 400, 1, 1, 384},
                                           SixelPlaceCase{"80 x 24", 80, 24, 640, 384, 1, 1, 368},
                                           SixelPlaceCase{"100 x 30", 100, 30, 800, 480, 3, 11, 400}),
                         caseName);

struct AroundCase {
  const char* what;
  const char* graphics;
  const char* answer;
};

void PrintTo(const AroundCase& c, std::ostream* os) { *os << c.what; }

class LargerTerminal : public ::testing::TestWithParam<AroundCase> {};

// 120 x 40 cells of 8 x 16 pixels: the picture in the middle (machine row 1, column 1 at terminal
// row 8, column 21) and everything the terminal erases, around it too, black.
TEST_P(LargerTerminal, CentresThePictureOnBlack) {
  const AroundCase& c = GetParam();
  PtyRun run = runOnPty({"--display=terminal", std::string("--graphics=") + c.graphics, "--passes=2", "/s"},
                        c.answer, winsize{40, 120, 960, 640});
  ASSERT_TRUE(WIFEXITED(run.status)) << c.what;
  testing::SixelTerminal terminal(120, 40);
  terminal.feed(run.output);
  ASSERT_FALSE(terminal.erasedWith.empty()) << c.what;
  for (int background : terminal.erasedWith) EXPECT_EQ(background, 40) << c.what;
  EXPECT_EQ(terminal.scrolled, 0) << c.what;
  for (const auto& image : terminal.images) {
    EXPECT_EQ(image.row, 8) << c.what;
    EXPECT_EQ(image.column, 21) << c.what;
  }
  for (const auto& cell : terminal.written) {
    EXPECT_TRUE(cell.row >= 8 && cell.row <= 32 && cell.column >= 21 && cell.column <= 100)
        << c.what << ": a character at row " << cell.row << ", column " << cell.column;
  }
  if (std::string(c.graphics) == "cells") {
    EXPECT_FALSE(terminal.written.empty());
  } else {
    EXPECT_FALSE(terminal.images.empty() && run.output.find("\x1b_Ga=T") == std::string::npos) << c.what;
  }
  // Kitty places its image at the cursor, which stands there when the image is sent.
  if (std::string(c.graphics) == "kitty") {
    EXPECT_NE(run.output.find("\x1b[8;21H\x1b_Ga=T"), std::string::npos) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LargerTerminal,
                         ::testing::Values(AroundCase{"cells", "cells", nullptr},
                                           AroundCase{"sixel", "sixel", "\x1b[?62;4;22c"},
                                           AroundCase{"kitty", "kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace regiscan
