#pragma once
// What a shell command prints, its standard error included, for tests that ask outside tools
// (sox, groff, xmllint) about what the program made.

#include <cstdio>
#include <string>

namespace regiscan::testing {

// Runs a shell command and returns what it wrote to standard output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  return out;
}

// The standard output and standard error of `command` run by sh, as one text.
inline std::string shellOutput(const std::string& command) { return commandOutput(command + " 2>&1"); }

}  // namespace regiscan::testing
