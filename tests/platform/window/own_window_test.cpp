// A window of the program's own under a window manager: F11 and Alt+Enter take it to the whole
// screen and back without being keys of the show, and the window carries the program's icon.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/window/xvfb_run.h"
#include "tests/support/tools.h"

namespace regiscan::window {
namespace {

using namespace xvfb;

class OwnWindow : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* tool : {"openbox", "xdotool", "xprop", "xwininfo", "zbarimg"}) {
      REGISCAN_NEED_TOOL(tool);
    }
  }
};

// The window's size as xwininfo tells it, "WxH".
const char* const kSizeOf =
    "sizeOf() { xwininfo -id $WID | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w \"x\" h }'; "
    "}\n";

// Each press goes to the window while the show runs; the window must then cover the 1024 x 768
// screen, or be back at 640 x 400, with a bar code readable in it, and the trace must have grown
// past its length at the press: the show went on through it, no pass cut short.
TEST_F(OwnWindow, F11AndAltEnterToggleTheWholeScreenAndAreNoKeys) {
  struct Press {
    const char* keys;
    const char* size;
  };
  const std::vector<Press> presses = {
      {"F11", "1024x768"}, {"F11", "640x400"}, {"alt+Return", "1024x768"}, {"alt+KP_Enter", "640x400"}};
  std::string script = std::string(kSizeOf) +
                       "openbox --sm-disable >wm.txt 2>&1 & wm=$!\n"
                       "waitUntil 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q \"window id\"' "
                       "|| exit 1\n"
                       "SDL_AUDIODRIVER=dummy $REGISCAN --display=window --scale=1 --silent --trace=t.jsonl "
                       "</dev/null >out.txt 2>err.txt &\npid=$!\n"
                       "waitUntil 'WID=$(xdotool search --onlyvisible --name \"^regiscan$\" 2>/dev/null | "
                       "head -1) && [ -n \"$WID\" ]' || exit 1\n"
                       "waitUntil '[ \"$(sizeOf)\" = 640x400 ] && [ -s t.jsonl ]' || exit 1\n"
                       "xprop -id $WID _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' >icons.txt\n";
  // The first press that fails ends the presses: the program is then ended as after the last.
  script += "presses() {\n";
  for (std::size_t i = 0; i < presses.size(); ++i) {
    const std::string n = std::to_string(i);
    script += "at=$(wc -l <t.jsonl)\nxdotool windowfocus --sync $WID key " + std::string(presses[i].keys) +
              "\nwaitUntil '[ \"$(sizeOf)\" = " + presses[i].size + " ]' || return; sizeOf >size" + n +
              ".txt\n"
              "waitUntil 'showsCode -id $WID' || return; echo code >code" +
              n +
              ".txt\n"
              "waitUntil '[ $(wc -l <t.jsonl) -gt $((at + 1)) ]' || return; echo grew >grew" +
              n + ".txt\n";
  }
  script += "}\npresses\n" + kEndBySigterm + "kill $wm\nexit 0\n";
  int status = underXvfb(script);
  ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt");
  EXPECT_EQ(fileText(dir_ / "alive.txt"), "running\n") << "a press ended the show";
  EXPECT_EQ(fileText(dir_ / "rc.txt"), "143\n");
  EXPECT_EQ(fileText(dir_ / "err.txt"), "");
  for (std::size_t i = 0; i < presses.size(); ++i) {
    const std::string n = std::to_string(i);
    SCOPED_TRACE(std::string("press ") + n + ": " + presses[i].keys);
    EXPECT_EQ(fileText(dir_ / ("size" + n + ".txt")), std::string(presses[i].size) + "\n");
    EXPECT_EQ(fileText(dir_ / ("code" + n + ".txt")), "code\n") << "no bar code readable in the window";
    EXPECT_EQ(fileText(dir_ / ("grew" + n + ".txt")), "grew\n") << "the show stopped";
  }
  const std::string trace = fileText(dir_ / "t.jsonl");
  EXPECT_EQ(trace.find("interrupted"), std::string::npos) << trace;
  EXPECT_EQ(fileText(dir_ / "icons.txt"),
            "Icon (16 x 16)\nIcon (32 x 32)\nIcon (48 x 48)\nIcon (128 x 128)\n");
}

}  // namespace
}  // namespace regiscan::window
