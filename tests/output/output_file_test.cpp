#include "output/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/file_text.h"
#include "tests/support/wait.h"

namespace regiscan {
namespace {

using testing::fileText;

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; what an earlier run with
    // the same id left behind is removed first.
    dir_ = ::testing::TempDir() + "/regiscan-output-file-" + std::to_string(::getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/real");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      found.push_back(e.path().lexically_relative(dir_));
    // Directory iteration has no defined order, so expected lists must be written in sorted order:
    // "real" before "real/out.png".
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string dir_;
};

// A whole output replaces the file only when committed: before, and when it is dropped, the old
// file is as it was and nothing else is there; through a link the file it names is replaced and
// the link stays.
TEST_F(OutputFileTest, WholeOutputReplacesTheFileAtCommitOnly) {
  struct Case {
    const char* label;
    bool viaLink;
    bool commit;
  };
  // The cases share one folder and link.png stays once made, so the cases without a link must come
  // first: their expected listing has no link in it.
  for (const Case& c : {Case{"file, committed", false, true}, Case{"file, dropped", false, false},
                        Case{"link, committed", true, true}, Case{"link, dropped", true, false}}) {
    std::string file = dir_ + "/real/out.png";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0640);
    std::string path = file;
    if (c.viaLink) {
      path = dir_ + "/link.png";
      // This removes the link itself, not the file it names; create_symlink would fail on the one
      // left by the case before.
      fs::remove(path);
      fs::create_symlink("real/out.png", path);
    }
    {
      OutputFile out(path, OutputFile::Mode::whole);
      out.write("new ", 4);
      // Overwrites three of the four bytes: "new " becomes "NEW ", and the space that stays shows
      // that the length is kept.
      out.writeAt(0, "NEW", 3);
      EXPECT_EQ(fileText(file), "old") << c.label << ": changed before the commit";
      if (c.commit) out.commit();
    }
    EXPECT_EQ(fileText(file), c.commit ? "NEW " : "old") << c.label;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << c.label << ": the replaced file keeps its permissions";
    if (c.viaLink) {
      EXPECT_TRUE(fs::is_symlink(path)) << c.label;
    }
    std::vector<std::string> expected = {"real", "real/out.png"};
    if (c.viaLink) expected = {"link.png", "real", "real/out.png"};
    EXPECT_EQ(names(), expected) << c.label;
  }
}

// A streamed output is in its file as it is written; a FIFO's reader gets a whole output at
// commit.
TEST_F(OutputFileTest, StreamedOutputIsThereAtOnceAndAFifoGetsAWholeOneAtCommit) {
  std::string file = dir_ + "/t.jsonl";
  std::ofstream(file) << "a much longer old content";
  {
    OutputFile out(file, OutputFile::Mode::streamed);
    EXPECT_EQ(fileText(file), "a much longer old content") << "touched before the run started";
    out.start();
    EXPECT_EQ(fileText(file), "") << "not emptied when the run started";
    out.write("{}\n", 3);
    EXPECT_EQ(fileText(file), "{}\n");
    out.write("{\"x\"", 4);
    out.truncate(3);
    EXPECT_EQ(fileText(file), "{}\n");
  }
  // A run refused once its outputs are open: a file there is as it was, a file it made is gone.
  std::string made = dir_ + "/made.jsonl";
  {
    OutputFile kept(file, OutputFile::Mode::streamed);
    OutputFile out(made, OutputFile::Mode::streamed);
    EXPECT_TRUE(std::filesystem::exists(made));
  }
  EXPECT_EQ(fileText(file), "{}\n");
  EXPECT_FALSE(std::filesystem::exists(made));
  // The first write empties it too.
  {
    OutputFile out(file, OutputFile::Mode::streamed);
    out.write("x", 1);
  }
  EXPECT_EQ(fileText(file), "x");
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = fileText(fifo); });
  {
    OutputFile out(fifo, OutputFile::Mode::whole);
    EXPECT_TRUE(out.rewritable());
    out.write("xxxx", 4);
    out.writeAt(1, "y", 1);
    out.commit();
  }
  reader.join();
  EXPECT_EQ(got, "xyxx");
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A streamed output into a FIFO whose reader has stopped never waits: what the FIFO cannot take
// is kept, and handed on when the reader reads again; a reader that takes nothing for the stall
// limit makes a write fail, and one that takes nothing at the end is given a short wait only.
TEST_F(OutputFileTest, AFifoWhoseReaderStopsNeverHoldsTheWriter) {
  using Clock = std::chrono::steady_clock;
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string block(4096, 'x');
  std::size_t written = 0;
  {
    OutputFile out(fifo, OutputFile::Mode::streamed);
    out.writeWithoutWaiting(std::chrono::milliseconds(300));
    // Far more than the FIFO holds, at once.
    Clock::time_point began = Clock::now();
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(out.tryWrite(block.data(), block.size())) << out.error();
    written += 64 * block.size();
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(10));
    // Read again, the reader gets what was kept, and the writer is not late.
    std::string got;
    char buffer[1 << 16];
    ASSERT_TRUE(::regiscan::testing::waitFor(
        [&] {
          ssize_t n = ::read(reader, buffer, sizeof buffer);
          if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
          out.tryWrite("", 0);
          return got.size() == written;
        },
        std::chrono::seconds(30)));
    // Stopped for good: a write fails once the reader has taken nothing for the limit.
    bool failed = ::regiscan::testing::waitFor(
        [&] {
          if (!out.tryWrite(block.data(), block.size())) return true;
          written += block.size();
          return false;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(out.stalled());
    EXPECT_EQ(out.error(), "its reader stopped reading");
  }
  ::close(reader);

  // Ended before the limit: the commit waits a little, then keeps what the reader took.
  reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    OutputFile out(fifo, OutputFile::Mode::streamed);
    out.writeWithoutWaiting(std::chrono::seconds(60));
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(out.tryWrite(block.data(), block.size()));
    Clock::time_point began = Clock::now();
    EXPECT_NO_THROW(out.commit());
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(10));
  }
  ::close(reader);
}

