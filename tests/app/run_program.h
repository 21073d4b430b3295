#pragma once
// Runs the built regiscan program through the shell and collects what it printed.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/shell_output.h"

namespace regiscan::testing {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string programPath() { return std::string(REGISCAN_BINARY_DIR) + "/regiscan"; }

// `arguments` and `redirections` are shell text: "--display=none --passes=1", "</dev/null".
// `input`, when given, is piped into the program's standard input; `before` is shell text run first.
inline ProgramResult runProgram(const std::string& arguments, const std::string& redirections = "</dev/null",
                                const std::string& input = "", const std::string& before = "") {
  static int serial = 0;
  std::string errPath =
      "/tmp/regiscan-test-stderr-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  std::string command = before + (input.empty() ? "" : "printf '%s' '" + input + "' | ") + programPath() +
                        " " + arguments + " " + redirections + " 2>" + errPath;
  ProgramResult r;
  r.exitCode = testing::commandStatus(command, r.out);
  r.err = fileText(errPath);
  std::remove(errPath.c_str());
  return r;
}

// Line `row` (1-based) of a text-plane dump.
inline std::string dumpRow(const std::string& dump, int row) {
  std::istringstream in(dump);
  std::string line;
  for (int i = 0; i < row && std::getline(in, line); ++i) {
  }
  return line;
}

}  // namespace regiscan::testing
