// The program on a pseudo-terminal whose other end the test plays: answering the graphics query
// as kitty, a sixel terminal, a plain one or not at all, and counting the bells.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/finished_outputs.h"
#include "tests/platform/terminal/sixel_terminal.h"
#include "tests/support/tools.h"
#include "tests/support/wait.h"

namespace regiscan::terminal {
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
  std::size_t resizedAt = 0;  // how much output had come when the terminal was resized
};

// What else a run on a pseudo-terminal has.
struct PtyExtras {
  std::vector<std::string> environment;  // NAME=value set, or NAME alone unset, after the defaults
  std::string keyWhenSeen;               // once the output holds this, the key "x" is typed
  std::string resizeWhenSeen;            // once the output holds this, the terminal becomes `resizeTo`
  winsize resizeTo{};
};

// Runs the program with `arguments` on a fresh pseudo-terminal of `size` (by default 80 x 25 cells
// of 800 x 500 pixels), with no sound device to be had; answers the primary device attributes
// query with `answer` once it has been written in full.
PtyRun runOnPty(const std::vector<std::string>& arguments, const char* answer,
                winsize size = {25, 80, 800, 500}, const PtyExtras& extras = {}) {
  PtyRun run;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("TMUX");
    ::unsetenv("STY");
    ::unsetenv("XTERM_VERSION");  // neither xterm nor mlterm, whose cells need no block elements
    ::unsetenv("MLTERM");
    ::setenv("SDL_AUDIODRIVER", "none", 1);
    for (const std::string& variable : extras.environment) {
      std::size_t equals = variable.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(variable.c_str());
      } else {
        ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
      }
    }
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
  bool typed = extras.keyWhenSeen.empty();
  bool resized = extras.resizeWhenSeen.empty();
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
    if (!resized && run.output.find(extras.resizeWhenSeen) != std::string::npos) {
      // The kernel tells the program by SIGWINCH.
      EXPECT_EQ(::ioctl(master, TIOCSWINSZ, &extras.resizeTo), 0);
      run.resizedAt = run.output.size();
      resized = true;
    }
    if (!typed && run.output.find(extras.keyWhenSeen) != std::string::npos) {
      EXPECT_EQ(::write(master, "x", 1), 1);
      typed = true;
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

struct FitCase {
  const char* what;
  unsigned short columns, rows, width, height;  // as the terminal's size tells them
  const char* answer;                           // the sixel terminal's answer, pixel reports first
  bool sixel;                                   // the picture is a sixel image, else cells
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.what; }

class PixelFit : public ::testing::TestWithParam<FitCase> {};

// A sixel terminal gets sixel images only where its text area holds the picture: 640 x 400 pixels
// in whole cells, or 640 x 384 in 24 rows. Pixels the terminal's size does not tell come from its
// answer to CSI 14 t or CSI 16 t; answers that make no cell a terminal could have are none.
TEST_P(PixelFit, AutoTakesTheImageOnlyWhereItFits) {
  const FitCase& c = GetParam();
  PtyRun run = runOnPty({"--display=terminal", "--passes=2", "/s"}, c.answer,
                        winsize{c.rows, c.columns, c.width, c.height});
  ASSERT_TRUE(WIFEXITED(run.status)) << c.what;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.what;
  std::size_t query = run.output.find("\x1b[c");
  ASSERT_NE(query, std::string::npos) << c.what;
  bool image = run.output.find("\x1bP0;1;0q", query) != std::string::npos;
  bool blocks = run.output.find("\xE2\x96", query) != std::string::npos;
  EXPECT_EQ(image, c.sixel) << c.what;
  EXPECT_EQ(blocks, !c.sixel) << c.what;
  EXPECT_EQ(run.output.find("regiscan needs"), std::string::npos) << c.what << ": the size line was shown";
}

constexpr const char* kSixelOnly = "\x1b[?62;4;22c";

INSTANTIATE_TEST_SUITE_P(
    Terminals, PixelFit,
    ::testing::Values(
        // xterm -ti vt340 with its default font: 6 x 13 cells and a border of 2 pixels each side.
        FitCase{"xterm default font 80x24", 80, 24, 484, 316, kSixelOnly, false},
        FitCase{"8x16 cells 80x24", 80, 24, 640, 384, kSixelOnly, true},
        FitCase{"8x15 cells 80x25", 80, 25, 640, 375, kSixelOnly, false},
        FitCase{"7x16 cells 90x25", 90, 25, 630, 400, kSixelOnly, false},
        FitCase{"7x16 cells 92x25", 92, 25, 644, 400, kSixelOnly, true},
        FitCase{"untold, no report", 80, 25, 0, 0, kSixelOnly, false},
        FitCase{"untold, text area reported", 80, 25, 0, 0, "\x1b[4;400;640t\x1b[?62;4;22c", true},
        FitCase{"untold, small text area reported", 80, 25, 0, 0, "\x1b[4;312;480t\x1b[?62;4;22c", false},
        FitCase{"untold, cell reported", 80, 25, 0, 0, "\x1b[6;16;8t\x1b[?62;4;22c", true},
        FitCase{"untold, 0 x 0 reported", 80, 25, 0, 0, "\x1b[4;0;0t\x1b[6;0;0t\x1b[?62;4;22c", false},
        FitCase{"untold, negative reported", 80, 25, 0, 0, "\x1b[4;-400;-640t\x1b[?62;4;22c", false},
        FitCase{"untold, enormous reported", 80, 25, 0, 0,
                "\x1b[4;999999;999999t\x1b[6;99999;99999t\x1b[?62;4;22c", false},
        FitCase{"enormous size", 80, 25, 65535, 65535, kSixelOnly, false}),
    caseName);

// Auto follows the terminal's size: cells while the text area is too small for the picture, the
// image once it has grown to hold it.
TEST(PixelFitResized, AGrownTerminalSwitchesFromCellsToTheImage) {
  PtyExtras extras;
  extras.resizeWhenSeen = "\xE2\x96";  // the first block element: cells are shown
  extras.resizeTo = winsize{25, 80, 800, 500};
  PtyRun run =
      runOnPty({"--display=terminal", "--passes=20", "/s"}, kSixelOnly, winsize{24, 80, 484, 316}, extras);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  ASSERT_GT(run.resizedAt, 0U) << "no cells before the resize";
  EXPECT_EQ(run.output.find("\x1bP0;1;0q"), run.output.find("\x1bP0;1;0q", run.resizedAt))
      << "an image before the resize";
  EXPECT_NE(run.output.find("\x1bP0;1;0q", run.resizedAt), std::string::npos) << "no image after the resize";
}

// Forced, sixel waits behind one line that names the pixels it needs and those there are; a key
// ends the show, and the line is said again on standard error once the screen is given back.
TEST(ForcedSixel, TooFewPixelsAreNamedInOneLine) {
  PtyExtras extras;
  extras.keyWhenSeen = "try --graphics=cells";
  PtyRun run = runOnPty({"--display=terminal", "--graphics=sixel", "/s"}, kSixelOnly,
                        winsize{24, 80, 484, 316}, extras);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.output.find("\x1bP0;1;0q"), std::string::npos) << "an image was sent";
  const std::string line =
      "needs 640 x 400 pixels for sixel (640 x 384 in 24 rows); this terminal has 480 x 312; try "
      "--graphics=cells";
  std::size_t restored = run.output.find("\x1b[?1049l");
  ASSERT_NE(restored, std::string::npos);
  EXPECT_NE(run.output.find("\r\nregiscan: " + line + "\r\n", restored), std::string::npos)
      << run.output.substr(restored);
  // On the screen while it waits, in rows shorter than the terminal.
  std::size_t shown = run.output.find("regiscan needs 640 x 400 pixels for sixel");
  ASSERT_LT(shown, restored);
  EXPECT_EQ(run.output.find("80 x 24 (now"), std::string::npos);
}

