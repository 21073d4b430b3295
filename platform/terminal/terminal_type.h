#pragma once
// What TERM says of the terminal: whether it can show the show, and what its terminfo entry says
// it can do, read from the terminfo database.

#include <string>

namespace regiscan::terminal {

// What the show may use of a terminal. A terminal whose entry is not here gets every ability.
struct TerminalAbilities {
  // Erasing fills cells with the current background colour (bce); without it a cleared screen
  // stays the terminal's default colour, so every cell the show uses is written instead.
  bool eraseInBackground = true;
  // Eight colours or more; without them the show is plain text and reverse video.
  bool colours = true;
  // The alternate screen's sequences (smcup, rmcup); both empty where there is none.
  std::string enterScreen = "\x1b[?1049h";
  std::string leaveScreen = "\x1b[?1049l";
  // The cursor hidden and shown again (civis, cnorm); both empty where it cannot be hidden.
  std::string hideCursor = "\x1b[?25l";
  std::string showCursor = "\x1b[?25h";
  // The Linux console (TERM linux, linux-*, or con and a size such as con80x25): its font has the
  // full and half blocks only.
  bool console = false;
};

struct TerminalType {
  bool usable = true;  // the terminal can show the show (or nothing here says it cannot)
  std::string why;     // when not usable: one line naming TERM and what else to try
  TerminalAbilities abilities;
};

// The terminal that TERM names (`term`, null when TERM is unset): unset, empty or "dumb", a
// terminfo entry without cursor addressing, or an entry that exists here but cannot be read, is
// no terminal to show the show in. A name with no terminfo entry here (a terminal reached over
// ssh, say) is taken as usable, with every ability.
TerminalType terminalType(const char* term);

// Whether TERM names the Linux console.
bool consoleTerm(const std::string& term);

// A terminfo string without its padding ("$<5>"), which only slow terminals need.
std::string withoutPadding(const std::string& capability);

}  // namespace regiscan::terminal
