#pragma once
// A detached tmux server of its own for a test: a real terminal emulator to run programs in and
// read back with capture-pane. A test that uses one needs tmux: REGISCAN_NEED_TOOL("tmux").

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/shell_output.h"

namespace regiscan::testing {

class TmuxSession {
 public:
  TmuxSession() {
    static int count = 0;
    socket_ = "regiscan-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
  }
  ~TmuxSession() { tmux("kill-server >/dev/null 2>&1"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts the session's one pane, `columns` x `rows`, running `command` with a UTF-8 locale.
  void start(int columns, int rows, const std::string& command) {
    tmux("new-session -d -s main -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
         shellQuoted("export LANG=C.UTF-8 LC_ALL=C.UTF-8; " + command));
  }

  // The pane's rows as text; with `escapes`, with the escape sequences of colours and attributes
  // and with trailing blanks kept (a reversed blank is not blank).
  std::vector<std::string> capture(bool escapes = false) {
    std::string text = tmux(std::string("capture-pane -p") + (escapes ? " -e -N" : "") + " -t main");
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
      rows.push_back(text.substr(start, at - start));
    }
    return rows;
  }

  std::string display(const std::string& format) {
    std::string out = tmux("display-message -p -t main " + shellQuoted(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  void sendKeys(const std::string& keys) { tmux("send-keys -t main " + keys); }
  void resize(int columns, int rows) {
    tmux("resize-window -t main -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

 private:
  std::string tmux(const std::string& args) {
    return commandOutput("LC_ALL=C.UTF-8 tmux -u -f /dev/null -L " + socket_ + " " + args);
  }
  std::string socket_;
};

}  // namespace regiscan::testing
