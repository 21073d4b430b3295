// Keys from a terminal, in a tmux pane. Headless with the terminal on standard input: any key ends
// the show at once, without Enter, Ctrl-C is a key like any other (03h) and ends it with the bill.
// The terminal platform with an idle pipe on standard input: the terminal's keys count. Either
// way the terminal's modes are back afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/file_text.h"
#include "tests/support/tmux_session.h"
#include "tests/support/tools.h"
#include "tests/support/wait.h"

namespace regiscan::terminal {
namespace {

using namespace std::chrono_literals;
using testing::fileText;
using testing::shellQuoted;
using testing::TmuxSession;
namespace fs = std::filesystem;

struct ConsoleCase {
  const char* name;
  const char* keys;  // tmux send-keys words
};

class HeadlessConsole : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(HeadlessConsole, AKeyEndsTheShowAtOnceWithTheBillAndTheModesComeBack) {
  REGISCAN_NEED_TOOL("tmux");
  std::string program = std::string(REGISCAN_BINARY_DIR) + "/regiscan";
  fs::path dir =
      fs::temp_directory_path() / ("regiscan-console-" + std::to_string(::getpid()) + "-" + GetParam().name);
  fs::create_directories(dir);
  std::string d = dir.string();
  TmuxSession tmux;
  tmux.start(80, 25,
             "cd " + shellQuoted(d) + "; stty -a >before.txt; " + shellQuoted(program) +
                 " --display=none >out.txt 2>err.txt; echo $? >rc.txt; stty -a >after.txt; sleep 30");
  // Headless, nothing shows: the show is on once the terminal is in its mode (no line editing).
  ASSERT_TRUE(testing::waitFor([&] { return fs::exists(dir / "before.txt"); }, 60s));
  std::string tty = tmux.display("#{pane_tty}");
  ASSERT_TRUE(testing::waitFor(
      [&] {
        return testing::shellOutput("stty -F " + shellQuoted(tty) + " -a").find("-icanon") !=
               std::string::npos;
      },
      60s))
      << "the terminal was never put in the show's mode";
  EXPECT_FALSE(fs::exists(dir / "rc.txt")) << "the show ended before the key";
  tmux.sendKeys(GetParam().keys);
  EXPECT_TRUE(testing::waitFor(
      [&] { return fs::exists(dir / "after.txt") && fs::file_size(dir / "after.txt") > 0; }, 10s))
      << "no key ended the show";
  EXPECT_EQ(fileText(dir / "rc.txt"), "0\n") << fileText(dir / "err.txt");
  EXPECT_NE(fileText(dir / "out.txt").find("円頂戴いたします"), std::string::npos)
      << fileText(dir / "out.txt");
  EXPECT_EQ(fileText(dir / "after.txt"), fileText(dir / "before.txt"));
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Keys, HeadlessConsole,
                         ::testing::Values(ConsoleCase{"Letter", "x"}, ConsoleCase{"CtrlC", "C-c"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct IdlePipeCase {
  const char* name;
  const char* action;  // "key" or "term"
  const char* rc;      // the program's exit status
};

class TerminalIdlePipe : public ::testing::TestWithParam<IdlePipeCase> {};

// The terminal with an idle pipe on standard input (a job whose writer says nothing yet): the show
// runs with the terminal's keys counting; a key brings the bill, SIGTERM ends it by the signal,
// and either way the terminal is back as it was.
TEST_P(TerminalIdlePipe, TheShowRunsAndEndsAsAsked) {
  REGISCAN_NEED_TOOL("tmux");
  const IdlePipeCase& c = GetParam();
  std::string program = std::string(REGISCAN_BINARY_DIR) + "/regiscan";
  fs::path dir =
      fs::temp_directory_path() / ("regiscan-idle-pipe-" + std::to_string(::getpid()) + "-" + c.name);
  fs::create_directories(dir);
  std::string d = dir.string();
  TmuxSession tmux;
  tmux.start(100, 30,
             "cd " + shellQuoted(d) + "; mkfifo idle; (sleep 60 >idle &); stty -a >before.txt; " +
                 shellQuoted(program) +
                 " --display=terminal --graphics=cells /s <idle 2>err.txt & echo $! >pid.txt; wait $!; "
                 "echo $? >rc.txt; stty -a >after.txt; sleep 60");
  // The show is on once its first code is drawn in cells.
  auto showing = [&] {
    for (const std::string& row : tmux.capture()) {
      // A code's partial cells are left eighth blocks (its full cells are reversed blanks).
      for (const char* block : {"\u258f", "\u258e", "\u258d", "\u258c", "\u258b", "\u258a", "\u2589"}) {
        if (row.find(block) != std::string::npos) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(testing::waitFor(showing, 10s)) << "the show did not run";
  if (std::string(c.action) == "key") {
    tmux.sendKeys("x");
  } else {
    std::string pid = fileText(dir / "pid.txt");
    ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  }
  ASSERT_TRUE(testing::waitFor(
      [&] { return fs::exists(dir / "after.txt") && fs::file_size(dir / "after.txt") > 0; }, 10s))
      << "the program did not end";
  EXPECT_EQ(fileText(dir / "rc.txt"), std::string(c.rc) + "\n") << fileText(dir / "err.txt");
  EXPECT_EQ(fileText(dir / "after.txt"), fileText(dir / "before.txt"));
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
  bool billed = false;
  for (const std::string& row : tmux.capture())
    billed = billed || row.find("円頂戴いたします") != std::string::npos;
  EXPECT_EQ(billed, std::string(c.action) == "key");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalIdlePipe,
                         ::testing::Values(IdlePipeCase{"Key", "key", "0"},
                                           IdlePipeCase{"Sigterm", "term", "143"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace regiscan::terminal
