// The program in a real sixel terminal: xterm -ti vt340 on a virtual X server, at 80 x 24 with its
// default font (cells of 6 x 13 pixels: 480 x 312) and with a font whose text area holds the
// picture. What xterm shows is read back from a screen grab and from xterm's print of its screen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/tmux_session.h"
#include "tests/support/tools.h"
#include "tests/support/xvfb.h"

namespace regiscan::terminal {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::shellQuoted;

// A font of 9 x 18 cells: 80 x 24 of them are 720 x 432 pixels.
constexpr const char* kFittingFont = "-shinonome-gothic-medium-r-normal--18-170-75-75-c-90-iso8859-1";

// The shell words that wait until `condition` holds, trying it up to `tries` times 50 ms apart.
std::string waitUntil(const std::string& condition, int tries = 1200) {
  return "i=0; until " + condition + "; do i=$((i+1)); [ $i -gt " + std::to_string(tries) +
         " ] && break; sleep 0.05; done\n";
}

class InXterm : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xvfb-run", "xterm", "xdotool", "xwd", "convert", "xlsfonts"}) {
      REGISCAN_NEED_TOOL(tool);
    }
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("regiscan-xterm-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Runs the program with `arguments` in xterm -ti vt340 of 80 x 24 (in `font`, else its default)
  // under Xvfb. Once `shown` holds (shell words, in the test's folder) and, with `bars`, a grab
  // of the screen (shot.png) has the text area's rows 10 to 15 (the code's bars) lit (their mean
  // light in bars.txt), a key ends the show, and xterm prints its screen (the bill) to print.txt.
  // xterm's log of what it was sent is log.txt, the program's standard error err.txt and its exit
  // status rc.txt.
  void run(const std::string& arguments, const std::string& font, const std::string& shown, bool bars) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string program = std::string(REGISCAN_BINARY_DIR) + "/regiscan";
    // The program's process id in pid.txt.
    std::string inner = "SDL_AUDIODRIVER=dummy sh -c 'echo $$ >pid.txt; exec \"$0\" \"$@\"' " +
                        shellQuoted(program) + " --display=terminal " + arguments +
                        " 2>err.txt; echo $? >rc.txt; printf '\\033[i'; sleep 600";
    // A font named "face:NAME" is a FreeType face (xterm -fa), else a bitmap font (-fn).
    const bool face = font.starts_with("face:");
    const std::string name = face ? font.substr(5) : font;
    std::string script =
        "cd " + shellQuoted(dir_.string()) + "\n" +
        (font.empty() ? std::string()
         : face       ? "fc-list " + shellQuoted(name) + " | grep -q . || exit 77\n"
                      : "xlsfonts -fn " + shellQuoted(name) + " >/dev/null 2>&1 || exit 77\n") +
        "xterm -ti vt340 -geometry 80x24+0+0 " +
        (font.empty() ? std::string() : (face ? "-fa " : "-fn ") + shellQuoted(name) + " ") +
        "-xrm 'XTerm*printerCommand: cat > print.txt' -xrm 'XTerm*printAttributes: 0' -l -lf log.txt "
        "-e sh -c " +
        shellQuoted(inner) + " &\nxt=$!\n" + waitUntil("[ -s log.txt ] && " + shown) +
        // The picture settles within a few frames; grabs are taken until the bars' rows are lit.
        (bars ? waitUntil("xwd -root -silent | convert xwd:- shot.png && "
                          "convert shot.png -crop 216x78+171+120 -colorspace gray -format '%[fx:mean]' info: "
                          ">bars.txt && awk '{ exit !($1 > 0.2) }' bars.txt",
                          200)
              : std::string()) +
        "kill -CONT $(cat pid.txt)\n"
        "W=$(xdotool search --class xterm | head -1)\n"
        "xwininfo -id $W | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }' >window.txt\n"
        "xdotool windowfocus --sync $W; xdotool key x\n" +
        waitUntil("[ -s rc.txt ] && [ -s print.txt ]") + "kill $xt\n";
    std::ofstream(dir_ / "run.sh") << script;
    int status = testing::underXvfb((dir_ / "run.sh").string(), "1024x768", (dir_ / "xvfb.txt").string());
    REGISCAN_NEED(status != 77, "the font " << font << " is not installed");
  }

  std::string file(const char* name) { return fileText(dir_ / name); }
  double bars() { return std::atof(file("bars.txt").c_str()); }
  // xterm's print of its screen, without the filler it prints after each wide character.
  std::string printed() {
    std::string text = file("print.txt");
    for (std::size_t at; (at = text.find("\uFFFF")) != std::string::npos;) text.erase(at, 3);
    return text;
  }

  fs::path dir_;
};

