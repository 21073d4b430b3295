// The built program started the ways people start it, on a virtual X server: from a launcher
// (standard input /dev/null), with DISPLAY naming a server that is not there, with a window id that
// does not exist, with the X server going away under it, inside XScreenSaver and on a Wayland
// compositor. The endings by a signal are window_endings_test.cpp's table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/window/xvfb_run.h"
#include "tests/support/tools.h"

namespace regiscan::window {
namespace {

using namespace xvfb;

// Every line of a file ends with a newline and is one JSON object of a pass.
bool wholeTraceLines(const std::string& trace) {
  if (trace.empty() || trace.back() != '\n') return false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("{\"pass\":", 0) != 0 || line.back() != '}') return false;
  }
  return true;
}

class RealHost : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    REGISCAN_NEED_TOOL("zbarimg");
  }
  // The machine time (seconds) at which pass `n` ends: a headless run of n passes ends there, but
  // for the payment screen's few milliseconds.
  double passEnd(int n) {
    std::string wav = path("passes" + std::to_string(n) + ".wav");
    EXPECT_EQ(run(kProgram + " --display=none --passes=" + std::to_string(n) + " --audio-out=" + wav +
                  " </dev/null >/dev/null"),
              0);
    return static_cast<double>(samplesOf(wav, true).size()) / 48000.0;
  }
  std::vector<std::string> headlessCodes(int passes) {
    EXPECT_EQ(run(kProgram + " --display=none --passes=" + std::to_string(passes) +
                  " --trace=" + path("headless.jsonl") + " </dev/null >/dev/null"),
              0);
    return tracedCodes(fileText(dir_ / "headless.jsonl"));
  }
  int millis(const std::string& file) { return std::atoi(fileText(dir_ / file).c_str()); }
};

// Started from a menu or a launcher, standard input is /dev/null: that is no input, the window's
// keys count. The show runs at its pace (pass 3's code comes into view when pass 3 ends in machine
// time), a key brings the bill, and a key on the bill ends the program.
TEST_F(RealHost, FromALauncherTheShowRunsAtItsPaceAndAKeyEndsIt) {
  REGISCAN_NEED_TOOL("xdotool");
  std::vector<std::string> codes = headlessCodes(8);
  ASSERT_EQ(codes.size(), 8u);
  double end2 = passEnd(2), end4 = passEnd(4);
  constexpr int kLooks = 20;
  int status = underXvfb(
      "SDL_AUDIODRIVER=dummy $REGISCAN --display=window --scale=1 </dev/null >out.txt 2>err.txt &\n"
      "pid=$!\nt0=$(date +%s%N)\n"
      "waitUntil 'WID=$(xdotool search --name \"^regiscan$\" 2>/dev/null | head -1) && [ -n \"$WID\" ]' || "
      "exit 1\n"
      "for n in $(seq " +
      std::to_string(kLooks) +
      "); do xwd -silent -id $WID -out look$n.xwd; echo $(( ($(date +%s%N) - t0) / 1000000 )) >look$n.ms; "
      "sleep 0.05; done\n"
      // On by itself: the show goes on until pass 8's code is in view (pass 6's is no right code).
      "waitUntil '! kill -0 $pid 2>/dev/null || [ \"$(xwd -silent -id $WID | " +
      barCodeReader("xwd:-") + ")\" = " + codes[7] +
      " ]'\n"
      "kill -0 $pid && echo running >alive.txt\n"
      "xdotool windowfocus --sync $WID key x\n"
      "waitUntil 'grep -q 円 out.txt 2>/dev/null'\n"
      // The bill waits for a key: the window's picture changes twice after its text is out, the
      // bill painted and its cursor blinking, with the program still there.
      "look() { xwd -silent -id $WID | md5sum; }\n"
      "seen=$(look); waitUntil '[ \"$(look)\" != \"$seen\" ]'; seen=$(look); waitUntil '[ \"$(look)\" != "
      "\"$seen\" ]'\n"
      "kill -0 $pid && echo running >billed.txt\n"
      "xdotool windowfocus --sync $WID key y\n"
      "wait $pid; echo $? >rc.txt\n");
  ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));
  EXPECT_EQ(fileText(dir_ / "alive.txt"), "running\n") << "the show ended by itself";
  EXPECT_EQ(fileText(dir_ / "billed.txt"), "running\n") << "the bill did not wait for a key";
  EXPECT_NE(fileText(dir_ / "out.txt").find("円頂戴いたします"), std::string::npos);
  EXPECT_EQ(fileText(dir_ / "err.txt"), "");
  // The first look that shows pass 3's code: after pass 2 ended, and before pass 4 ended (with
  // half a second for the window's start and a loaded machine).
  int seenAt = -1;
  for (int n = 1; n <= kLooks && seenAt < 0; ++n) {
    std::string name = "look" + std::to_string(n) + ".xwd";
    int w = 0, h = 0;
    grabbed(name, w, h);
    if (barCodeIn(path(name + ".png")) == codes[2]) seenAt = millis("look" + std::to_string(n) + ".ms");
  }
  ASSERT_GE(seenAt, 0) << "pass 3's code " << codes[2] << " was never in view";
  EXPECT_GE(seenAt, static_cast<int>(end2 * 1000) - 100);
  EXPECT_LE(seenAt, static_cast<int>(end4 * 1000) + 500);
}