// A folder of terminfo entries made for a test with tic, removed with it.
class PrivateTerminfo {
 public:
  PrivateTerminfo()
      : dir_(std::filesystem::temp_directory_path() / ("regiscan-terminfo-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "entries.src")
        << "regiscan-nocup|a printing terminal,\n\tcols#80, lines#24, bel=^G, cr=\\r,\n";
    made_ =
        std::system(
            ("tic -o " + dir_.string() + " " + (dir_ / "entries.src").string() + " 2>/dev/null").c_str()) ==
        0;
    std::filesystem::create_directories(dir_ / "r");
    std::ofstream(dir_ / "r" / "regiscan-broken") << "not a terminfo entry";
  }
  ~PrivateTerminfo() { std::filesystem::remove_all(dir_); }
  bool made() const { return made_; }
  std::string path() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
  bool made_ = false;
};

struct TermCase {
  const char* what;
  std::vector<std::string> environment;
  std::vector<std::string> arguments;
  const char* mentions;  // nullptr: the show plays
};

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.what; }

class TermNamesNoTerminal : public ::testing::TestWithParam<TermCase> {};

// A terminal that TERM says cannot show the show is exit 2 with one line naming TERM, before a
// single escape byte; a name with no terminfo entry here still plays.
TEST_P(TermNamesNoTerminal, EndsInOneLineBeforeAnythingIsWritten) {
  const TermCase& c = GetParam();
  PrivateTerminfo terminfo;
  REGISCAN_NEED(terminfo.made(), "tic cannot make a terminfo entry here");
  PtyExtras extras;
  extras.environment = {"TERMINFO=" + terminfo.path(), "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  extras.environment.insert(extras.environment.end(), c.environment.begin(), c.environment.end());
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"--passes=1", "/s"});
  PtyRun run = runOnPty(arguments, nullptr, winsize{25, 80, 800, 500}, extras);
  ASSERT_TRUE(WIFEXITED(run.status)) << c.what;
  if (c.mentions == nullptr) {
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.what << ": " << run.output;
    EXPECT_NE(run.output.find("\x1b[?1049h"), std::string::npos) << c.what;
    return;
  }
  EXPECT_EQ(WEXITSTATUS(run.status), 2) << c.what;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << c.what << ": " << run.output;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << c.what << ": " << run.output;
  EXPECT_EQ(run.output.rfind("regiscan: ", 0), 0U) << run.output;
  EXPECT_NE(run.output.find(c.mentions), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("try --display=none"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Names, TermNamesNoTerminal,
    ::testing::Values(TermCase{"dumb", {"TERM=dumb"}, {"--display=terminal"}, "TERM=dumb"},
                      TermCase{"dumb with auto", {"TERM=dumb"}, {}, "TERM=dumb"},
                      TermCase{"unset", {"TERM"}, {"--display=terminal"}, "TERM is not set"},
                      TermCase{"unset with auto", {"TERM"}, {}, "TERM is not set"},
                      TermCase{"no cursor addressing",
                               {"TERM=regiscan-nocup"},
                               {"--display=terminal"},
                               "TERM=regiscan-nocup: its terminfo entry has no cursor addressing"},
                      TermCase{"unreadable entry",
                               {"TERM=regiscan-broken"},
                               {},
                               "TERM=regiscan-broken: its terminfo entry"},
                      TermCase{"no entry here", {"TERM=regiscan-nowhere"}, {"--display=terminal"}, nullptr},
                      TermCase{"xterm-kitty", {"TERM=xterm-kitty"}, {"--display=terminal"}, nullptr}),
    caseName);

// A private folder of locales made with localedef, removed with it; empty where it cannot be made.
class PrivateLocales {
 public:
  PrivateLocales()
      : dir_(std::filesystem::temp_directory_path() / ("regiscan-locales-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~PrivateLocales() { std::filesystem::remove_all(dir_); }
  // Makes `name` from the locale source `source` and the charmap `charmap`; whether it could.
  bool make(const std::string& source, const std::string& charmap, const std::string& name) {
    std::string command =
        "localedef -f " + charmap + " -i " + source + " " + (dir_ / name).string() + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(dir_ / name);
  }
  std::string path() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
};

// `bytes` in `charset` as UTF-8, by the C library's iconv.
std::string toUtf8(const std::string& bytes, const char* charset) {
  iconv_t cd = ::iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = bytes;
  std::string out(in.size() * 4 + 16, '\0');
  char* inPointer = in.data();
  char* outPointer = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  std::size_t done = ::iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - outLeft);
  return out;
}

// The characters outside ASCII and the block elements, each once.
std::set<std::string> textCharacters(const std::string& utf8) {
  std::set<std::string> found;
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::string c = utf8.substr(i, n);
    bool block =
        c.size() == 3 && c.compare(0, 2, "\xE2\x96") == 0 && static_cast<unsigned char>(c[2]) <= 0x9F;
    if (n > 1 && !block) found.insert(c);
    i += n;
  }
  return found;
}

// Under EUC-JP the terminal gets every character a UTF-8 terminal gets, in EUC-JP; under Latin-1
// the yen sign of every price, and no line about the rest. The bill's lines come whole.
TEST(LocaleCharset, EveryCharacterTheLocalesCharsetHasShows) {
  PrivateLocales locales;
  REGISCAN_NEED(locales.make("ja_JP", "EUC-JP", "ja_JP.eucJP") &&
                    locales.make("de_DE", "ISO-8859-1", "de_DE.ISO-8859-1"),
                "localedef cannot make the locales here (the package locales has their sources)");
  const std::vector<std::string> arguments = {"--display=terminal", "--graphics=cells", "--passes=2", "/s"};
  PtyRun utf8 = runOnPty(arguments, nullptr);
  PtyExtras euc;
  euc.environment = {"LOCPATH=" + locales.path(), "LC_ALL=ja_JP.eucJP"};
  PtyRun eucJp = runOnPty(arguments, nullptr, winsize{25, 80, 800, 500}, euc);
  PtyExtras latin;
  latin.environment = {"LOCPATH=" + locales.path(), "LC_ALL=de_DE.ISO-8859-1"};
  PtyRun latin1 = runOnPty(arguments, nullptr, winsize{25, 80, 800, 500}, latin);
  for (const PtyRun* run : {&utf8, &eucJp, &latin1}) {
    ASSERT_TRUE(WIFEXITED(run->status));
    EXPECT_EQ(WEXITSTATUS(run->status), 0);
  }

  std::string fromEuc = toUtf8(eucJp.output, "EUC-JP");
  ASSERT_FALSE(fromEuc.empty()) << "not EUC-JP";
  std::set<std::string> expected = textCharacters(utf8.output);
  // EUC-JP writes the yen sign and the overline as JIS X 0201 does, at 0x5C and 0x7E.
  expected.erase("\u00A5");
  expected.erase("\u203E");
  EXPECT_GT(expected.size(), 40U);
  EXPECT_EQ(textCharacters(fromEuc), expected);
  for (const char* line :
       {"\u5186\u9802\u6234\u3044\u305F\u3057\u307E\u3059\u3002",
        "\u3042\u308A\u304C\u3068\u3046\u3054\u3056\u3044\u307E\u3057\u305F\u3002\u307E\u305F"}) {
    EXPECT_NE(fromEuc.find(line), std::string::npos) << line;
  }

  // Latin-1 has the yen sign: every price shows it, where a UTF-8 terminal gets U+00A5.
  std::size_t yens = 0;
  for (std::size_t at = utf8.output.find("\u00A5"); at != std::string::npos;
       at = utf8.output.find("\u00A5", at + 1))
    ++yens;
  EXPECT_GT(yens, 0U);
  EXPECT_EQ(static_cast<std::size_t>(std::count(latin1.output.begin(), latin1.output.end(), '\xA5')), yens);
  // What the charset lacks is "?", as the manual says: nothing is said of it at run time.
  EXPECT_EQ(latin1.output.find("regiscan:"), std::string::npos) << latin1.output;
}

// The parameters of every SGR sequence (CSI ... m) in `bytes`, each as written ("0;97;40").
std::vector<std::string> sgrParameters(const std::string& bytes) {
  std::vector<std::string> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
    std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && bytes[end] == 'm') found.push_back(bytes.substr(at + 2, end - at - 2));
  }
  return found;
}

