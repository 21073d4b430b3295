// SIGTERM ends a show in a real terminal with every output finished and the terminal given back:
// during the show, and while a snapshot waits for the reader of its FIFO once the show is over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../../app/finished_outputs.h"
#include "tests/support/tmux_session.h"
#include "tests/support/tools.h"
#include "tests/support/wait.h"

namespace regiscan::terminal {
namespace {

namespace fs = std::filesystem;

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
    tmux.start(80, 25,
               "cd " + base + " && SDL_AUDIODRIVER=dummy sh -c 'echo $$ >pid; exec " +
                   std::string(REGISCAN_BINARY_DIR) +
                   "/regiscan --display=terminal --graphics=cells --speed=4 " + c.words + " " +
                   testing::allOutputs(folder) + " 2>err.txt'; echo $? >rc.txt; sleep 30");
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

}  // namespace
}  // namespace regiscan::terminal