// Two windows started together are the window manager's to place: neither claims a position of
// its own (a "user specified location" makes every manager open them on top of each other). The
// hints are read once the windows are on view, when the manager has read them too.
TEST_F(RealHost, WindowsStartedTogetherLeaveTheirPlacementToTheWindowManager) {
  for (const char* tool : {"xdotool", "xprop"}) {
    REGISCAN_NEED_TOOL(tool);
  }
  int status = underXvfb(
      "for n in 1 2; do SDL_AUDIODRIVER=dummy $REGISCAN --display=window --scale=1 /s </dev/null "
      ">out$n.txt 2>err$n.txt & echo $! >pid$n.txt; done\n"
      "i=0; until [ \"$(xdotool search --onlyvisible --name '^regiscan$' 2>/dev/null | wc -l)\" -ge 2 ]; do "
      "i=$((i+1)); [ $i -gt 1000 ] && exit 1; sleep 0.02; done\n"
      "n=0; for w in $(xdotool search --onlyvisible --name '^regiscan$'); do n=$((n+1)); "
      "xprop -id $w WM_NORMAL_HINTS >hints$n.txt; done\n"
      "kill $(cat pid1.txt) $(cat pid2.txt); wait; echo 0 >rc.txt\n");
  ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));
  for (const char* name : {"hints1.txt", "hints2.txt"}) {
    const std::string hints = fileText(dir_ / name);
    EXPECT_NE(hints.find("minimum size"), std::string::npos) << name << ": " << hints;
    EXPECT_EQ(hints.find("specified location"), std::string::npos) << name << ": " << hints;
  }
}

