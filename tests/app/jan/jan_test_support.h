#pragma once
// What the regiscan-jan tests share: running the built tool, the catalogue codes with zint's
// modules for them, and the outside programs that read its pictures.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/shell_output.h"
#include "tests/support/tools.h"

namespace regiscan::jantest {

using ::regiscan::testing::fileText;

struct ToolResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string janPath() { return std::string(REGISCAN_BINARY_DIR) + "/regiscan-jan"; }

// Runs `command` through the shell; its standard output is collected, its exit code returned.
inline int runShell(const std::string& command, std::string& out) {
  return ::regiscan::testing::commandStatus(command, out);
}

// `arguments` and `redirections` are shell text: "--scale=3 4909411288310", ">/dev/full".
inline ToolResult runJan(const std::string& arguments, const std::string& redirections = "") {
  static int serial = 0;
  const std::string errPath = ::testing::TempDir() + "/regiscan-jan-stderr-" + std::to_string(::getpid()) +
                              "-" + std::to_string(++serial);
  ToolResult r;
  r.exitCode = runShell(janPath() + " " + arguments + " </dev/null " + redirections + " 2>" + errPath, r.out);
  r.err = fileText(errPath);
  std::remove(errPath.c_str());
  return r;
}

// What zbarimg reads in a picture, without its line end; empty when it finds no code.
inline std::string zbarRead(const std::string& path) {
  std::string out;
  runShell("zbarimg -q --raw '" + path + "' 2>/dev/null", out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// One catalogue code and what zint, an independent encoder, made of it.
struct ZintCode {
  std::string code;     // as the catalogue holds it
  std::string encoded;  // the code, or it with the check digit zint expects when its own is wrong
  std::string modules;  // of `encoded`: 1 dark, 0 light
  bool checkDigitRight() const { return encoded == code; }
};

inline const std::vector<ZintCode>& catalogueCodes() {
  static const std::vector<ZintCode> codes = [] {
    std::vector<ZintCode> lines;
    std::ifstream in(REGISCAN_TEST_DATA "/zint_modules.txt");
    std::string text;
    while (std::getline(in, text)) {
      if (text.empty() || text[0] == '#') continue;
      std::istringstream fields(text);
      ZintCode line;
      fields >> line.code >> line.encoded >> line.modules;
      lines.push_back(line);
    }
    return lines;
  }();
  return codes;
}

// A fresh folder for one test's files, removed with the object.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name)
      : path_(::testing::TempDir() + "/regiscan-jan-" + name + "-" + std::to_string(::getpid())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace regiscan::jantest