// Whether an SGR parameter list sets a colour (30-49, 90-107) or reverse video (7).
bool setsColour(const std::string& parameters) {
  std::size_t start = 0;
  while (start <= parameters.size()) {
    std::size_t end = std::min(parameters.find(';', start), parameters.size());
    int n = end > start ? std::stoi(parameters.substr(start, end - start)) : 0;
    if ((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) return true;
    start = end + 1;
  }
  return false;
}
bool setsReverse(const std::string& parameters) {
  return parameters == "7" || parameters.starts_with("7;") || parameters.ends_with(";7") ||
         parameters.find(";7;") != std::string::npos;
}

// The block elements in `bytes` other than the full and half blocks.
std::size_t finerBlocks(const std::string& bytes) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find("\xE2\x96"); at != std::string::npos;
       at = bytes.find("\xE2\x96", at + 1)) {
    auto third = static_cast<unsigned char>(at + 2 < bytes.size() ? bytes[at + 2] : 0);
    if (third >= 0x80 && third <= 0x9F && third != 0x80 && third != 0x84 && third != 0x8C && third != 0x90)
      ++count;
  }
  return count;
}

struct AbilityCase {
  const char* term;
  bool colours;       // colour codes are sent
  const char* enter;  // the alternate screen's sequence, nullptr where there is none
  bool query;         // the graphics query is sent
  bool finerBlocks;   // eighths and quadrants may be drawn
  bool erases;        // the show erases (in the background colour) rather than writing blanks
};