// DISPLAY names a server that is not there, and a window id names no window: --display=window and
// --window-id are usage errors (exit 2) in one line of ours; auto falls back and says so once.
TEST_F(RealHost, NoDisplayOrNoWindowIsSaidInOneLine) {
  REGISCAN_NEED(!kXWindow.empty(),
                "the test window helper was not built (the X11 headers, libx11-dev, are missing)");
  int status = underXvfb(
      "gone=:$(( 4000 + $$ % 1000 ))\n"
      "DISPLAY=$gone $REGISCAN --display=window --passes=1 </dev/null >w.out 2>w.err; echo $? >w.rc\n"
      "DISPLAY=$gone WAYLAND_DISPLAY= $REGISCAN --passes=1 </dev/null >a.out 2>a.err; echo $? >a.rc\n"
      "$REGISCAN --window-id 0x7ffffff0 --passes=1 </dev/null >i.out 2>i.err; echo $? >i.rc\n"
      "XSCREENSAVER_WINDOW=0x7ffffff0 $REGISCAN --passes=1 </dev/null >x.out 2>x.err; echo $? >x.rc\n"
      "echo 0 >rc.txt\n");
  ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));
  auto lines = [&](const std::string& f) {
    std::string s = fileText(dir_ / f);
    return std::count(s.begin(), s.end(), '\n');
  };
  EXPECT_EQ(fileText(dir_ / "w.rc"), "2\n");
  EXPECT_NE(fileText(dir_ / "w.err").find("--display=window: the X display :"), std::string::npos)
      << fileText(dir_ / "w.err");
  EXPECT_EQ(lines("w.err"), 1);  // the problem; no mistake of the command line, so no --help
  EXPECT_EQ(fileText(dir_ / "a.rc"), "0\n");
  EXPECT_EQ(lines("a.err"), 1) << fileText(dir_ / "a.err");
  EXPECT_NE(fileText(dir_ / "a.err").find("no window (the X display :"), std::string::npos);
  EXPECT_NE(fileText(dir_ / "a.out").find("円"), std::string::npos);  // the show ran headless
  EXPECT_EQ(fileText(dir_ / "i.rc"), "2\n");
  EXPECT_NE(fileText(dir_ / "i.err").find("regiscan: --window-id: there is no X window 0x7ffffff0"),
            std::string::npos)
      << fileText(dir_ / "i.err");
  EXPECT_EQ(fileText(dir_ / "x.rc"), "2\n");
  EXPECT_NE(fileText(dir_ / "x.err").find("regiscan: XSCREENSAVER_WINDOW: there is no X window 0x7ffffff0"),
            std::string::npos)
      << fileText(dir_ / "x.err");
}

// The X server going away during the show: one line of ours, the outputs finished, exit status 1.
TEST_F(RealHost, AnXServerThatGoesAwayEndsTheShowWithStatus1) {
  REGISCAN_NEED_TOOL("Xvfb");
  int status = underXvfb(
      "Xvfb -displayfd 3 -noreset -screen 0 800x600x24 3>dn.txt 2>/dev/null & server=$!\n"
      "waitUntil '[ -s dn.txt ]' || exit 1\n"
      "DISPLAY=:$(cat dn.txt) SDL_AUDIODRIVER=dummy $REGISCAN --display=window --trace=trace.jsonl "
      "--audio-out=sound.wav </dev/null >out.txt 2>err.txt & pid=$!\n"
      // During the show: once its first pass is traced.
      "waitUntil '[ $(cat trace.jsonl 2>/dev/null | wc -l) -ge 1 ]'\n"
      "kill $server; wait $pid; echo $? >rc.txt\n");
  ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt");
  EXPECT_EQ(fileText(dir_ / "rc.txt"), "1\n") << fileText(dir_ / "err.txt");
  EXPECT_EQ(fileText(dir_ / "err.txt"), "regiscan: the display went away during the show\n");
  EXPECT_TRUE(wholeTraceLines(fileText(dir_ / "trace.jsonl")));
  std::string wav = fileText(dir_ / "sound.wav");
  ASSERT_GE(wav.size(), 44u);
  auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[at + 3])) << 24;
  };
  EXPECT_EQ(le32(40), wav.size() - 44);  // the header counts the samples that are there
}

}  // namespace
}  // namespace regiscan::window

