// Every output against every kind of target: a regular file is replaced, a symbolic link's file is
// replaced with the link kept, a FIFO's reader gets the output, a character device is written in
// place and stays a device, a folder is refused before the show starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "run_program.h"
#include "tests/support/fifo_reader.h"
#include "tests/support/tools.h"

namespace regiscan {
namespace {

using testing::fileText;
using testing::runProgram;
namespace fs = std::filesystem;

struct OutputKind {
  const char* option;
  const char* name;   // the file's name in the test folder
  const char* magic;  // what the output starts with
};

constexpr OutputKind kKinds[] = {
    {"--trace", "t.jsonl", "{\"pass\":1,"},
    {"--snapshot", "s.png", "\x89PNG"},
    {"--audio-out", "a.wav", "RIFF"},
    {"--record", "r.gif", "GIF89a"},
};

enum class Target { regular, symlink, fifo, nullDevice, fullDevice, folder };

struct TargetCase {
  Target target;
  const char* label;
  int exitCode;
};

constexpr TargetCase kTargets[] = {
    {Target::regular, "regular", 0},
    {Target::symlink, "symlink", 0},
    {Target::fifo, "fifo", 0},
    {Target::nullDevice, "null_device", 0},
    {Target::fullDevice, "full_device", 2},
    {Target::folder, "folder", 2},
};

class Folder {
 public:
  explicit Folder(const std::string& name)
      : path_(::testing::TempDir() + "/regiscan-targets-" + name + "-" + std::to_string(::getpid())) {
    fs::remove_all(path_);
    fs::create_directories(path_ + "/elsewhere");
  }
  ~Folder() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  // Names in the folder (and in elsewhere/) that look like temporary files.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(path_)) {
      std::string name = e.path().filename();
      if (name.find(".tmp") != std::string::npos || name.find(".probe") != std::string::npos)
        found.push_back(name);
    }
    return found;
  }

 private:
  std::string path_;
};

void PrintTo(const OutputKind& k, std::ostream* os) { *os << k.option; }
void PrintTo(const TargetCase& t, std::ostream* os) { *os << t.label; }

class OutputTargets : public ::testing::TestWithParam<std::tuple<OutputKind, TargetCase>> {};

