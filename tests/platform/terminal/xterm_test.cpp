// The program in a real sixel terminal: xterm -ti vt340 on a virtual X server, at 80 x 24 with its
// default font (cells of 6 x 13 pixels: 480 x 312) and with a font whose text area holds the
// picture. What xterm shows is read back from a screen grab and from xterm's print of its screen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
    const std::string program = std::string(REGISCAN_BINARY_DIR) + "/regiscan";
    std::string inner = "SDL_AUDIODRIVER=dummy " + shellQuoted(program) + " --display=terminal " + arguments +
                        " 2>err.txt; echo $? >rc.txt; printf '\\033[i'; sleep 600";
    std::string script =
        "cd " + shellQuoted(dir_.string()) + "\n" +
        (font.empty() ? std::string()
                      : "xlsfonts -fn " + shellQuoted(font) + " >/dev/null 2>&1 || exit 77\n") +
        "xterm -ti vt340 -geometry 80x24+0+0 " +
        (font.empty() ? std::string() : "-fn " + shellQuoted(font) + " ") +
        "-xrm 'XTerm*printerCommand: cat > print.txt' -xrm 'XTerm*printAttributes: 0' -l -lf log.txt "
        "-e sh -c " +
        shellQuoted(inner) + " &\nxt=$!\n" + waitUntil("[ -s log.txt ] && " + shown) +
        // The picture settles within a few frames; grabs are taken until the bars' rows are lit.
        (bars ? waitUntil("xwd -root -silent | convert xwd:- shot.png && "
                          "convert shot.png -crop 216x78+171+120 -colorspace gray -format '%[fx:mean]' info: "
                          ">bars.txt && awk '{ exit !($1 > 0.2) }' bars.txt",
                          200)
              : std::string()) +
        "W=$(xdotool search --class xterm | head -1)\n"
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