namespace regiscan::window {
namespace {

using namespace xvfb;

// XScreenSaver itself, as an unprivileged user (it refuses root) with a home of its own, whose one
// program is `regiscan --root --silent`: activated, the screen shows the checkout (a reader finds
// a code of the show's first passes on it); deactivated, the program answers the saver's SIGTERM, and
// XScreenSaver's verbose log says nothing against it.
TEST_F(RealHost, InsideXScreenSaverItShowsTheCheckoutAndGoesWhenTheSaverDoes) {
  for (const char* tool : {"xscreensaver", "xscreensaver-command", "runuser", "Xvfb"}) {
    REGISCAN_NEED_TOOL(tool);
  }
  if (::geteuid() != 0) GTEST_SKIP() << "running XScreenSaver as another user needs root";
  if (std::system("id nobody >/dev/null 2>&1") != 0) GTEST_SKIP() << "there is no user nobody";
  std::vector<std::string> codes = headlessCodes(60);
  std::set<std::string> known(codes.begin(), codes.end());
  // The program and the saver's home where the user nobody can reach them.
  fs::create_directories(dir_ / "bin");
  fs::create_directories(dir_ / "home");
  fs::copy_file(kProgram, dir_ / "bin" / "regiscan");
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_ / "bin", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_ / "home", fs::perms::all);
  std::ofstream(dir_ / "home" / ".xscreensaver")
      << "programs: regiscan --root --silent\nmode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\n"
         "splash: False\nfade: False\nunfade: False\ndpmsEnabled: False\n";
  std::string as = "runuser -u nobody -- env HOME='" + path("home") + "' PATH='" + path("bin") +
                   ":/usr/bin:/bin' DISPLAY=:$(cat dn.txt) ";
  int status = underXvfb(
      // A server of its own without an authority file, so that the other user may connect.
      "Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 3>dn.txt 2>/dev/null & server=$!\n"
      "waitUntil '[ -s dn.txt ]' || exit 1\n" +
      as +
      "xscreensaver -no-splash -verbose >saver.log 2>&1 & saver=$!\n"
      "waitUntil \"" +
      as + "xscreensaver-command -version >/dev/null 2>&1\" || exit 1\n" + as +
      "xscreensaver-command -activate >/dev/null 2>&1\n"
      "waitUntil \"pgrep -u nobody -f '^regiscan --root --silent' >hack.pid\" || exit 1\n"
      // On view: a reader finds a code on the screen.
      "waitUntil 'xwd -silent -display :$(cat dn.txt) -root -out root.xwd && " +
      barCodeReader("xwd:root.xwd") + " >/dev/null'\n" + as +
      "xscreensaver-command -deactivate >/dev/null 2>&1\n"
      // Gone is gone from the process table but for an exit status nobody collected yet.
      "t0=$(date +%s%N); while grep -q regiscan /proc/$(cat hack.pid)/cmdline 2>/dev/null; do sleep 0.01; "
      "done\n"
      "echo $(( ($(date +%s%N) - t0) / 1000000 )) >gone.ms\n" +
      as + "xscreensaver-command -exit >/dev/null 2>&1\nwait $saver\nkill $server\nexit 0\n");
  ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt") << fileText(dir_ / "saver.log");
  int w = 0, h = 0;
  grabbed("root.xwd", w, h);
  std::string code = barCodeIn(path("root.xwd.png"));
  EXPECT_TRUE(known.count(code)) << "the screen showed no code of the show's (" << code << ")";
  // XScreenSaver has sent its SIGTERM by the time -deactivate returns (the signal comes some 5 to
  // 30 ms after it is asked, on a quiet machine and on one whose every core is busy alike), so what
  // is timed here is the program's answer to the signal: tens of milliseconds when all is well, and
  // within 5 s on a busy machine (the sanitized build's exit-time leak check included).
  EXPECT_LT(millis("gone.ms"), 5000);
  std::string log = fileText(dir_ / "saver.log");
  EXPECT_NE(log.find("forked \"regiscan --root --silent\""), std::string::npos) << log;
  std::string pid = fileText(dir_ / "hack.pid");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // XScreenSaver reports a program that dies of a signal, exits with a status or writes to
    // standard error; its forking and killing the program are its own doing.
    bool aboutUs = line.find("regiscan") != std::string::npos || line.find("pid " + pid) != std::string::npos;
    if (!aboutUs || line.find("forked") != std::string::npos || line.find("killing pid") != std::string::npos)
      continue;
    ADD_FAILURE() << "XScreenSaver said: " << line;
  }
}

}  // namespace
}  // namespace regiscan::window

