#include "output/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/file_text.h"

namespace regiscan {
namespace {

using testing::fileText;

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "/regiscan-output-file-" + std::to_string(::getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/real");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      found.push_back(e.path().lexically_relative(dir_));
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
  for (const Case& c : {Case{"file, committed", false, true}, Case{"file, dropped", false, false},
                        Case{"link, committed", true, true}, Case{"link, dropped", true, false}}) {
    std::string file = dir_ + "/real/out.png";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0640);
    std::string path = file;
    if (c.viaLink) {
      path = dir_ + "/link.png";
      fs::remove(path);
      fs::create_symlink("real/out.png", path);
    }
    {
      OutputFile out(path, OutputFile::Mode::whole);
      out.write("new ", 4);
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
    EXPECT_EQ(fileText(file), "") << "truncated when opened";
    out.write("{}\n", 3);
    EXPECT_EQ(fileText(file), "{}\n");
    out.write("{\"x\"", 4);
    out.truncate(3);
    EXPECT_EQ(fileText(file), "{}\n");
  }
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

TEST_F(OutputFileTest, TargetsAreCheckedTogether) {
  std::string a = dir_ + "/a.png";
  std::ofstream(a) << "x";
  fs::create_symlink("a.png", dir_ + "/b.png");
  struct Case {
    std::vector<OutputTarget> targets;
    const char* problem;  // empty when they are fine
  };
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
