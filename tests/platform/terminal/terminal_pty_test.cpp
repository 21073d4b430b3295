// The program on a pseudo-terminal whose other end the test plays: answering the graphics query
// as kitty, a sixel terminal, a plain one or not at all, and counting the bells.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace regiscan {
namespace {

struct QueryCase {
  const char* what;
  const char* answer;  // nullptr: the terminal says nothing
  const char* expected;
  const char* notExpected;
};

// Names the case in test listings rather than dumping its bytes.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.what; }

struct PtyRun {
  std::string output;
  int status = -1;
};

// Runs the program with `arguments` on a fresh 80 x 25 pseudo-terminal of 800 x 500 pixels, with
// no sound device to be had; answers the primary device attributes query with `answer` once it
// has been written in full.
PtyRun runOnPty(const std::vector<std::string>& arguments, const char* answer) {
  PtyRun run;
  winsize size{25, 80, 800, 500};
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("TMUX");
    ::unsetenv("STY");
    ::setenv("SDL_AUDIODRIVER", "none", 1);
    std::string program = REGISCAN_BINARY_DIR "/regiscan";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> words = arguments;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  bool answered = answer == nullptr;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[65536];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program has ended and closed the terminal
    run.output.append(buffer, static_cast<std::size_t>(n));
    if (!answered && run.output.find("\x1b[c") != std::string::npos) {
      std::string a = answer;
      EXPECT_EQ(::write(master, a.data(), a.size()), static_cast<ssize_t>(a.size()));
      answered = true;
    }
  }
  ::waitpid(pid, &run.status, 0);
  ::close(master);
  return run;
}

class GraphicsQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(GraphicsQuery, AutoUsesWhatTheTerminalAnswers) {
  const QueryCase& c = GetParam();
  // Two passes: the first is shown whole while the second is drawn.
  PtyRun run = runOnPty({"--display=terminal", "--passes=2"}, c.answer);
  ASSERT_TRUE(WIFEXITED(run.status)) << c.what;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.what;
  // The query: the kitty graphics query first, the device attributes last.
  std::size_t kitty = run.output.find("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\");
  std::size_t attributes = run.output.find("\x1b[c");
  ASSERT_NE(kitty, std::string::npos) << c.what;
  EXPECT_LT(kitty, attributes) << c.what;
  EXPECT_NE(run.output.find(c.expected, attributes), std::string::npos) << c.what;
  EXPECT_EQ(run.output.find(c.notExpected), std::string::npos) << c.what;
}

// Sixel images begin "ESC P ... q", kitty images "ESC _ G a=T", cells are block elements (U+2580..).
INSTANTIATE_TEST_SUITE_P(
    Answers, GraphicsQuery,
    ::testing::Values(QueryCase{"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", "\x1b_Ga=T", "\x1bP0;1;0q"},
                      QueryCase{"sixel", "\x1b[?62;4;22c", "\x1bP0;1;0q", "\x1b_Ga=T"},
                      QueryCase{"parameter 42 only", "\x1b[?64;42c", "\xE2\x96", "\x1bP0;1;0q"},
                      QueryCase{"no answer", nullptr, "\xE2\x96", "\x1b_Ga=T"}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

struct BellCase {
  const char* what;
  const char* switches;
  std::size_t bells;
};

void PrintTo(const BellCase& c, std::ostream* os) { *os << c.what; }

class Bells : public ::testing::TestWithParam<BellCase> {};

// Without a sound device each beep rings the bell once, although the beeps follow each other
// without a gap; "/s" silences the bell too.
TEST_P(Bells, RingOncePerBeep) {
  const BellCase& c = GetParam();
  std::vector<std::string> arguments = {"--display=terminal", "--graphics=cells", "--passes=3"};
  if (*c.switches) arguments.push_back(c.switches);
  PtyRun run = runOnPty(arguments, nullptr);
  ASSERT_TRUE(WIFEXITED(run.status)) << c.what;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\a'), static_cast<std::ptrdiff_t>(c.bells))
      << c.what;
}

INSTANTIATE_TEST_SUITE_P(Switches, Bells,
                         ::testing::Values(BellCase{"ordinary beep", "", 3},
                                           BellCase{"second sound", "/f", 3}, BellCase{"silent", "/s", 0}),
                         [](const auto& info) {
                           std::string n = info.param.what;
                           for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

}  // namespace
}  // namespace regiscan
