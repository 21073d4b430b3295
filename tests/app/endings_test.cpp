// Every way a headless run ends finishes every output: a key, the end of input, --passes, every
// ending signal at any moment, an output nobody reads, and a file-size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "finished_outputs.h"
#include "run_program.h"
#include "tests/support/wait.h"

namespace regiscan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Endings : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "/regiscan-endings-" + std::to_string(::getpid());
    fresh();
  }
  void TearDown() override {
    fs::remove_all(folder_);
    fs::remove(folder_ + ".out");
    fs::remove(folder_ + ".err");
  }
  void fresh() {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  std::string err() const { return testing::fileText(folder_ + ".err"); }
  std::string folder_;
};

TEST_F(Endings, KeyEndOfInputAndPassesFinishEveryOutput) {
  struct Case {
    const char* label;
    std::string arguments;
    const char* input;  // piped in; nullptr for none
    const char* redirection;
    int passes;
  };
  // The pass that the end of input cuts short has its trace line too; a closed standard input is
  // the end of input at once.
  for (const Case& c : {Case{"a key", "", "x", "", 1}, Case{"end of input", "", "", "", 1},
                        Case{"closed standard input", "", nullptr, "<&-", 1},
                        Case{"--passes", "--passes=7", nullptr, "</dev/null", 7}}) {
    fresh();
    std::string arguments = "--display=none " + c.arguments + " " + testing::allOutputs(folder_);
    // Bounded, so that a run that waits for ever fails the test instead of holding the suite.
    auto r = c.input ? testing::runProgram(arguments, "", "",
                                           std::string("printf '") + c.input + "' | timeout -s KILL 60 ")
                     : testing::runProgram(arguments, c.redirection, "", "timeout -s KILL 60 ");
    EXPECT_EQ(r.exitCode, 0) << c.label << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.label;
    testing::expectFinishedOutputs(folder_, c.passes, c.label);
  }
}

// A closed standard input ends the show at once, where a show that scanned nothing ends: the same
// as /dev/null gives, the greeting still on the text plane.
TEST_F(Endings, AClosedStandardInputIsTheEndOfInputAtOnce) {
  auto closed =
      testing::runProgram("--display=none --trace=" + path("t.jsonl"), "<&-", "", "timeout -s KILL 60 ");
  auto empty = testing::runProgram("--display=none", "</dev/null");
  EXPECT_EQ(closed.exitCode, 0) << closed.err;
  EXPECT_EQ(closed.out, empty.out);
  EXPECT_NE(closed.out.find("いらっしゃいませ"), std::string::npos) << closed.out;
  EXPECT_EQ(testing::fileText(path("t.jsonl")).find("\"pass\":2"), std::string::npos) << "more than one pass";
}

