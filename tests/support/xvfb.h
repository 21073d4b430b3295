#pragma once
// A virtual X server of its own for a shell script: the script run by xvfb-run on a screen of
// the given size. A test that uses one needs xvfb-run: REGISCAN_NEED_TOOL("xvfb-run").

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/shell_output.h"

namespace regiscan::testing {

// Runs `script` (sh) on a virtual X server with a screen of `screen` ("WxH", 24 bits a pixel),
// what it prints going to `log`; returns its exit code, or -1 when it did not exit. Servers of
// tests run side by side must not collide: each starts looking for a free display from a number
// of its own. A server resets when its last client leaves, and refuses connections while it does,
// so none is wanted. `serverOptions` go to the server as they are (say "-extension MIT-SHM").
inline int underXvfb(const std::string& script, const std::string& screen, const std::string& log,
                     const std::string& serverOptions = "") {
  int server = 100 + ::getpid() % 800;
  int status =
      std::system(("xvfb-run -a -n " + std::to_string(server) + " -s '-noreset -screen 0 " + screen + "x24 " +
                   serverOptions + "' sh " + shellQuoted(script) + " >" + shellQuoted(log) + " 2>&1")
                      .c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace regiscan::testing