TEST_P(OutputTargets, AreWrittenWithoutDamage) {
  const auto& [kind, target] = GetParam();
  bool root = ::geteuid() == 0;
  if ((target.target == Target::nullDevice || target.target == Target::fullDevice) && !root) {
    GTEST_SKIP() << "making a device node needs root";
  }
  Folder folder(std::string(kind.option + 2) + "-" + target.label);
  const std::string path = folder.path() + "/" + kind.name;
  const std::string linked = folder.path() + "/elsewhere/" + kind.name;
  std::unique_ptr<testing::FifoReader> reader;
  switch (target.target) {
    case Target::regular:
      std::ofstream(path) << "old";
      break;
    case Target::symlink:
      std::ofstream(linked) << "old";
      fs::create_symlink("elsewhere/" + std::string(kind.name), path);
      break;
    case Target::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      // The test's reader, there before the program starts.
      reader = std::make_unique<testing::FifoReader>(path);
      ASSERT_TRUE(reader->open());
      break;
    case Target::nullDevice:
      ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
      break;
    case Target::fullDevice:
      ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
      break;
    case Target::folder:
      fs::create_directory(path);
      break;
  }
  auto r = runProgram(std::string("--display=none --passes=2 ") + kind.option + "=" + path);
  EXPECT_EQ(r.exitCode, target.exitCode) << r.err;
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0) << "the target is gone";
  std::string written;
  switch (target.target) {
    case Target::regular:
      EXPECT_TRUE(S_ISREG(st.st_mode));
      written = fileText(path);
      break;
    case Target::symlink:
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
      written = fileText(linked);
      break;
    case Target::fifo:
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      written = reader->text();
      break;
    case Target::nullDevice:
    case Target::fullDevice:
      EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
      break;
    case Target::folder:
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_TRUE(fs::is_empty(path));
      break;
  }
  if (target.exitCode == 0) {
    if (target.target != Target::nullDevice) {
      EXPECT_EQ(written.substr(0, std::string(kind.magic).size()), kind.magic) << written.substr(0, 20);
    }
    EXPECT_NE(r.out, "") << "the text-plane dump";
  } else {
    EXPECT_NE(r.err.find(std::string(kind.option) + ": " + path), std::string::npos) << r.err;
  }
  if (target.target == Target::folder) {
    EXPECT_NE(r.err.find("is a folder"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the show ran before the folder was found";
  }
  EXPECT_EQ(folder.temporaries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(KindsAndTargets, OutputTargets,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kTargets)),
                         [](const auto& info) {
                           std::string name = std::string(std::get<0>(info.param).option + 2) + "_" +
                                              std::get<1>(info.param).label;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// The frames go into a folder: made when missing, followed through a link, refused when the name
// is a file or a FIFO.
TEST(FramesTarget, IsAFolder) {
  struct Case {
    const char* label;
    int exitCode;
    const char* message;
  };
  for (const Case& c : {Case{"missing", 0, ""}, Case{"folder", 0, ""}, Case{"link", 0, ""},
                        Case{"file", 2, "is not a folder"}, Case{"fifo", 2, "is not a folder"},
                        Case{"missing-parent", 2, "does not exist"}}) {
    Folder folder(std::string("frames-") + c.label);
    std::string path = folder.path() + "/frames";
    std::string label = c.label;
    if (label == "folder") fs::create_directory(path);
    if (label == "link") {
      fs::create_directory(folder.path() + "/elsewhere/real");
      fs::create_directory_symlink("elsewhere/real", path);
    }
    if (label == "file") std::ofstream(path) << "old";
    if (label == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (label == "missing-parent") path = folder.path() + "/no/frames";
    auto r = runProgram("--display=none --passes=2 --frames=" + path);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.label << ": " << r.err;
    if (c.exitCode == 0) {
      EXPECT_TRUE(fs::exists(path + "/frame-000002.png")) << c.label;
    } else {
      EXPECT_EQ(r.err.rfind(std::string("regiscan: --frames: ") + path + ": ", 0), 0u)
          << c.label << ": " << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
      EXPECT_EQ(r.out, "") << c.label;
    }
    if (label == "file") {
      EXPECT_EQ(fileText(path), "old");
    }
    EXPECT_EQ(folder.temporaries(), std::vector<std::string>{}) << c.label;
  }
}

// Problems with any output are found before anything is opened: the files already there stay as
// they were, and the show never starts.
TEST(OutputTargets, AreCheckedTogetherBeforeAnyIsOpened) {
  Folder folder("together");
  const std::string keep = folder.path() + "/keep.jsonl";
  const std::string a = folder.path() + "/a.png";
  struct Case {
    std::string arguments;
    std::string message;
  };
  for (const Case& c : {
           Case{"--trace=" + keep + " --snapshot=/nonexistent/s.png",
                "--snapshot: /nonexistent/s.png: the folder /nonexistent does not exist"},
           Case{"--trace=" + keep + " --snapshot=" + folder.path(),
                "--snapshot: " + folder.path() + ": is a folder"},
           Case{"--snapshot=" + a + " --record=" + a,
                "--record: " + a + ": the same file as --snapshot=" + a},
           Case{"--trace=" + keep + " --audio-out=" + folder.path() + "/./keep.jsonl",
                "the same file as --trace=" + keep},
           Case{"--trace=" + keep + " --record=" + folder.path() + "/r.bmp", "--record: "},
           Case{"--trace=" + keep + " --display=bogus", "--display: 'bogus'"},
       }) {
    {
      std::ofstream out(keep);
      for (int i = 1; i <= 1000; ++i) out << i << "\n";
    }
    std::string kept = fileText(keep);
    auto r = runProgram("--display=none --passes=3 " + c.arguments);
    EXPECT_EQ(r.exitCode, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.arguments;
    EXPECT_EQ(fileText(keep), kept) << c.arguments;
    EXPECT_FALSE(fs::exists(a)) << c.arguments;
  }
  // A link to the trace's file is the same file.
  fs::create_symlink("keep.jsonl", folder.path() + "/link.jsonl");
  auto r = runProgram("--display=none --passes=3 --trace=" + keep + " --audio-out=" + folder.path() +
                      "/link.jsonl");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("the same file as --trace="), std::string::npos) << r.err;
  // Two outputs into a null device lose nothing.
  r = runProgram("--display=none --passes=3 --trace=/dev/null --audio-out=/dev/null --snapshot=/dev/null");
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace regiscan

namespace regiscan {
namespace {

enum class Stdout { fullDevice, closedPipe, closed };

// Runs regiscan with `arguments` and its standard output as `kind`; the exit code and stderr.
testing::ProgramResult runWithStandardOutput(const std::string& arguments, Stdout kind,
                                             const std::string& folder) {
  testing::ProgramResult r;
  std::string errPath = folder + "/stderr";
  int pipeFds[2] = {-1, -1};
  if (kind == Stdout::closedPipe) {
    if (::pipe(pipeFds) != 0) return r;
    ::close(pipeFds[0]);  // nobody will read
  }
  std::string full = folder + "/full";
  if (kind == Stdout::fullDevice && ::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) return r;
  pid_t pid = ::fork();
  if (pid == 0) {
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, 2);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    if (kind == Stdout::closedPipe) ::dup2(pipeFds[1], 1);
    if (kind == Stdout::fullDevice) ::dup2(::open(full.c_str(), O_WRONLY), 1);
    if (kind == Stdout::closed) ::close(1);
    // The writing end is the child's only: the reader's absence shows at once.
    if (kind == Stdout::closedPipe) ::close(pipeFds[1]);
    std::string command = testing::programPath() + " " + arguments;
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (kind == Stdout::closedPipe) ::close(pipeFds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = testing::fileText(errPath);
  ::unlink(full.c_str());
  return r;
}

// Whatever the program says on standard output is checked: a full device, a pipe nobody reads
// and a closed descriptor are each an error naming standard output, with exit status 2.
TEST(StandardOutput, AFailedWriteIsAnError) {
  Folder folder("stdout");
  for (const char* arguments :
       {"--help", "--version", "--display=none --passes=2", "--display=none --passes=2 --trace=-", "-h"}) {
    for (Stdout kind : {Stdout::fullDevice, Stdout::closedPipe, Stdout::closed}) {
      if (kind == Stdout::fullDevice && ::geteuid() != 0) continue;
      auto r = runWithStandardOutput(arguments, kind, folder.path());
      std::string label = std::string(arguments) + " / " + std::to_string(static_cast<int>(kind));
      EXPECT_EQ(r.exitCode, 2) << label << ": " << r.err;
      EXPECT_NE(r.err.find("regiscan: "), std::string::npos) << label;
      EXPECT_NE(r.err.find("standard output"), std::string::npos) << label << ": " << r.err;
    }
  }
}

}  // namespace
}  // namespace regiscan

namespace regiscan {
namespace {

// One output, one file: an output on a name a frame takes in the --frames folder, and an output
// in the file that standard output is (for --trace=- or the text-plane dump), are refused before
// anything is opened; the files there stay byte for byte as they were.
TEST(OutputTargets, OneFileTakesOneOutput) {
  Folder folder("one-file");
  const std::string f = folder.path();
  const std::string frames = f + "/fr";
  struct Case {
    std::string arguments;
    std::string redirection;  // standard output
    std::string message;
  };
  std::vector<Case> cases;
  for (const OutputKind& kind : kKinds) {
    cases.push_back({std::string(kind.option) + "=" + frames + "/frame-000002.png", ">" + f + "/out.txt",
                     std::string(kind.option) + ": " + frames +
                         "/frame-000002.png: a frame of --frames takes that name"});
  }
  cases.push_back({"--record=" + f + "/fr/../fr/frame-1000000.png", ">" + f + "/out.txt",
                   "--record: " + f + "/fr/../fr/frame-1000000.png: a frame of --frames takes that name"});
  cases.push_back({"--trace=- --snapshot=" + f + "/o.png", ">" + f + "/o.png",
                   "--snapshot: " + f + "/o.png: the same file as standard output (--trace)"});
  cases.push_back({"--audio-out=" + f + "/o.png", ">>" + f + "/o.png",
                   "--audio-out: " + f + "/o.png: the same file as standard output (the text-plane dump)"});
  cases.push_back({"--trace=" + f + "/link.txt", ">" + f + "/o.png",
                   "--trace: " + f + "/link.txt: the same file as standard output (the text-plane dump)"});
  for (const Case& c : cases) {
    fs::create_directories(frames);
    std::ofstream(frames + "/frame-000002.png") << "frame two";
    std::ofstream(frames + "/frame-1000000.png") << "frame a million";
    std::ofstream(f + "/o.png") << "old picture";
    fs::remove(f + "/link.txt");
    fs::create_symlink("o.png", f + "/link.txt");
    auto r = runProgram("--display=none --passes=3 --frames=" + frames + " " + c.arguments,
                        "</dev/null " + c.redirection);
    EXPECT_EQ(r.exitCode, 2) << c.arguments;
    EXPECT_EQ(r.err.rfind("regiscan: " + c.message, 0), 0u) << c.arguments << ": " << r.err;
    EXPECT_EQ(fileText(frames + "/frame-000002.png"), "frame two") << c.arguments;
    EXPECT_EQ(fileText(frames + "/frame-1000000.png"), "frame a million") << c.arguments;
    std::vector<std::string> inFrames;
    for (const auto& e : fs::directory_iterator(frames)) inFrames.push_back(e.path().filename());
    EXPECT_EQ(inFrames.size(), 2u) << c.arguments << ": a frame was written";
    if (c.redirection.starts_with(">>")) {
      EXPECT_EQ(fileText(f + "/o.png"), "old picture") << c.arguments;
    }
    EXPECT_EQ(folder.temporaries(), std::vector<std::string>{}) << c.arguments;
  }
  // Names that no frame takes stay free, and a null device as standard output is no file.
  std::ofstream(f + "/o.png") << "old picture";
  for (const std::string& arguments :
       {"--snapshot=" + frames + "/frame-0000002.png", "--snapshot=" + frames + "/frame-000000.png",
        "--snapshot=" + frames + "/frame-00002.png", std::string("--trace=- --snapshot=/dev/null")}) {
    auto r =
        runProgram("--display=none --passes=2 --frames=" + frames + " " + arguments, "</dev/null >/dev/null");
    EXPECT_EQ(r.exitCode, 0) << arguments << ": " << r.err;
  }
}

}  // namespace
}  // namespace regiscan

namespace regiscan {
namespace {

// What only shows when the show is over unless it is looked at first: a file in a sticky folder
// that another user owns cannot be replaced, and a temporary file cannot be made in a TMPDIR that
// is not there. Both refused before the show, as a user without privileges, naming the file.
TEST(OutputTargets, ReplacingAndStagingAreCheckedBeforeTheShow) {
  if (::geteuid() != 0) GTEST_SKIP() << "dropping privileges needs root";
  REGISCAN_NEED_TOOL("setpriv");
  const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  if (runProgram("--version", "</dev/null", "", asNobody).exitCode != 0)
    GTEST_SKIP() << "the program cannot run as another user here";
  Folder folder("sticky");
  const std::string sticky = folder.path() + "/shared";
  fs::create_directories(sticky);
  ::chmod(folder.path().c_str(), 0755);
  ::chmod(sticky.c_str(), 01777);
  std::ofstream(sticky + "/s.png") << "someone else's";
  ::chmod((sticky + "/s.png").c_str(), 0666);
  struct Case {
    std::string arguments;
    std::string environment;
    std::string message;
  };
  for (const Case& c : {
           Case{"--snapshot=" + sticky + "/s.png --record=" + sticky + "/r.gif", "",
                "regiscan: --snapshot: " + sticky + "/s.png: cannot replace it in " + sticky +
                    ": Operation not permitted\n"},
           Case{"--snapshot=/dev/null --trace=" + sticky + "/t.jsonl", "TMPDIR=/nonexistent ",
                "regiscan: --snapshot: /dev/null: cannot make a temporary file in /nonexistent: No such file "
                "or "
                "directory\n"},
       }) {
    auto r =
        runProgram("--display=none --passes=2 " + c.arguments, "</dev/null", "", c.environment + asNobody);
    EXPECT_EQ(r.exitCode, 2) << c.arguments;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments << ": the show ran";
    EXPECT_EQ(fileText(sticky + "/s.png"), "someone else's");
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(sticky)) there.push_back(e.path().filename());
    EXPECT_EQ(there, std::vector<std::string>{"s.png"}) << c.arguments << ": something was made";
  }
  // Where the user may replace it (the folder is theirs), it is replaced.
  ASSERT_EQ(::chown(sticky.c_str(), 65534, 65534), 0);
  auto r =
      runProgram("--display=none --passes=2 --snapshot=" + sticky + "/s.png", "</dev/null", "", asNobody);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(fileText(sticky + "/s.png").substr(0, 4), "\x89PNG");
}

}  // namespace
}  // namespace regiscan
