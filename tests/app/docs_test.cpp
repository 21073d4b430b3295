#include "app/docs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/options.h"
#include "run_program.h"

namespace regiscan {
namespace {

std::string writeTemp(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string shell(const std::string& command) {
  std::string out;
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  return out;
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

TEST(Docs, ManualPageRendersWithoutWarnings) {
  if (!have("groff")) GTEST_SKIP() << "groff is missing";
  std::string page = writeTemp("regiscan.6", manualPage());
  EXPECT_EQ(shell("groff -ww -man -z " + page), "");
}

TEST(Docs, SettingsFileIsWellFormedXml) {
  if (!have("xmllint")) GTEST_SKIP() << "xmllint is missing";
  std::string xml = writeTemp("regiscan.xml", xscreensaverSettings());
  EXPECT_EQ(shell("xmllint --noout " + xml), "");
}

// Help, page and settings come from one table: every switch and option reads alike in each.
TEST(Docs, HelpPageAndSettingsAgree) {
  std::string help = testing::runProgram("--help").out;
  std::string page = manualPage();
  std::string settings = xscreensaverSettings();
  for (const auto& s : switchTable()) {
    EXPECT_NE(help.find(std::string(s.help)), std::string::npos) << s.name;
    EXPECT_NE(page.find(".B " + std::string(s.name) + "\n" + std::string(s.help)), std::string::npos) << s.name;
    EXPECT_NE(settings.find("_label=\"" + std::string(s.help) + "\" arg-set=\"" + std::string(s.name) + "\""),
              std::string::npos)
        << s.name;
  }
  for (const auto& o : optionTable()) {
    std::string name(o.name);
    std::string escaped;
    for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(".B \\-\\-" + escaped), std::string::npos) << name;
    EXPECT_NE(help.find("--" + name), std::string::npos) << name;
    if (!o.defaultValue.empty()) {
      EXPECT_NE(help.find("(default " + std::string(o.defaultValue) + ")"), std::string::npos) << name;
      EXPECT_NE(page.find("(default " + std::string(o.defaultValue) + ")"), std::string::npos) << name;
    }
  }
  // XScreenSaver's own spellings are understood.
  Options o = parseCommandLine({"-root", "/s"});
  EXPECT_TRUE(o.root);
  EXPECT_EQ(o.switchText, "/s");
  EXPECT_EQ(*parseCommandLine({"-window-id", "0x400007"}).windowId, 0x400007u);
}

}  // namespace
}  // namespace regiscan