// The shell condition that holds once the first code's label is on its way (its price, "¥168",
// is in xterm's log), the program is stopped (it goes on once the wait is over), and two grabs
// of the screen 0.1 s apart, as 1024 x 768 grey bytes, are the same: xterm has drawn all it was
// sent, in grab.raw.
const std::string kSettledGrab =
    "grep -q \"$(printf '\\302\\245')168\" log.txt && kill -STOP $(cat pid.txt) && "
    "xwd -root -silent | convert xwd:- -depth 8 gray:before.raw && sleep 0.1 && "
    "xwd -root -silent | convert xwd:- -depth 8 gray:grab.raw && cmp -s before.raw grab.raw";

// The lit pixels of one row of a grey grab as the columns where runs of them begin and end.
std::vector<int> edgesOf(const std::string& grey, int width, int y, int columns) {
  std::vector<int> edges;
  bool lit = false;
  for (int x = 0; x < columns; ++x) {
    bool on = static_cast<unsigned char>(grey[static_cast<std::size_t>(y) * width + x]) > 128;
    if (on != lit) edges.push_back(x);
    lit = on;
  }
  return edges;
}

// Checks that every bar of the code in a 1024 x 768 grey grab runs straight down, in a window of
// `windowWidth` x `windowHeight` pixels at the grab's top left holding 24 text rows. The bars are
// the tallest stretch of pixel rows that repeat one pattern of at least six runs: each bar's left
// and right edge at the same column on every row, over at least five text rows, with nothing of
// the bars above it or below it. With `finer` the bars take block elements narrower than a cell
// (80 cells fill the window's width), so that some edges lie between cell edges; else none.
void expectStraightBars(const std::string& grey, int windowWidth, int windowHeight, bool finer) {
  ASSERT_EQ(grey.size(), 1024U * 768U);
  ASSERT_GT(windowHeight, 24);
  ASSERT_LE(windowWidth, 1024);
  ASSERT_LE(windowHeight, 768);
  const int cellHeight = windowHeight / 24;
  int best = 0, bestTop = 0;
  for (int y = 0; y < windowHeight;) {
    std::vector<int> edges = edgesOf(grey, 1024, y, windowWidth);
    int end = y + 1;
    while (end < windowHeight && edgesOf(grey, 1024, end, windowWidth) == edges) ++end;
    if (edges.size() >= 12 && end - y > best) {
      best = end - y;
      bestTop = y;
    }
    y = end;
  }
  ASSERT_GE(best, 5 * cellHeight) << "the bars are straight over " << best << " pixel rows only";
  // The bars' edges, not the window's frame.
  std::vector<int> edges;
  for (int edge : edgesOf(grey, 1024, bestTop, windowWidth)) {
    if (edge > 4 && edge < windowWidth - 4) edges.push_back(edge);
  }
  ASSERT_FALSE(edges.empty());
  const int cellWidth = windowWidth / 80;
  bool between = false;
  for (int edge : edges) between = between || (edge - edges.front()) % cellWidth != 0;
  EXPECT_EQ(between, finer) << "cells of " << cellWidth << " pixels, edges "
                            << ::testing::PrintToString(edges);
  // Above and below the bars, their columns are dark (the label below is narrower text).
  for (int y : {bestTop - 1, bestTop + best}) {
    int lit = 0;
    for (int x = edges.front(); x < edges.back(); ++x)
      lit += static_cast<unsigned char>(grey[static_cast<std::size_t>(y) * 1024 + x]) > 128;
    EXPECT_LT(lit, (edges.back() - edges.front()) / 4) << "pixel row " << y << " holds a piece of a bar";
  }
}