namespace regiscan::window {
namespace {

using namespace xvfb;

// Where `frame` (640 x 400, RGB) sits in `grab` and how many of its pixels differ there: the
// place is found from the frame's first white pixel, tried at every white pixel of the grab.
std::size_t bestMismatch(const std::vector<std::uint8_t>& grab, int width, int height,
                         const std::vector<std::uint8_t>& frame) {
  auto px = [](const std::vector<std::uint8_t>& img, int w, int x, int y) {
    return img.data() + (static_cast<std::size_t>(y) * w + x) * 3;
  };
  auto white = [](const std::uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
  int fx = -1, fy = -1;
  for (int y = 0; y < 400 && fx < 0; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (white(px(frame, 640, x, y))) {
        fx = x;
        fy = y;
        break;
      }
    }
  }
  std::size_t best = 640 * 400;
  if (fx < 0) return best;
  for (int gy = fy; gy < height; ++gy) {
    for (int gx = fx; gx < width; ++gx) {
      int ox = gx - fx, oy = gy - fy;
      if (!white(px(grab, width, gx, gy)) || ox + 640 > width || oy + 400 > height) continue;
      std::size_t wrong = 0;
      for (int y = 0; y < 400 && wrong < best; ++y) {
        for (int x = 0; x < 640; ++x)
          wrong += std::memcmp(px(grab, width, ox + x, oy + y), px(frame, 640, x, y), 3) != 0;
      }
      best = std::min(best, wrong);
    }
  }
  return best;
}

class Wayland : public RealHost {
 protected:
  void SetUp() override {
    RealHost::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    REGISCAN_NEED_TOOL("weston");
  }
  // The script's start: weston with `backend` on its own socket in a private runtime folder.
  std::string startWeston(const std::string& backend) {
    return "export XDG_RUNTIME_DIR='" + path("runtime") +
           "'\nmkdir -m 700 \"$XDG_RUNTIME_DIR\"\n"
           "weston --backend=" +
           backend +
           " --socket=regiscan-test --width=1024 --height=768 --idle-time=0 >weston.log 2>&1 & "
           "weston=$!\n"
           "i=0; until [ -S \"$XDG_RUNTIME_DIR/regiscan-test\" ]; do i=$((i+1)); [ $i -gt 600 ] && exit 1; "
           "sleep 0.05; done\n"
           // Up once it has started its shell (its own, not another compositor's on this machine).
           "i=0; until pgrep -P $weston -f weston-desktop-shell >/dev/null; do i=$((i+1)); "
           "[ $i -gt 600 ] && break; sleep 0.05; done\n";
  }
  static std::string stopWeston() { return "kill $weston; wait $weston\nexit 0\n"; }
};

// Nested in the X server with its x11 backend, weston has a seat: the window opens there, shows
// the bill as the headless platform composes it (but for the blinking cursor and weston's mouse
// pointer) without a GL renderer, and the program ends with exit 0 and the bill on standard output.
TEST_F(Wayland, AWindowOnACompositorWithASeatShowsTheShow) {
  ASSERT_EQ(run(kProgram + " --display=none --passes=3 --snapshot=" + path("end.png") + " </dev/null >" +
                path("headless.txt")),
            0);
  int status = underXvfb(
      startWeston("x11-backend.so") +
          // The screen is grabbed again and again until the program has ended: on a
          // busy machine a compositor can take seconds to show a new window.
          "(i=0; while [ ! -e rc.txt ] && [ $i -lt 600 ]; do xwd -silent -root -out shot$i.xwd; "
          "i=$((i+1)); sleep 0.1; done) & grabs=$!\n"
          // The decorations' plugin leaks, and SDL unloads it before a leak check could
          // name it: no leak check for this run of a sanitized build.
          "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
          "env -u DISPLAY WAYLAND_DISPLAY=regiscan-test SDL_VIDEODRIVER=wayland "
          "SDL_AUDIODRIVER=dummy $REGISCAN --display=window --scale=1 --passes=3 </dev/null "
          ">out.txt 2>err.txt & pid=$!\n"
          // The names of its threads, as long as it runs.
          "while kill -0 $pid 2>/dev/null; do cat /proc/$pid/task/*/comm >>threads.txt 2>/dev/null; "
          "sleep 0.05; done\n"
          "wait $pid; echo $? >rc.txt\nwait $grabs\n" +
          stopWeston(),
      "1280x1024");
  ASSERT_NO_FATAL_FAILURE(expectCleanEnd(status));
  EXPECT_EQ(fileText(dir_ / "err.txt"), "");
  EXPECT_EQ(fileText(dir_ / "out.txt"), fileText(dir_ / "headless.txt"));
  int fw = 0, fh = 0;
  std::vector<std::uint8_t> frame = readPng(path("end.png"), fw, fh);
  ASSERT_EQ(fw, 640);
  std::size_t best = 640 * 400;
  for (int i = 0; std::filesystem::exists(dir_ / ("shot" + std::to_string(i) + ".xwd")); ++i) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> grab = grabbed("shot" + std::to_string(i) + ".xwd", w, h);
    if (!grab.empty()) best = std::min(best, bestMismatch(grab, w, h, frame));
  }
  // The cursor's cell (8 x 16) and a mouse pointer (at most 24 x 24) may differ.
  EXPECT_LE(best, 8u * 16 + 24 * 24);
  // The picture goes to the compositor in shared memory: no renderer of SDL's is started, which
  // under Mesa's software GL runs a thread a core.
  const std::string threads = fileText(dir_ / "threads.txt");
  EXPECT_NE(threads.find("regiscan"), std::string::npos);
  EXPECT_EQ(threads.find("llvmpipe"), std::string::npos);
}

// F11 takes the window to weston's whole output and back: weston's panel (a dark grey, never
// black) is covered by the picture's black margin and comes back, a bar code is readable in either,
// and the show goes on through both presses, no pass cut short.
TEST_F(Wayland, F11TakesTheWindowToTheWholeOutputAndBack) {
  REGISCAN_NEED_TOOL("xdotool");
  int status =
      underXvfb(startWeston("x11-backend.so") +
                "panelShows() { [ \"$(xwd -silent -root | convert xwd:- -crop 1x1+300+5 -format "
                "'%[fx:int(255*maxima)]' info: 2>/dev/null)\" != 0 ]; }\n"
                "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                "env -u DISPLAY WAYLAND_DISPLAY=regiscan-test SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy "
                "$REGISCAN --display=window --silent --trace=t.jsonl </dev/null >out.txt 2>err.txt & pid=$!\n"
                "waitUntil '[ -s t.jsonl ] && showsCode -root' || exit 1\n"
                // Without a window manager the X server's keyboard goes where the pointer is, weston's
                // window; weston gives the keyboard to the window it maps (a click might miss it: weston
                // places windows anywhere).
                "xdotool mousemove 500 400\n"
                "presses() {\n"
                "  panelShows && echo shown >panel0.txt\n"
                "  at=$(wc -l <t.jsonl); xdotool key F11\n"
                "  waitUntil '! panelShows' || return; echo covered >panel1.txt\n"
                "  waitUntil 'showsCode -root' && echo code >code1.txt\n"
                "  waitUntil '[ $(wc -l <t.jsonl) -gt $((at + 1)) ]' && echo grew >grew1.txt\n"
                "  at=$(wc -l <t.jsonl); xdotool key F11\n"
                "  waitUntil panelShows || return; echo shown >panel2.txt\n"
                "  waitUntil 'showsCode -root' && echo code >code2.txt\n"
                "  waitUntil '[ $(wc -l <t.jsonl) -gt $((at + 1)) ]' && echo grew >grew2.txt\n"
                "}\npresses\n" +
                kEndBySigterm + stopWeston());
  ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt") << fileText(dir_ / "weston.log");
  EXPECT_EQ(fileText(dir_ / "alive.txt"), "running\n") << "a press ended the show";
  EXPECT_EQ(fileText(dir_ / "rc.txt"), "143\n") << fileText(dir_ / "err.txt");
  EXPECT_EQ(fileText(dir_ / "err.txt"), "");
  EXPECT_EQ(fileText(dir_ / "panel0.txt"), "shown\n");
  for (const char* n : {"1", "2"}) {
    SCOPED_TRACE(std::string("press ") + n);
    EXPECT_EQ(fileText(dir_ / (std::string("panel") + n + ".txt")), n[0] == '1' ? "covered\n" : "shown\n");
    EXPECT_EQ(fileText(dir_ / (std::string("code") + n + ".txt")), "code\n") << "no bar code readable";
    EXPECT_EQ(fileText(dir_ / (std::string("grew") + n + ".txt")), "grew\n") << "the show stopped";
  }
  EXPECT_EQ(fileText(dir_ / "t.jsonl").find("interrupted"), std::string::npos);
}

// weston's headless backend offers no seat, where SDL's Wayland driver would crash: auto falls
// back without a window and says so in one line; --display=window is a usage error.
TEST_F(Wayland, ACompositorWithoutASeatIsNoDisplay) {
  int status =
      underXvfb(startWeston("headless-backend.so") +
                "env -u DISPLAY WAYLAND_DISPLAY=regiscan-test $REGISCAN --passes=1 </dev/null "
                ">auto.out 2>auto.err; echo $? >auto.rc\n"
                "env -u DISPLAY WAYLAND_DISPLAY=regiscan-test SDL_VIDEODRIVER=wayland $REGISCAN "
                "--display=window --passes=1 </dev/null >window.out 2>window.err; echo $? >window.rc\n" +
                stopWeston());
  ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt") << fileText(dir_ / "weston.log");
  EXPECT_EQ(fileText(dir_ / "auto.rc"), "0\n") << fileText(dir_ / "auto.err");
  EXPECT_EQ(fileText(dir_ / "auto.err"),
            "regiscan: no window (the Wayland display regiscan-test offers no seat); the show runs without a "
            "display\n");
  EXPECT_NE(fileText(dir_ / "auto.out").find("円"), std::string::npos);
  EXPECT_EQ(fileText(dir_ / "window.rc"), "2\n");
  EXPECT_EQ(fileText(dir_ / "window.err")
                .rfind("regiscan: --display=window: the Wayland display regiscan-test "
                       "offers no seat\n",
                       0),
            0u)
      << fileText(dir_ / "window.err");
}

}  // namespace
}  // namespace regiscan::window

