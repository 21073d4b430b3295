// Faults of what is around the show. A window whose sound device or trace reader stops taking
// what it is given (SDL's disk audio driver writing into a FIFO stands for a sound server that
// hangs): the keys are still heard, the program is gone soon after the second, and it says what it
// gave up in one line. A snapshot that cannot be written when a signal ends the run: exit status
// 2 in every face, the signal notwithstanding.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/platform/window/xvfb_run.h"
#include "tests/support/tools.h"

namespace regiscan::window {
namespace {

using namespace xvfb;

// The script's lines that find the program's window in WID.
const std::string kFindWindow =
    "waitUntil 'WID=$(xdotool search --name \"^regiscan$\" 2>/dev/null | head -1) && [ -n \"$WID\" ]' || "
    "exit 1\n";

// The script's lines that press a key, wait until the bill is out (the final screen waits for a
// key typed after it), press another, and write the exit code to rc.txt and the milliseconds from
// the first key to the end to ms.txt (a program still there a minute later is killed).
const std::string kTwoKeys =
    "t0=$(date +%s%N)\n"
    "xdotool windowfocus --sync $WID key x\n"
    "waitUntil '! kill -0 $pid 2>/dev/null || grep -q 円 out.txt 2>/dev/null'\n"
    "xdotool windowfocus --sync $WID key y 2>/dev/null\n"
    "waitUntil '! kill -0 $pid 2>/dev/null' || kill -KILL $pid\n"
    "wait $pid; echo $? >rc.txt; echo $(( ($(date +%s%N) - t0) / 1000000 )) >ms.txt\n";

// The script's last line: the stopped reader goes on and is ended. Once the program has gone it
// may reach the end of its FIFO and exit by itself first, which is no fault of the script.
const std::string kReaderGone = "kill -CONT $R; kill $R 2>/dev/null; wait $R 2>/dev/null; true\n";

// The lines of standard error.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class OutsideFault : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    REGISCAN_NEED_TOOL("xdotool");
  }
  // The program ended with `code` within `bound` ms of the first key, having said one line that
  // holds `said`.
  void expectEnd(int status, int code, const std::string& said, int bound = 10000) {
    ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt");
    std::string err = fileText(dir_ / "err.txt");
    EXPECT_EQ(fileText(dir_ / "rc.txt"), std::to_string(code) + "\n") << err;
    int ms = std::atoi(fileText(dir_ / "ms.txt").c_str());
    EXPECT_LT(ms, bound) << "the keys took " << ms << " ms to end the program";
    std::vector<std::string> lines = linesOf(err);
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_NE(lines[0].find(said), std::string::npos) << err;
    std::cerr << "ended " << ms << " ms after the first key: " << lines[0] << "\n";
  }
};

// The device takes the greeting's sound, then its reader stops and the device's thread is stuck
// in its write: the sound is given up, and two keys end the program as they would with the sound
// on.
TEST_F(OutsideFault, ASoundDeviceThatStopsTakingNeverHoldsTheKeys) {
  int status = underXvfb(
      "mkfifo sound; cat sound >/dev/null & R=$!\n"
      "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$PWD/sound $REGISCAN --display=window "
      "--trace=t.jsonl </dev/null >out.txt 2>err.txt &\npid=$!\n" +
      kFindWindow +
      "waitUntil '[ -s t.jsonl ]' || exit 1\n"
      "kill -STOP $R\n"
      // SDL's thread blocks writing into the full FIFO.
      "waitUntil 'cat /proc/$pid/task/*/wchan 2>/dev/null | grep -q pipe_write' || exit 1\n" +
      kTwoKeys + kReaderGone);
  expectEnd(status, 0, "audio device");
}

