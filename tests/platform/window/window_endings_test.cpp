// The ways a window's show is ended from outside, one row each: how the program was started, the
// exit code it must end with, and which of its outputs the row checks. Every row runs the program
// on a virtual X server of its own, waits until it is under way, signals it and reads what it left.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/finished_outputs.h"
#include "tests/platform/window/xvfb_run.h"
#include "tests/support/tools.h"

namespace regiscan::window {
namespace {

using namespace xvfb;

// What a row checks once the program has ended.
enum Check : unsigned {
  kRunningAtSignal = 1u << 0,  // the program was still running when the signal was sent
  kPrompt = 1u << 1,           // it ended within kEndWithinMs of the signal
  kTextPlane = 1u << 2,        // standard output holds the text plane's 25 lines
  kNothingOut = 1u << 3,       // standard output is empty
  kNoMessages = 1u << 4,       // standard error is empty but for the held program's hold notice
  // The outputs of allOutputs("outputs") are finished (a trace of at least `tracedPasses` whole
  // passes), are read by identify and sox where they are installed, and nothing is beside them.
  kFinishedOutputs = 1u << 5,
  // A bar code read from the window named regiscan just before the signal, if a reader finds
  // one, is one of the show's.
  kKnownCodeInView = 1u << 6,
};

struct Ending {
  std::string what;
  // How it was started: the script's lines before the program, in a folder of the run's own
  // (they may add processes to end afterwards to $helpers); the program with its arguments and
  // standard input; the shell condition, polled, that tells it is under way; and the lines run
  // between that and the signal.
  std::string setUp = "";
  std::string command;
  std::string underWay = "kill -0 $pid";
  std::string beforeSignal = "";
  int exitCode = 0;
  unsigned checks = 0;
  int tracedPasses = 0;
  // The same start and ending this many times, $n counting them.
  int runs = 1;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.what; }

// The shell condition that the trace of allOutputs("outputs") holds `passes` passes.
std::string traceHolds(int passes) {
  return "[ $(cat outputs/t.jsonl 2>/dev/null | wc -l) -ge " + std::to_string(passes) + " ]";
}

const std::string kHeldNotice = "grep -q 'window held' err.txt 2>/dev/null";

std::vector<Ending> endings() {
  std::vector<Ending> rows = {
      // A thousand passes would take minutes; SIGTERM ends them at once by the signal, and the
      // text plane is still written.
      {.what = "scriptedPasses",
       .command = "REGISCAN_WINDOW_HOLD_AT=0.3 SDL_AUDIODRIVER=dummy $REGISCAN_HELD --display=window "
                  "--passes=1000",
       .underWay = kHeldNotice,
       .exitCode = 143,
       .checks = kRunningAtSignal | kTextPlane | kNoMessages},
      // Started from a launcher (standard input /dev/null), every output on, signalled once the
      // trace has its third line (it is written pass by pass).
      {.what = "launcherWithEveryOutput",
       .command = "SDL_AUDIODRIVER=dummy $REGISCAN --display=window --speed=4 " +
                  testing::allOutputs("outputs") + " </dev/null",
       .underWay = traceHolds(3),
       .exitCode = 143,
       .checks = kRunningAtSignal | kFinishedOutputs,
       .tracedPasses = 3},
      // An idle pipe on standard input is redirected input that has nothing yet: the show runs on
      // until the signal ends it at once.
      {.what = "idlePipe",
       .setUp = "mkfifo idle; sleep 600 >idle & helpers=\"$helpers $!\"\n",
       .command = "SDL_AUDIODRIVER=dummy $REGISCAN --display=window --scale=1 " +
                  testing::allOutputs("outputs") + " <idle",
       .underWay = traceHolds(1),
       .exitCode = 143,
       .checks = kRunningAtSignal | kPrompt | kNoMessages | kFinishedOutputs | kKnownCodeInView,
       .tracedPasses = 1},
      // The show is over and its snapshot waits for the reader of its FIFO, the bill on view: an
      // ending signal ends the wait at once by the signal, the other outputs finished.
      {.what = "snapshotWaitingForAFifosReader",
       .setUp = "mkdir outputs && mkfifo outputs/s.png\n",
       .command = "SDL_AUDIODRIVER=dummy $REGISCAN --display=window --speed=4 --passes=3 " +
                  testing::allOutputs("outputs") + " </dev/null",
       .underWay = traceHolds(3),
       .beforeSignal = "waitUntil 'waitsForReader $pid'",
       .exitCode = 143,
       .checks = kRunningAtSignal | kPrompt | kFinishedOutputs,
       .tracedPasses = 3},
      // XScreenSaver destroys its window and then sends SIGTERM: a normal, quiet ending every time,
      // whenever in the pass it comes (the pause before the window goes differs from run to run:
      // it waits for nothing, it is the moment the window goes).
      {.what = "givenWindowDestroyedFirst",
       .setUp = openWindow("640 400"),
       .command = "SDL_AUDIODRIVER=dummy $REGISCAN --root --silent --window-id $ID </dev/null",
       .underWay = "showsCode -id $ID",
       .beforeSignal = "sleep $(( (n * 37) % 9 ))e-1; $XWINDOW destroy $ID",
       .checks = kNothingOut | kNoMessages,
       .runs = 20},
      // Silent, as XScreenSaver's settings start it, with standard input /dev/null: the show runs
      // on, and SIGTERM in the middle of a pass ends it at once, saying nothing.
      {.what = "givenWindowSilent",
       .setUp = openWindow("800 600"),
       .command = "SDL_AUDIODRIVER=dummy $REGISCAN /s -window-id $ID </dev/null",
       .underWay = "showsCode -id $ID",
       .checks = kRunningAtSignal | kPrompt | kNothingOut | kNoMessages},
  };
  // Inside a window it did not open, however it was told the window: its picture held still, and
  // the helper's window resized under it first, SIGTERM ends it at once and quietly.
  for (const EmbedStart& e : kEmbedStarts) {
    rows.push_back(
        {.what = std::string("embedded_") + e.what,
         .setUp = (e.root ? std::string() : openWindow("800 600")) + "REGISCAN=$REGISCAN_HELD\n",
         .command = "REGISCAN_WINDOW_HOLD_AT=0.3 REGISCAN_WINDOW_HOLD_FOR=60 SDL_AUDIODRIVER=dummy " +
                    std::string(e.start) + " </dev/null",
         .underWay = kHeldNotice,
         .beforeSignal = e.root ? "" : "$XWINDOW resize $ID 1400 900 && waitUntil 'paintedTo 1400 900'",
         .checks = kRunningAtSignal | kPrompt | kNothingOut | kNoMessages});
  }
  return rows;
}

class WindowEnding : public XvfbTest, public ::testing::WithParamInterface<Ending> {
 protected:
  // The script of every run of the row, each in its folder runN.
  std::string script(const Ending& e) const {
    std::string s =
        "for n in $(seq " + std::to_string(e.runs) + "); do\nmkdir run$n && cd run$n || exit 1\nhelpers=\n";
    s += e.setUp + "\n";
    if (e.checks & kFinishedOutputs) s += "mkdir -p outputs\n";
    s += e.command + " >out.txt 2>err.txt &\npid=$!\n";
    s += "underWay() {\n" + e.underWay + "\n}\n";
    s += "waitUntil underWay || echo 'the program was never seen under way' >>trouble.txt\n";
    s += "{ :\n" + e.beforeSignal + "\n} || echo 'the steps before the signal failed' >>trouble.txt\n";
    if (e.checks & kKnownCodeInView) s += "xwd -silent -name regiscan -out look.xwd\n";
    s += kEndBySigterm;
    s += "[ -n \"$helpers\" ] && kill $helpers 2>/dev/null\ncd ..\ndone\nexit 0\n";
    return s;
  }
  // The codes of the show's first passes, from a headless run.
  std::set<std::string> showCodes() {
    EXPECT_EQ(run(kProgram + " --display=none --passes=40 --trace=" + path("headless.jsonl") +
                  " </dev/null >/dev/null"),
              0);
    std::vector<std::string> codes = tracedCodes(fileText(dir_ / "headless.jsonl"));
    return {codes.begin(), codes.end()};
  }
};

TEST_P(WindowEnding, EndsWithItsExitCodeAndLeavesItsOutputs) {
  const Ending& e = GetParam();
  if (e.setUp.find("XWINDOW") != std::string::npos) {
    REGISCAN_NEED(!kXWindow.empty(),
                  "the test window helper was not built (the X11 headers, libx11-dev, are missing)");
  }
  bool reads = (e.checks & kKnownCodeInView) || e.underWay.find("showsCode") != std::string::npos;
  if (reads) {
    REGISCAN_NEED_TOOL("zbarimg");
  }
  std::set<std::string> codes;
  if (e.checks & kKnownCodeInView) codes = showCodes();

  int status = underXvfb(script(e), "1600x1200");
  ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt");
  for (int n = 1; n <= e.runs; ++n) {
    std::string folder = "run" + std::to_string(n);
    SCOPED_TRACE(folder);
    fs::path at = dir_ / folder;
    std::string out = fileText(at / "out.txt"), err = fileText(at / "err.txt");
    EXPECT_EQ(fileText(at / "trouble.txt"), "") << err;
    EXPECT_EQ(fileText(at / "rc.txt"), std::to_string(e.exitCode) + "\n") << err;
    if (e.checks & kRunningAtSignal) {
      EXPECT_EQ(fileText(at / "alive.txt"), "running\n") << "the program ended before the signal";
    }
    if (e.checks & kPrompt) {
      int ms = std::atoi(fileText(at / "ms.txt").c_str());
      EXPECT_LT(ms, kEndWithinMs) << "the signal took " << ms << " ms to end the program";
    }
    if (e.checks & kTextPlane) {
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 25) << out;
    }
    if (e.checks & kNothingOut) {
      EXPECT_EQ(out, "");
    }
    if (e.checks & kNoMessages) {
      std::istringstream lines(err);
      for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("regiscan: window held at ", 0), 0u) << "unexpected message: " << line;
      }
    }
    if (e.checks & kFinishedOutputs) {
      std::string outputs = (at / "outputs").string();
      testing::expectFinishedOutputs(outputs, e.tracedPasses, e.what);
      // A FIFO that nobody read is no output to read.
      auto file = [&](const char* name) {
        return fs::is_fifo(outputs + "/" + name) ? "" : outputs + "/" + name;
      };
      if (testing::canCheckWith("identify")) {
        EXPECT_EQ(run("identify " + file("r.gif") + " " + file("s.png") + " >/dev/null 2>&1"), 0);
      }
      if (testing::canCheckWith("sox")) {
        EXPECT_EQ(run("sox " + outputs + "/a.wav -n stat >/dev/null 2>&1"), 0);
      }
    }
    if (e.checks & kKnownCodeInView) {
      int w = 0, h = 0;
      grabbed(folder + "/look.xwd", w, h);
      std::string code = barCodeIn(path(folder + "/look.xwd.png"));
      if (!code.empty()) {
        EXPECT_TRUE(codes.count(code)) << code << " is not a code of the show's";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, WindowEnding, ::testing::ValuesIn(endings()),
                         [](const auto& info) { return info.param.what; });

}  // namespace
}  // namespace regiscan::window
