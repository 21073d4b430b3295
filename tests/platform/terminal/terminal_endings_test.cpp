// SIGTERM ends a show in a real terminal with every output finished and the terminal given back:
// during the show, and while a snapshot waits for the reader of its FIFO once the show is over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../../app/finished_outputs.h"
#include "tests/support/tmux_session.h"
#include "tests/support/tools.h"
#include "tests/support/wait.h"

namespace regiscan::terminal {
namespace {

namespace fs = std::filesystem;

// The trace's stall bound, kStallLimit in app/outputs.h, out of this test's reach.
constexpr std::chrono::milliseconds kTraceStallBound{2000};

TEST(TerminalEndings, SigtermFinishesEveryOutput) {
  REGISCAN_NEED_TOOL("tmux");
  struct Case {
    const char* label;
    const char* words;  // besides the outputs
    const char* fifo;   // an output made a FIFO that nobody reads; nullptr for none
  };
  for (const Case& c :
       {Case{"during the show", "", nullptr}, Case{"waiting for a FIFO's reader", "--passes=3", "s.png"}}) {
    std::string base = ::testing::TempDir() + "/regiscan-terminal-endings-" + std::to_string(::getpid());
    std::string folder = base + "/outputs";
    fs::remove_all(base);
    fs::create_directories(folder);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((folder + "/" + c.fifo).c_str(), 0600), 0);
    }
    testing::TmuxSession tmux;
    // The pane's shell stays after the program until the session ends, so that its screen is read.
    tmux.start(80, 25,
               "cd " + base + " && SDL_AUDIODRIVER=dummy sh -c 'echo $$ >pid; exec " +
                   std::string(REGISCAN_BINARY_DIR) +
                   "/regiscan --display=terminal --graphics=cells --speed=4 " + c.words + " " +
                   testing::allOutputs(folder) + " 2>err.txt'; echo $? >rc.txt; exec sleep infinity");
    auto lines = [&] {
      std::string trace = testing::fileText(folder + "/t.jsonl");
      return std::count(trace.begin(), trace.end(), '\n');
    };
    ASSERT_TRUE(testing::waitFor([&] { return lines() >= 3; }, std::chrono::seconds(60)))
        << c.label << ": " << testing::fileText(base + "/err.txt");
    auto rcThere = [&] { return fs::exists(base + "/rc.txt") && fs::file_size(base + "/rc.txt") > 0; };
    pid_t pid = std::stoi(testing::fileText(base + "/pid"));
    if (c.fifo) {
      // The show is over and the program waits for the FIFO's reader.
      ASSERT_TRUE(
          testing::waitFor([&] { return testing::waitsForFifoReader(pid); }, std::chrono::seconds(60)))
          << c.label << ": never waited for a reader: " << testing::fileText(base + "/err.txt");
      ASSERT_FALSE(rcThere()) << c.label << ": ended without a reader";
    }
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(testing::waitFor(rcThere, std::chrono::seconds(20))) << c.label;
    EXPECT_EQ(testing::fileText(base + "/rc.txt"), "143\n")
        << c.label << ": " << testing::fileText(base + "/err.txt");
    testing::expectFinishedOutputs(folder, 3, c.label);
    // The terminal is back on its normal screen, where the shell's commands ran, its cursor shown.
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0") << c.label;
    EXPECT_EQ(tmux.display("#{cursor_flag}"), "1") << c.label;
    fs::remove_all(base);
  }
}

// What the terminal's show hands on stops being taken: a sound device whose FIFO's reader stops
// (SDL's disk audio driver), or the trace's FIFO reader. A key still ends the show at once, the
// terminal is given back, and one line tells what was given up.
TEST(TerminalEndings, AStalledSoundDeviceOrTraceReaderNeverHoldsTheKeys) {
  REGISCAN_NEED_TOOL("tmux");
  struct Case {
    const char* label;
    const char* start;  // how the program, $B, is started, with the FIFO f read by the reader
    int exitCode;
    const char* said;
  };
  for (const Case& c : {Case{"sound", "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$PWD/f exec $B --trace=t.jsonl",
                             0, "audio device"},
                        Case{"trace", "SDL_AUDIODRIVER=dummy exec $B --speed=1000 --trace=f", 2,
                             "--trace: f: cannot write"}}) {
    std::string base = ::testing::TempDir() + "/regiscan-terminal-stalled-" + std::to_string(::getpid());
    fs::remove_all(base);
    fs::create_directories(base);
    testing::TmuxSession tmux;
    tmux.start(80, 25,
               "cd " + base + " && mkfifo f && { cat f >read.txt & echo $! >reader; } && export B='" +
                   std::string(REGISCAN_BINARY_DIR) +
                   "/regiscan --display=terminal --graphics=cells' && sh -c " + "'echo $$ >pid; " + c.start +
                   " 2>err.txt' ; echo $? >rc.txt; exec sleep infinity");
    auto there = [&](const char* name) {
      return fs::exists(base + "/" + name) && fs::file_size(base + "/" + name) > 0;
    };
    ASSERT_TRUE(testing::waitFor([&] { return there("pid") && there("reader"); }, std::chrono::seconds(60)));
    pid_t pid = std::stoi(testing::fileText(base + "/pid"));
    pid_t reader = std::stoi(testing::fileText(base + "/reader"));
    ASSERT_TRUE(testing::waitFor([&] { return there(c.exitCode == 0 ? "t.jsonl" : "read.txt"); },
                                 std::chrono::seconds(60)))
        << c.label;
    ::kill(reader, SIGSTOP);
    // The device's thread is stuck writing into the full FIFO; the trace fills it and waits past its
    // stall bound.
    int fifo = ::open((base + "/f").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    ASSERT_TRUE(testing::waitFor(
        [&] {
          for (const testing::BlockedCall& call : testing::blockedCalls(pid))
            if (call.channel.find("pipe_write") != std::string::npos) return true;
          int held = 0;
          return c.exitCode != 0 && ::ioctl(fifo, FIONREAD, &held) == 0 && held > 60000;
        },
        std::chrono::seconds(60)))
        << c.label;
    // The reader took its last bytes before the FIFO was seen full.
    const auto fullAt = std::chrono::steady_clock::now();
    ::close(fifo);
    // What is tried here is a reader stopped for longer than the trace's stall bound: that is a
    // span of wall time, the program's own measure, so the test lets it pass and no more. Once past,
    // it stays past however slowly the program goes on.
    if (c.exitCode != 0)
      std::this_thread::sleep_until(fullAt + kTraceStallBound + std::chrono::milliseconds(100));
    tmux.sendKeys("x");
    bool ended = testing::waitFor([&] { return there("rc.txt"); }, std::chrono::seconds(20));
    ::kill(reader, SIGCONT);
    ::kill(reader, SIGTERM);
    ASSERT_TRUE(ended) << c.label << ": the key did not end the program";
    EXPECT_EQ(testing::fileText(base + "/rc.txt"), std::to_string(c.exitCode) + "\n") << c.label;
    std::string err = testing::fileText(base + "/err.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.label << ": " << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << c.label << ": " << err;
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0") << c.label;
    fs::remove_all(base);
  }
}

}  // namespace
}  // namespace regiscan::terminal