// In xterm -fa VL Gothic (and Noto Sans Mono CJK), xterm draws the block elements from the font,
// short of the cell: the cells use none, so that every bar runs straight down.
TEST_F(InXterm, EveryBarIsStraightInTheFontsOfTheSuite) {
  for (const char* font : {"", "face:VL Gothic", "face:Noto Sans Mono CJK JP"}) {
    SCOPED_TRACE(*font ? font : "the default font");
    run("--graphics=cells", font, kSettledGrab, false);
    EXPECT_EQ(file("rc.txt"), "0\n") << file("xvfb.txt");
    int windowWidth = 0, windowHeight = 0;
    std::istringstream(file("window.txt")) >> windowWidth >> windowHeight;
    expectStraightBars(file("grab.raw"), windowWidth, windowHeight, false);
  }
}

// Runs the program in cells (stopped, its screen settled) in the terminal that `launch` starts on
// a virtual X server, given the shell words that run the program, with windows of class
// `windowClass`, and checks that its bars are straight, with eighths and all (see
// expectStraightBars). A font whose family `family` fontconfig does not know skips the test.
void expectStraightCellsIn(const std::string& family, const std::string& windowClass,
                           const std::function<std::string(const std::string& command)>& launch) {
  const fs::path dir = fs::temp_directory_path() / ("regiscan-cells-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  const std::string program = std::string(REGISCAN_BINARY_DIR) + "/regiscan";
  std::string inner = "echo $$ >pid.txt; unset XTERM_VERSION MLTERM; SDL_AUDIODRIVER=dummy exec " +
                      shellQuoted(program) + " --display=terminal --graphics=cells 2>err.txt";
  // The window's size, then grabs until the code's rows (text rows 10 to 15, columns 29 to 64)
  // are lit; the program is stopped and the screen left to settle, as in xterm.
  std::string script =
      "cd " + shellQuoted(dir.string()) + "\nfc-list " + shellQuoted(family) + " | grep -q . || exit 77\n" +
      launch("sh -c " + shellQuoted(inner)) + " >terminal.log 2>&1 &\n" +
      waitUntil("W=$(xdotool search --onlyvisible --class " + windowClass +
                    " | head -1) && [ -n \"$W\" ] && [ -s pid.txt ] && "
                    "xwininfo -id $W | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }' "
                    ">window.txt && xwd -root -silent | convert xwd:- -crop $(awk '{ printf \"%dx%d+%d+%d\", "
                    "$1 / 80 * 36, $2 / 24 * 6, $1 / 80 * 28, $2 / 24 * 9 }' window.txt) -colorspace gray "
                    "-format '%[fx:mean]' info: >bars.txt && awk '{ exit !($1 > 0.2) }' bars.txt",
                400) +
      waitUntil(
          "kill -STOP $(cat pid.txt) && xwd -root -silent | convert xwd:- -depth 8 gray:before.raw && "
          "sleep 0.1 && xwd -root -silent | convert xwd:- -depth 8 gray:grab.raw && cmp -s before.raw "
          "grab.raw") +
      "kill -CONT $(cat pid.txt); kill $(cat pid.txt)\n";
  std::ofstream(dir / "run.sh") << script;
  int status = testing::underXvfb((dir / "run.sh").string(), "1024x768", (dir / "xvfb.txt").string());
  REGISCAN_NEED(status != 77, "the font " << family << " is not installed");
  EXPECT_EQ(status, 0) << fileText(dir / "xvfb.txt");
  EXPECT_EQ(fileText(dir / "err.txt"), "");
  int windowWidth = 0, windowHeight = 0;
  std::istringstream(fileText(dir / "window.txt")) >> windowWidth >> windowHeight;
  expectStraightBars(fileText(dir / "grab.raw"), windowWidth, windowHeight, true);
  fs::remove_all(dir);
}

// VTE (here in sakura) and kitty draw the block elements themselves, to the cells' edges: the
// cells use them all, and the bars are straight in VL Gothic and Noto Sans Mono CJK alike.
TEST(InVte, EveryBarIsStraightWithEveryBlockElement) {
  for (const char* tool : {"xvfb-run", "sakura", "xdotool", "xwd", "convert", "xwininfo", "fc-list"})
    REGISCAN_NEED_TOOL(tool);
  for (const char* font : {"VL Gothic 12", "Noto Sans Mono CJK JP 11"}) {
    SCOPED_TRACE(font);
    expectStraightCellsIn(
        std::string(font).substr(0, std::string(font).rfind(' ')), "sakura", [&](const std::string& command) {
          return "HOME=$PWD/home sakura -c 80 -r 24 -f " + shellQuoted(font) + " -x " + shellQuoted(command);
        });
  }
}

TEST(InKitty, EveryBarIsStraightWithEveryBlockElement) {
  for (const char* tool : {"xvfb-run", "kitty", "xdotool", "xwd", "convert", "xwininfo", "fc-list"})
    REGISCAN_NEED_TOOL(tool);
  for (const char* family : {"VL Gothic", "Noto Sans Mono CJK JP"}) {
    SCOPED_TRACE(family);
    expectStraightCellsIn(family, "kitty", [&](const std::string& command) {
      return "LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o " +
             shellQuoted(std::string("font_family=") + family) +
             " -o initial_window_width=80c -o initial_window_height=24c -o remember_window_size=no " +
             command;
    });
  }
}

const std::string kBillLine = "\u5186\u9802\u6234\u3044\u305F\u3057\u307E\u3059\u3002";

TEST_F(InXterm, TheDefaultFontGetsCellsAndTheBill) {
  run("--graphics=auto", "", "true", true);
  EXPECT_EQ(file("rc.txt"), "0\n") << file("xvfb.txt");
  EXPECT_GT(bars(), 0.2) << "the text area does not hold the code's bars";
  EXPECT_EQ(file("log.txt").find("\x1bP0;1;0q"), std::string::npos) << "a sixel image was sent";
  EXPECT_EQ(file("log.txt").find("regiscan needs"), std::string::npos) << "the size line was shown";
  EXPECT_NE(printed().find(kBillLine), std::string::npos) << printed();
  EXPECT_EQ(file("err.txt"), "");
}

TEST_F(InXterm, ForcedSixelNamesThePixelsItNeedsAndThoseThere) {
  run("--graphics=sixel", "", "grep -q 'try --graphics=cells' log.txt", false);
  EXPECT_EQ(file("rc.txt"), "0\n") << file("xvfb.txt");
  EXPECT_EQ(file("err.txt"),
            "regiscan: needs 640 x 400 pixels for sixel (640 x 384 in 24 rows); this terminal has 480 x 312; "
            "try --graphics=cells\n");
  EXPECT_EQ(file("log.txt").find("\x1bP0;1;0q"), std::string::npos) << "a sixel image was sent";
}

TEST_F(InXterm, AFontThatFitsGetsSixel) {
  run("--graphics=auto", kFittingFont, "grep -q \"$(printf '\\033')P0;1;0q\" log.txt", true);
  EXPECT_GT(bars(), 0.2) << "the text area does not hold the code's bars";
  EXPECT_EQ(file("rc.txt"), "0\n") << file("xvfb.txt");
  EXPECT_NE(file("log.txt").find("\x1bP0;1;0q"), std::string::npos) << "no sixel image was sent";
  EXPECT_EQ(file("log.txt").find("\xE2\x96"), std::string::npos) << "block elements were sent";
  EXPECT_EQ(file("err.txt"), "");
}

}  // namespace
}  // namespace regiscan::terminal

