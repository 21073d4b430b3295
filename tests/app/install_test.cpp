// `cmake --install` puts exactly the program, the bar-code tool, the manual page and the
// XScreenSaver settings where users and XScreenSaver look for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace regiscan {
namespace {

TEST(Install, PutsExactlyTheFilesUsersExpect) {
  namespace fs = std::filesystem;
  std::string prefix = ::testing::TempDir() + "/regiscan-install-" + std::to_string(::getpid());
  fs::remove_all(prefix);
  std::string command =
      "cmake --install '" + std::string(REGISCAN_BINARY_DIR) + "' --prefix '" + prefix + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(prefix)) {
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), prefix).string());
  }
  std::set<std::string> expected = {"bin/regiscan", "share/man/man6/regiscan.6",
                                    "share/xscreensaver/config/regiscan.xml"};
  if (fs::exists(std::string(REGISCAN_BINARY_DIR) + "/regiscan-jan")) {
    expected.insert("bin/regiscan-jan");
    expected.insert("share/man/man1/regiscan-jan.1");
  }
  EXPECT_EQ(files, expected);
  EXPECT_EQ(::access((prefix + "/bin/regiscan").c_str(), X_OK), 0);
  fs::remove_all(prefix);
}

}  // namespace
}  // namespace regiscan
