#include "platform/terminal/terminal_type.h"

#include <gtest/gtest.h>

#include <string>

namespace regiscan::terminal {
namespace {

TEST(TerminalType, TheConsoleIsLinuxAndItsVariants) {
  for (const char* term : {"linux", "linux-16color", "linux-c-nc", "con80x25", "cons25"})
    EXPECT_TRUE(consoleTerm(term)) << term;
  for (const char* term : {"xterm", "linuxish", "vt100", "screen.linux", "contour", "cons", ""})
    EXPECT_FALSE(consoleTerm(term)) << term;
}

TEST(TerminalType, PaddingIsLeftOut) {
  EXPECT_EQ(withoutPadding("\x1b[?5h$<100/>\x1b[?5l"), "\x1b[?5h\x1b[?5l");
  EXPECT_EQ(withoutPadding("\x1b[H$<2*>"), "\x1b[H");
  // A "$" that starts no padding stays, and so does an unended "$<".
  EXPECT_EQ(withoutPadding("a$b$<c"), "a$b$<c");
}

// The abilities of entries this machine has (ncurses-base and ncurses-term), and of a name it has
// no entry for, which keeps every one.
TEST(TerminalType, AbilitiesComeFromTheEntry) {
  TerminalAbilities none = terminalType("regiscan-no-such-entry").abilities;
  EXPECT_TRUE(none.eraseInBackground && none.colours);
  EXPECT_EQ(none.enterScreen, "\x1b[?1049h");
  EXPECT_EQ(none.hideCursor, "\x1b[?25l");

  TerminalAbilities console = terminalType("linux").abilities;
  EXPECT_TRUE(console.console && console.eraseInBackground && console.colours);
  EXPECT_EQ(console.enterScreen, "");
  EXPECT_EQ(console.hideCursor.rfind("\x1b[?25l", 0), 0U) << console.hideCursor;

  TerminalAbilities screen = terminalType("screen").abilities;
  EXPECT_FALSE(screen.eraseInBackground);
  EXPECT_TRUE(screen.colours);

  TerminalAbilities mono = terminalType("xterm-mono").abilities;
  EXPECT_FALSE(mono.colours);
  EXPECT_EQ(mono.enterScreen,
            "\x1b"
            "7\x1b[?47h");
  EXPECT_EQ(mono.hideCursor, "");

  TerminalAbilities vt100 = terminalType("vt100").abilities;
  EXPECT_FALSE(vt100.colours);
  EXPECT_EQ(vt100.enterScreen, "");
}

}  // namespace
}  // namespace regiscan::terminal