namespace regiscan::terminal {
namespace {

// kitty at 80 x 24 on a virtual X server (drawn by Mesa's software renderer), with its default
// font and with one of 8 points: where its text area holds 640 x 384 pixels the picture goes one
// to one as a kitty image, where it holds less the image is scaled by kitty over the cells that
// hold it. Read back from a grab (the code decoded by zbarimg), from the bytes kitty was sent
// (--dump-bytes) and from kitty's own log.
TEST(InKitty, TheImageFitsOrIsScaledDecodesAndKittyLogsNoError) {
  for (const char* tool : {"xvfb-run", "kitty", "xdotool", "xwd", "convert", "zbarimg", "python3"})
    REGISCAN_NEED_TOOL(tool);
  for (const char* font : {"", "-o font_size=8 "}) {
    SCOPED_TRACE(*font ? font : "the default font");
    const fs::path dir = fs::temp_directory_path() / ("regiscan-kitty-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string program = std::string(REGISCAN_BINARY_DIR) + "/regiscan";
    // The text area's size in cells and pixels, then the show.
    std::string inner =
        "python3 -c 'import fcntl, struct, termios; "
        "print(*struct.unpack(\"4H\", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))' >size.txt; "
        "SDL_AUDIODRIVER=dummy " +
        shellQuoted(program) + " --display=terminal 2>err.txt; echo $? >rc.txt; exec sleep infinity";
    std::string script =
        "cd " + shellQuoted(dir.string()) +
        "\n"
        "LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE " +
        font +
        "-o initial_window_width=80c -o initial_window_height=24c -o remember_window_size=no "
        "--dump-bytes bytes.bin sh -c " +
        shellQuoted(inner) +
        " >kitty.log 2>&1 &\n"
        "k=$!\n" +
        // The code, once the image is drawn: the grab's bars, dark on light with a quiet zone.
        waitUntil(
            "xwd -root -silent | convert xwd:- -negate -bordercolor white -border 40 shot.png && "
            "zbarimg -q --raw shot.png >code.txt 2>/dev/null",
            400) +
        "W=$(xdotool search --class kitty | head -1)\n"
        "xdotool windowfocus --sync $W; xdotool key x\n" +
        waitUntil("[ -s rc.txt ]") + "kill $k\nwait $k\n";
    std::ofstream(dir / "run.sh") << script;
    int status = testing::underXvfb((dir / "run.sh").string(), "1024x768", (dir / "xvfb.txt").string());
    EXPECT_EQ(status, 0) << fileText(dir / "xvfb.txt");
    int rows = 0, columns = 0, width = 0, height = 0;
    std::istringstream(fileText(dir / "size.txt")) >> rows >> columns >> width >> height;
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(rows, 24);
    EXPECT_EQ(fileText(dir / "rc.txt"), "0\n") << fileText(dir / "err.txt");
    EXPECT_EQ(fileText(dir / "err.txt"), "");
    std::string code = fileText(dir / "code.txt");
    EXPECT_EQ(code.size(), 14U) << "zbarimg read: " << code;
    // The kitty protocol; scaled over cells only where the pixels are too few.
    std::string bytes = fileText(dir / "bytes.bin");
    std::size_t image = bytes.find("\x1b_Ga=T,f=100,");
    ASSERT_NE(image, std::string::npos) << "no kitty image was sent";
    std::string keys = bytes.substr(image, bytes.find(';', image) - image);
    const bool few = width / columns * columns < 640 || height / rows * rows < 384;
    EXPECT_EQ(keys.find(",c=") != std::string::npos, few) << keys << " for " << width << " x " << height;
    EXPECT_EQ(keys.find(",r=") != std::string::npos, few) << keys << " for " << width << " x " << height;
    // Nothing kitty's parser or its graphics complain of.
    std::istringstream log(fileText(dir / "kitty.log"));
    for (std::string line; std::getline(log, line);) {
      for (const char* complaint : {"rror", "nknown", "ending mode", "nvalid"})
        EXPECT_EQ(line.find(complaint), std::string::npos) << line;
    }
    std::cout << (*font ? font : "default font ") << width << " x " << height << ": " << keys << "; zbarimg "
              << code;
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace regiscan::terminal