TEST_F(OutputFileTest, TargetsAreCheckedTogether) {
  std::string a = dir_ + "/a.png";
  std::ofstream(a) << "x";
  fs::create_symlink("a.png", dir_ + "/b.png");
  struct Case {
    std::vector<OutputTarget> targets;
    const char* problem;  // empty when they are fine
  };
  // The third value of a target asks for a folder, and with the fourth set two targets may both be
  // "-". In the x.png case neither path exists yet, so the match has to come from the paths and
  // not from an existing file.
  for (const Case& c : {
           Case{{{"--one", a}, {"--two", dir_ + "/new.png"}}, ""},
           Case{{{"--one", a}, {"--two", dir_ + "/b.png"}}, "--two: " /* same file through the link */},
           Case{{{"--one", dir_ + "/x.png"}, {"--two", dir_ + "/real/../x.png"}}, "the same file as --one"},
           Case{{{"--one", dir_}}, "is a folder"},
           Case{{{"--one", dir_ + "/real", true}}, ""},
           Case{{{"--one", a, true}}, "is not a folder"},
           Case{{{"--one", dir_ + "/none/x.png"}}, "does not exist"},
           Case{{{"--one", a + "/x.png"}}, "Not a directory"},
           Case{{{"--one", "-", false, true}, {"--two", "-", false, true}}, ""},
       }) {
    std::string problem;
    try {
      checkOutputTargets(c.targets);
    } catch (const std::runtime_error& e) {
      problem = e.what();
    }
    // An empty text is found in every string, so the good cases need an exact comparison or an
    // unexpected error would pass.
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "") << c.targets.front().path;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.targets.front().path << ": " << problem;
    }
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"a.png", "b.png", "real"})) << "checking made a file";
}

}  // namespace
}  // namespace regiscan
