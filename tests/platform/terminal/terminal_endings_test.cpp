// SIGTERM ends a show in a real terminal with every output finished and the terminal given back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../../app/finished_outputs.h"
#include "tmux_session.h"

namespace regiscan {
namespace {

namespace fs = std::filesystem;

TEST(TerminalEndings, SigtermFinishesEveryOutput) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  std::string base = ::testing::TempDir() + "/regiscan-terminal-endings-" + std::to_string(::getpid());
  std::string folder = base + "/outputs";
  fs::remove_all(base);
  fs::create_directories(folder);
  testing::TmuxSession tmux;
  tmux.start(80, 25,
             "cd " + base + " && SDL_AUDIODRIVER=dummy sh -c 'echo $$ >pid; exec " +
                 std::string(REGISCAN_BINARY_DIR) +
                 "/regiscan --display=terminal --graphics=cells --speed=4 " + testing::allOutputs(folder) +
                 " 2>err.txt'; echo $? >rc.txt; sleep 30");
  auto lines = [&] {
    std::string trace = testing::fileText(folder + "/t.jsonl");
    return std::count(trace.begin(), trace.end(), '\n');
  };
  ASSERT_TRUE(testing::TmuxSession::waitFor([&] { return lines() >= 3; }, std::chrono::seconds(60)))
      << testing::fileText(base + "/err.txt");
  pid_t pid = std::stoi(testing::fileText(base + "/pid"));
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(testing::TmuxSession::waitFor(
      [&] { return fs::exists(base + "/rc.txt") && fs::file_size(base + "/rc.txt") > 0; },
      std::chrono::seconds(20)));
  EXPECT_EQ(testing::fileText(base + "/rc.txt"), "143\n") << testing::fileText(base + "/err.txt");
  testing::expectFinishedOutputs(folder, 3, "terminal");
  // The terminal is back on its normal screen, where the shell's commands ran.
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
  fs::remove_all(base);
}

}  // namespace
}  // namespace regiscan
