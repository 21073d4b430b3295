// `cmake --install` puts exactly the program, the bar-code tool, the manual pages, the XScreenSaver
// settings and the desktop's entry, icons and metadata where users, XScreenSaver and the desktop
// look for them; the desktop files pass the desktop's own validators.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "output/png_writer.h"
#include "tests/support/file_text.h"
#include "tests/support/tools.h"

namespace regiscan {
namespace {

namespace fs = std::filesystem;
using testing::fileText;

const std::string kMetainfo = "share/metainfo/example.c_seed_3cf7021b.regiscan.metainfo.xml";
// The sizes of the icon theme's folders the icon is installed in.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// A prefix of the test's own with the build installed into it; removed afterwards.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    prefix_ = ::testing::TempDir() + "/regiscan-install-" + std::to_string(::getpid()) + "-" + test->name();
    fs::remove_all(prefix_);
    std::string command =
        "cmake --install '" + std::string(REGISCAN_BINARY_DIR) + "' --prefix '" + prefix_ + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void TearDown() override { fs::remove_all(prefix_); }
  std::string path(const std::string& relative) const { return prefix_ + "/" + relative; }

  std::string prefix_;
};

// What `command` writes to standard output and standard error, and whether it exited with 0.
bool runs(const std::string& command, std::string& said) {
  return testing::commandStatus(command + " 2>&1", said) == 0;
}

TEST_F(Installed, PutsExactlyTheFilesUsersExpect) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(prefix_)) {
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), prefix_).string());
  }
  std::set<std::string> expected = {"bin/regiscan",
                                    "share/man/man6/regiscan.6",
                                    "share/xscreensaver/config/regiscan.xml",
                                    "share/applications/regiscan.desktop",
                                    kMetainfo,
                                    "share/icons/hicolor/scalable/apps/regiscan.svg"};
  for (int size : kIconSizes) {
    expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                    "/apps/regiscan.png");
  }
  if (fs::exists(std::string(REGISCAN_BINARY_DIR) + "/regiscan-jan")) {
    expected.insert("bin/regiscan-jan");
    expected.insert("share/man/man1/regiscan-jan.1");
  }
  EXPECT_EQ(files, expected);
  EXPECT_EQ(::access(path("bin/regiscan").c_str(), X_OK), 0);
}

// The entry, the metadata and the icons name one another: the entry's program and icon are the
// installed ones, the metadata launches the installed entry, and each icon is as large as the
// folder of the icon theme that holds it says, with an alpha channel.
TEST_F(Installed, TheDesktopEntryTheMetadataAndTheIconsAgree) {
  const std::string entry = fileText(path("share/applications/regiscan.desktop"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(entry, m, std::regex("\nExec=([^ \n]+)( [^\n]*)?\n"))) << entry;
  EXPECT_TRUE(fs::exists(path("bin/" + m[1].str()))) << m[1];
  EXPECT_EQ(m[2].str(), " --display=window");
  ASSERT_TRUE(std::regex_search(entry, m, std::regex("\nIcon=([^\n]+)\n"))) << entry;
  const std::string icon = m[1];
  for (int size : kIconSizes) {
    const std::string file = path("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                  "/apps/" + icon + ".png");
    int width = 0, height = 0;
    bool hasAlpha = false;
    readPngRgba(file, width, height, hasAlpha);
    EXPECT_EQ(width, size) << file;
    EXPECT_EQ(height, size) << file;
    EXPECT_TRUE(hasAlpha) << file;
  }
  const std::string svg = fileText(path("share/icons/hicolor/scalable/apps/" + icon + ".svg"));
  EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos) << svg.substr(0, 300);
  EXPECT_NE(entry.find("\nCategories=Game;Amusement;\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Screensaver"), std::string::npos) << "that category starts the screen saver";

  const std::string metainfo = fileText(path(kMetainfo));
  ASSERT_TRUE(
      std::regex_search(metainfo, m, std::regex("<launchable type=\"desktop-id\">([^<]+)</launchable>")));
  EXPECT_TRUE(fs::exists(path("share/applications/" + m[1].str()))) << m[1];
  ASSERT_TRUE(std::regex_search(metainfo, m, std::regex("<id>([^<]+)</id>")));
  EXPECT_EQ("share/metainfo/" + m[1].str() + ".metainfo.xml", kMetainfo);
  EXPECT_EQ(metainfo.find("<screenshot"), std::string::npos) << "the project has no screenshot to point at";
}

TEST_F(Installed, TheDesktopEntryAndTheMetadataPassTheirValidators) {
  bool checked = false;
  std::string said;
  if (testing::canCheckWith("desktop-file-validate")) {
    EXPECT_TRUE(runs("desktop-file-validate '" + path("share/applications/regiscan.desktop") + "'", said))
        << said;
    EXPECT_EQ(said, "");
    checked = true;
  }
  if (testing::canCheckWith("appstreamcli")) {
    EXPECT_TRUE(runs("appstreamcli validate --no-net '" + path(kMetainfo) + "'", said)) << said;
    checked = true;
  }
  REGISCAN_NEED(checked, "neither desktop-file-validate nor appstreamcli is installed");
}

}  // namespace
}  // namespace regiscan