// A device that never opens (its FIFO has no reader): the show goes on silent, pass after pass,
// and the keys end it.
TEST_F(OutsideFault, ASoundDeviceThatNeverOpensLeavesTheShowSilent) {
  int status = underXvfb(
      "mkfifo sound\n"
      "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$PWD/sound $REGISCAN --display=window "
      "--speed=4 --trace=t.jsonl </dev/null >out.txt 2>err.txt &\npid=$!\n" +
      kFindWindow + "waitUntil '[ $(wc -l <t.jsonl) -ge 3 ]' || exit 1\n" + kTwoKeys);
  expectEnd(status, 0, "audio device");
  EXPECT_GE(linesOf(fileText(dir_ / "t.jsonl")).size(), 3u);
}

// The trace's reader stops: the trace is given up once it has taken nothing for the stall bound,
// the show goes on, and the first key ends the program with exit status 2 and one line naming
// the trace. The bound passes once the FIFO is full (a second reader sees how much it holds).
TEST_F(OutsideFault, ATraceReaderThatStopsNeverHoldsTheKeys) {
  REGISCAN_NEED_TOOL("python3");
  int status = underXvfb(
      "mkfifo trace; cat trace >trace.txt & R=$!\n"
      "SDL_AUDIODRIVER=dummy $REGISCAN --display=window --speed=1000 --trace=trace </dev/null "
      ">out.txt 2>err.txt &\npid=$!\n" +
      kFindWindow +
      "waitUntil '[ -s trace.txt ]' || exit 1\n"
      "kill -STOP $R\n"
      "held() { python3 -c 'import fcntl, os, struct, sys, termios\n"
      "fd = os.open(\"trace\", os.O_RDONLY | os.O_NONBLOCK)\n"
      "n = struct.unpack(\"i\", fcntl.ioctl(fd, termios.FIONREAD, b\"0000\"))[0]\n"
      "sys.exit(0 if n > 60000 else 1)'; }\n"
      "waitUntil held || exit 1\n"
      // The stall bound (2 s, kStallLimit in app/outputs.h) is a span of wall time since the reader
      // last took bytes, before the FIFO was seen full: 2.5 s from then is past it, and stays past
      // however slowly the program goes on.
      "sleep 2.5\n" +
      kTwoKeys + kReaderGone);
  expectEnd(status, 2, "--trace");
}

// A snapshot into a full disk (a tmpfs of 64 KB filled up), the run ended by SIGTERM once under
// way: exit status 2 and one line naming the snapshot, in a window, in XScreenSaver's root
// window and headless (paced, so that its trace tells it is under way).
TEST_F(OutsideFault, ASnapshotThatCannotBeWrittenIsAFailureWhateverEndedTheRun) {
  std::string full = path("full");
  fs::create_directories(full);
  if (::geteuid() != 0 || ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount(at.c_str()); }
  } unmount{full};
  int status = underXvfb(
      "dd if=/dev/zero of=full/fill bs=1k count=64 2>/dev/null\n"
      "for face in '--display=window' '--root' '--display=none --passes=1000 --speed=4'; do\n"
      "rm -f t.jsonl\n"
      "SDL_AUDIODRIVER=dummy $REGISCAN $face --trace=t.jsonl --snapshot=full/s.png </dev/null >out.txt "
      "2>err.txt &\npid=$!\n"
      "waitUntil '[ -s t.jsonl ]' || exit 1\n"
      "kill -TERM $pid; wait $pid; echo \"$face $?\" >>rc.txt; cat err.txt >>errs.txt\n"
      "done\n");
  ASSERT_EQ(status, 0) << fileText(dir_ / "xvfb.txt");
  EXPECT_EQ(fileText(dir_ / "rc.txt"),
            "--display=window 2\n--root 2\n--display=none --passes=1000 --speed=4 2\n");
  std::vector<std::string> lines = linesOf(fileText(dir_ / "errs.txt"));
  ASSERT_EQ(lines.size(), 3u) << fileText(dir_ / "errs.txt");
  for (const std::string& line : lines) {
    EXPECT_EQ(line, "regiscan: --snapshot: full/s.png: cannot write: No space left on device");
  }
}

}  // namespace
}  // namespace regiscan::window