// The program started straight from here, so that no shell sets SIGINT and SIGQUIT aside for a
// background job; with `fileSizeLimit`, no file it writes may grow past that many bytes. Its
// standard output and error go beside the folder (FOLDER.out, FOLDER.err), one pair per test.
pid_t start(const std::vector<std::string>& words, const std::string& folder,
            std::optional<rlim_t> fileSizeLimit = std::nullopt) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open((folder + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open((folder + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (fileSizeLimit) {
      rlimit limit{*fileSizeLimit, *fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    std::string program = testing::programPath();
    argv.push_back(program.data());
    std::vector<std::string> copy = words;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// The wait status of `pid` once it has ended, polled for up to `bound`; it is killed when it is
// still there then (and the status says so).
int endedWithin(pid_t pid, Clock::duration bound) {
  int status = 0;
  for (auto until = Clock::now() + bound; Clock::now() < until;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(5ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return status;
}

// Polls up to a generous bound for `ready`.
bool waitFor(const std::function<bool()>& ready) { return testing::waitFor(ready, 60s); }

std::vector<std::string> allOutputWords(const std::string& folder) {
  return {"--trace=" + folder + "/t.jsonl", "--audio-out=" + folder + "/a.wav",
          "--record=" + folder + "/r.gif", "--snapshot=" + folder + "/s.png"};
}

// Every signal whose default action ends a process ends the show by the one path, at any moment
// once it runs: its exit code, every output finished.
TEST_F(Endings, EndingSignalsFinishEveryOutput) {
  std::mt19937 random(std::random_device{}());
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
    fresh();
    std::vector<std::string> words = allOutputWords(folder_);
    words.insert(words.begin(), {"--display=none", "--passes=100000000"});
    pid_t pid = start(words, folder_);
    // Signalled once the show is under way (its sound file has its header), at a moment of the
    // first half second chosen at random.
    ASSERT_TRUE(waitFor([&] { return fs::exists(path("a.wav")) && fs::file_size(path("a.wav")) >= 44; }));
    int delay = std::uniform_int_distribution<int>(0, 500)(random);
    std::string label = std::string(::strsignal(sig)) + " after " + std::to_string(delay) + " ms";
    // No wait for anything: the pause is the moment the signal comes, somewhere in the show.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ::kill(pid, sig);
    int status = endedWithin(pid, 60s);
    ASSERT_TRUE(WIFEXITED(status)) << label << ": died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << label << ": " << err();
    EXPECT_EQ(err(), "") << label;
    testing::expectFinishedOutputs(folder_, 0, label);
  }
}

// A trace or a sound on a FIFO that nobody reads would hold the show at its first line: refused
// before the show, with nothing else opened.
TEST_F(Endings, AStreamedOutputOnAFifoWithoutAReaderIsRefusedBeforeTheShow) {
  for (const char* name : {"t.jsonl", "a.wav"}) {
    fresh();
    ASSERT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
    auto r = testing::runProgram(
        "--display=none --passes=3 --frames=" + path("fr") + " " + testing::allOutputs(folder_), "</dev/null",
        "", "timeout -s KILL 60 ");
    EXPECT_EQ(r.exitCode, 2) << name;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              std::string("regiscan: ") + (name[0] == 't' ? "--trace: " : "--audio-out: ") + path(name) +
                  ": a FIFO that nobody reads (start its reader first)")
        << r.err;
    EXPECT_EQ(r.out, "") << name;
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(folder_)) there.push_back(e.path().filename());
    EXPECT_EQ(there, std::vector<std::string>{name}) << "something else was opened";
  }
}

// A snapshot, a recording or a frame on a FIFO waits for its reader, but an ending signal ends
// the wait: the signal's exit code, soon, and every other output finished.
TEST_F(Endings, AWholeOutputOnAFifoWithoutAReaderWaitsOnlyUntilAnEndingSignal) {
  struct Case {
    const char* label;
    const char* fifo;  // made in the folder
    int passes;        // whole trace lines at least
  };
  for (const Case& c : {Case{"snapshot", "s.png", 3}, Case{"record", "r.gif", 3},
                        Case{"a frame's name", "fr/frame-000002.png", 1}}) {
    fresh();
    fs::create_directories(path("fr"));
    ASSERT_EQ(::mkfifo(path(c.fifo).c_str(), 0600), 0);
    std::vector<std::string> words = allOutputWords(folder_);
    words.insert(words.begin(), {"--display=none", "--passes=3", "--frames=" + path("fr")});
    pid_t pid = start(words, folder_);
    // The program waits for the FIFO's reader.
    ASSERT_TRUE(waitFor([&] { return testing::waitsForFifoReader(pid); }))
        << c.label << ": never waited for a reader: " << err();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << c.label << ": ended without a reader: " << err();
    auto signalled = Clock::now();
    ::kill(pid, SIGTERM);
    // Within a second on a quiet machine; five on a busy one.
    status = endedWithin(pid, 60s);
    auto took = Clock::now() - signalled;
    ASSERT_TRUE(WIFEXITED(status)) << c.label << ": died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 143) << c.label << ": " << err();
    EXPECT_LT(took, 5s) << c.label;
    EXPECT_NE(err().find("the program was ended while it waited"), std::string::npos)
        << c.label << ": " << err();
    testing::expectFinishedOutputs(folder_, c.passes, c.label, {"fr"});
    struct stat st {};
    EXPECT_TRUE(::lstat(path(c.fifo).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << c.label;
  }
}

// A file-size limit is a write error like a full disk: exit status 2 with one line, and every
// output whole as far as it got, no temporary file left.
TEST_F(Endings, AFileSizeLimitIsAWriteErrorAndTheOutputsStayWhole) {
  std::vector<std::string> words = allOutputWords(folder_);
  words.insert(words.begin(), {"--display=none", "--passes=3000", "--frames=" + path("fr")});
  pid_t pid = start(words, folder_, 200 * 1024);
  int status = endedWithin(pid, 120s);
  ASSERT_TRUE(WIFEXITED(status)) << "died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2) << err();
  EXPECT_NE(err().find(": File too large\n"), std::string::npos) << err();
  EXPECT_EQ(err().find("regiscan: "), err().rfind("regiscan: ")) << "more than one line: " << err();
  testing::expectFinishedOutputs(folder_, 0, "file-size limit", {"fr"});
  for (const auto& e : fs::directory_iterator(path("fr"))) {
    std::string frame = testing::fileText(e.path().string());
    ASSERT_GE(frame.size(), 12u) << e.path();
    EXPECT_EQ(frame.substr(frame.size() - 8, 4), "IEND") << e.path();
  }
}

}  // namespace
}  // namespace regiscan