void PrintTo(const AbilityCase& c, std::ostream* os) { *os << c.term; }

class TermAbilities : public ::testing::TestWithParam<AbilityCase> {};

// What the terminfo entry of TERM says the terminal can do is all the show uses: colours only with
// eight or more, the alternate screen by the entry's own sequence where it has one, erasing only
// with bce (else every cell is written), the console's own blocks. Reverse video draws the code
// everywhere.
TEST_P(TermAbilities, TheShowUsesWhatTheEntrySays) {
  const AbilityCase& c = GetParam();
  PtyExtras extras;
  extras.environment = {std::string("TERM=") + c.term};
  PtyRun run =
      runOnPty({"--display=terminal", "--passes=2", "/s"}, "\x1b[?62;22c", {25, 80, 800, 500}, extras);
  ASSERT_TRUE(WIFEXITED(run.status)) << c.term;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.term << ": " << run.output;
  bool colours = false;
  bool reverse = false;
  for (const std::string& p : sgrParameters(run.output)) {
    colours = colours || setsColour(p);
    reverse = reverse || setsReverse(p);
  }
  EXPECT_EQ(colours, c.colours) << c.term;
  EXPECT_TRUE(reverse) << c.term << ": the code is not drawn in reverse video";
  EXPECT_EQ(run.output.find("\x1b[?1049h") != std::string::npos,
            c.enter && std::string(c.enter) == "\x1b[?1049h")
      << c.term;
  if (c.enter) EXPECT_EQ(run.output.find(c.enter), 0U) << c.term;
  EXPECT_EQ(run.output.find("\x1b_G") != std::string::npos, c.query) << c.term;
  if (!c.finerBlocks) {
    EXPECT_EQ(finerBlocks(run.output), 0U) << c.term;
    EXPECT_NE(run.output.find("\xE2\x96"), std::string::npos) << c.term << ": no half blocks";
  }
  // The show's frames, up to the restore: ED, EL and ECH only where erasing fills with black.
  std::size_t restore = run.output.rfind("\x1b[0m");
  std::string show = run.output.substr(0, restore);
  bool erased = show.find("\x1b[2J") != std::string::npos || show.find("\x1b[K") != std::string::npos;
  EXPECT_EQ(erased, c.erases) << c.term;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, TermAbilities,
    ::testing::Values(AbilityCase{"xterm-256color", true, "\x1b[?1049h", true, true, true},
                      // No colours; its alternate screen is DECSET 47.
                      AbilityCase{"xterm-mono", false,
                                  "\x1b"
                                  "7\x1b[?47h",
                                  true, true, true},
                      // No alternate screen; the console's font has the half blocks; no images.
                      AbilityCase{"linux", true, nullptr, false, false, true},
                      AbilityCase{"vt100", false, nullptr, true, true, true},
                      // No bce: every cell is written, none erased.
                      AbilityCase{"screen", true, "\x1b[?1049h", false, true, false}),
    [](const auto& info) {
      std::string n = info.param.term;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

struct SyncCase {
  const char* what;
  const char* answer;
  bool synchronized;
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.what; }

class SynchronizedUpdates : public ::testing::TestWithParam<SyncCase> {};

// Frames are synchronized updates only where the terminal reported mode 2026 (set or reset):
// then each ?2026l follows its ?2026h; elsewhere neither is sent. A string terminator comes only
// at the end of a string the show began.
TEST_P(SynchronizedUpdates, OnlyWhereTheTerminalReportedTheMode) {
  const SyncCase& c = GetParam();
  PtyRun run = runOnPty({"--display=terminal", "--passes=2", "/s"}, c.answer);
  ASSERT_TRUE(WIFEXITED(run.status)) << c.what;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.what;
  std::size_t query = run.output.find("\x1b[?2026$p");
  ASSERT_NE(query, std::string::npos) << c.what;
  auto count = [&](const std::string& s) {
    std::size_t n = 0;
    for (std::size_t at = run.output.find(s); at != std::string::npos; at = run.output.find(s, at + 1)) ++n;
    return n;
  };
  std::size_t begun = count("\x1b[?2026h");
  EXPECT_EQ(begun > 0, c.synchronized) << c.what;
  EXPECT_EQ(count("\x1b[?2026l"), begun) << c.what;
  int open = 0;
  for (std::size_t at = run.output.find('\x1b'); at != std::string::npos;
       at = run.output.find('\x1b', at + 1)) {
    char next = at + 1 < run.output.size() ? run.output[at + 1] : 0;
    if (next == '_' || next == 'P') ++open;
    if (next == '\\') {
      EXPECT_EQ(open, 1) << c.what << ": a string terminator outside a string at byte " << at;
      open = 0;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, SynchronizedUpdates,
                         ::testing::Values(SyncCase{"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?2026;2$y\x1b[?62;22c",
                                                    true},
                                           SyncCase{"mode unknown", "\x1b[?2026;0$y\x1b[?62;22c", false},
                                           SyncCase{"no report", "\x1b[?62;22c", false}),
                         caseName);

}  // namespace
}  // namespace regiscan::terminal

namespace regiscan::terminal {
namespace {

using namespace std::chrono_literals;

// A terminal that takes nothing more (its output stopped, as a stopped client or a pty nobody
// reads leaves it) never holds the ending: SIGTERM ends the show by the signal within a bound,
// every output finished, and the terminal's modes are given back.
TEST(TerminalEndings, AStoppedTerminalDoesNotHoldTheEnding) {
  std::string folder = ::testing::TempDir() + "/regiscan-stopped-tty-" + std::to_string(::getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  int master = -1;
  winsize size{25, 80, 800, 500};
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("SDL_AUDIODRIVER", "none", 1);
    std::string program = REGISCAN_BINARY_DIR "/regiscan";
    std::string outputs = testing::allOutputs(folder);
    ::execl(
        "/bin/sh", "sh", "-c",
        ("exec " + program + " --display=terminal --graphics=cells " + outputs + " 2>" + folder + "/err.txt")
            .c_str(),
        static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  auto lines = [&] {
    std::string trace = testing::fileText(folder + "/t.jsonl");
    return std::count(trace.begin(), trace.end(), '\n');
  };
  // The terminal is read until the show is well on, then its output is stopped.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (lines() < 2 && std::chrono::steady_clock::now() < until) {
    pollfd p{master, POLLIN, 0};
    char buffer[65536];
    if (::poll(&p, 1, 20) > 0 && ::read(master, buffer, sizeof buffer) <= 0) break;
  }
  ASSERT_GE(lines(), 2) << testing::fileText(folder + "/err.txt");
  ASSERT_EQ(::tcflow(slave, TCOOFF), 0);
  // Held by the terminal: the show waits in poll(2), with no timeout, for room to write, and
  // traces no more passes while it does.
  auto waitsForRoom = [&] {
    for (const testing::BlockedCall& c : testing::blockedCalls(pid)) {
      // poll's third argument is its timeout in milliseconds, ppoll's a pointer to one.
      if (c.arguments.size() < 3) continue;
      if (c.number == SYS_poll && static_cast<int>(c.arguments[2]) == -1) return true;
      if (c.number == SYS_ppoll && c.arguments[2] == 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(testing::waitFor(waitsForRoom, 60s)) << "the show was never held";
  auto held = lines();
  EXPECT_TRUE(waitsForRoom());
  EXPECT_EQ(lines(), held);
  auto signalled = std::chrono::steady_clock::now();
  ::kill(pid, SIGTERM);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - signalled < 60s)
    std::this_thread::sleep_for(5ms);
  auto took = std::chrono::steady_clock::now() - signalled;
  if (took >= 60s) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(WIFEXITED(status)) << "still there, or died of a signal";
  EXPECT_EQ(WEXITSTATUS(status), 143) << testing::fileText(folder + "/err.txt");
  EXPECT_LT(took, 5s);
  testing::expectFinishedOutputs(folder, 2, "stopped terminal", {"err.txt"});
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  ::tcflow(slave, TCOON);
  ::close(slave);
  ::close(master);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace regiscan::terminal
