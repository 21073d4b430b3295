// Every way a headless run ends finishes every output: a key, the end of input, --passes and the
// ending signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "finished_outputs.h"
#include "run_program.h"

namespace regiscan {
namespace {

namespace fs = std::filesystem;

class Endings : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "/regiscan-endings-" + std::to_string(::getpid());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string folder_;
};

TEST_F(Endings, KeyEndOfInputAndPassesFinishEveryOutput) {
  struct Case {
    const char* label;
    std::string arguments;
    const char* input;  // piped in; nullptr for none
    int passes;
  };
  // The pass that the end of input cuts short has its trace line too.
  for (const Case& c : {Case{"a key", "", "x", 1}, Case{"end of input", "", "", 1},
                        Case{"--passes", "--passes=7", nullptr, 7}}) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::string arguments = "--display=none " + c.arguments + " " + testing::allOutputs(folder_);
    auto r = c.input ? testing::runProgram(arguments, "", "", std::string("printf '") + c.input + "' | ")
                     : testing::runProgram(arguments);
    EXPECT_EQ(r.exitCode, 0) << c.label << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.label;
    testing::expectFinishedOutputs(folder_, c.passes, c.label);
  }
}

// The program started straight from here, so that no shell sets SIGINT and SIGQUIT aside for a
// background job.
pid_t start(const std::vector<std::string>& words, const std::string& folder) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open((folder + "/../endings-out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open((folder + "/../endings-err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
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

TEST_F(Endings, EndingSignalsFinishEveryOutput) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    std::string label = ::strsignal(sig);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::vector<std::string> words = {"--display=none",
                                      "--passes=100000000",
                                      "--trace=" + folder_ + "/t.jsonl",
                                      "--audio-out=" + folder_ + "/a.wav",
                                      "--record=" + folder_ + "/r.gif",
                                      "--snapshot=" + folder_ + "/s.png"};
    pid_t pid = start(words, folder_);
    // Signalled once the show is well under way: a few seconds of its sound are written.
    for (int i = 0;
         i < 1000 && (!fs::exists(folder_ + "/a.wav") || fs::file_size(folder_ + "/a.wav") < 500'000); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string err = testing::fileText(folder_ + "/../endings-err.txt");
    ASSERT_TRUE(WIFEXITED(status)) << label << ": died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << label << ": " << err;
    testing::expectFinishedOutputs(folder_, 2, label);
  }
}

}  // namespace
}  // namespace regiscan