namespace regiscan::window {
namespace {

using namespace xvfb;

// At the fastest speed the command line allows, the window's live sound keeps at most a second
// queued and only the rendered sound still to be played, whatever the machine renders, so the
// program stops growing once it has started: the rendered sound of the 12,000 passes measured,
// kept, would take over 250 MB. How much it needs to start differs from machine to machine (15 MB
// on one, over 50 MB on another), so only the growth from the 4,000th pass to the 16,000th is held
// to a bound.
TEST_F(RealHost, TheFastestWindowStaysSmall) {
  int status = underXvfb(
      "SDL_AUDIODRIVER=dummy $REGISCAN --display=window --speed=1000 --trace=t.jsonl </dev/null "
      ">/dev/null 2>err.txt & pid=$!\n"
      "peakAt() { waitUntil \"[ \\$(wc -l 2>/dev/null <t.jsonl) -ge $1 ]\" || exit 1; "
      "awk '/^VmHWM/ {print $2}' /proc/$pid/status; }\n"
      "peakAt 4000 >started.txt; peakAt 16000 >peak.txt\n" +
      kEndBySigterm);
  ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt");
  EXPECT_EQ(fileText(dir_ / "rc.txt"), "143\n") << fileText(dir_ / "err.txt");
  int startedKb = std::atoi(fileText(dir_ / "started.txt").c_str());
  int peakKb = std::atoi(fileText(dir_ / "peak.txt").c_str());
  EXPECT_GT(startedKb, 0);
  EXPECT_LT(peakKb - startedKb, 8 * 1024) << "started with " << startedKb << " kB";
}

}  // namespace
}  // namespace regiscan::window
