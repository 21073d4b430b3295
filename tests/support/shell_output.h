#pragma once
// What a shell command prints, its standard error included, for tests that ask outside tools
// (sox, groff, xmllint) about what the program made.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace regiscan::testing {

// Runs a shell command, collects what it wrote to standard output in `out`, and returns its exit
// code (-1 when it did not exit, or could not be started).
inline int commandStatus(const std::string& command, std::string& out) {
  out.clear();
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command and returns what it wrote to standard output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  commandStatus(command, out);
  return out;
}

// The standard output and standard error of `command` run by sh, as one text.
inline std::string shellOutput(const std::string& command) { return commandOutput(command + " 2>&1"); }

// The text quoted for the shell.
inline std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace regiscan::testing
