#pragma once
// What TERM says of the terminal: whether it can show the show, read from the terminfo database.

#include <string>

namespace regiscan::terminal {

struct TerminalType {
  bool usable = true;  // the terminal can show the show (or nothing here says it cannot)
  std::string why;     // when not usable: one line naming TERM and what else to try
};

// The terminal that TERM names (`term`, null when TERM is unset): unset, empty or "dumb", a
// terminfo entry without cursor addressing, or an entry that exists here but cannot be read, is
// no terminal to show the show in. A name with no terminfo entry here (a terminal reached over
// ssh, say) is taken as usable.
TerminalType terminalType(const char* term);

}  // namespace regiscan::terminal
