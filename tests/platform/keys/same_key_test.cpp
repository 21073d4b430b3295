// The same key reaches the machine's key poll as the same bytes wherever the show runs: pressed in
// the window, typed in a terminal (as xterm sends it), or on the web page.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/terminal/terminal_input.h"
#include "platform/window/window_keys.h"
#ifdef REGISCAN_TEST_PAGE_KEYS
#include "platform/web/web_keys.h"
#endif

namespace regiscan {
namespace {

struct SameKey {
  const char* name;
  std::string bytes;        // what pollKey returns: the console's code for the key
  SDL_Keycode windowKey;    // the key pressed in the window
  Uint16 windowModifiers;   // with these modifiers
  std::string_view typed;   // what the terminal sends for it
  std::string_view webKey;  // the browser's name of the key
  bool webCtrl;             // pressed with Ctrl on the page
};

void PrintTo(const SameKey& k, std::ostream* os) { *os << k.name; }

// The key codes are those of the PC-9801 keyboard: F1 0x62, Up 0x3A, after a 0 byte.
const SameKey kKeys[] = {
    {"letter", "a", SDLK_a, KMOD_NONE, "a", "a", false},
    {"enter", "\r", SDLK_RETURN, KMOD_NONE, "\r", "Enter", false},
    {"escape", "\x1b", SDLK_ESCAPE, KMOD_NONE, "\x1b", "Escape", false},
    {"f1", std::string("\0\x62", 2), SDLK_F1, KMOD_NONE, "\x1bOP", "F1", false},
    {"up", std::string("\0\x3a", 2), SDLK_UP, KMOD_NONE, "\x1b[A", "ArrowUp", false},
    {"ctrl_c", "\x03", SDLK_c, KMOD_LCTRL, "\x03", "c", true},
};

class SameKeyEverywhere : public ::testing::TestWithParam<SameKey> {};

TEST_P(SameKeyEverywhere, GivesTheConsoleBytes) {
  const SameKey& k = GetParam();
  EXPECT_EQ(window::keyPressResult(k.windowKey, k.windowModifiers), k.bytes) << "window";

  terminal::TerminalInput terminal;
  terminal.feed(k.typed);
  terminal.endOfBurst();  // a lone escape is the Escape key once nothing follows it
  std::optional<KeyResult> typed = terminal.takeKey();
  ASSERT_TRUE(typed.has_value()) << "terminal gave no key";
  EXPECT_EQ(*typed, k.bytes) << "terminal";
  EXPECT_FALSE(terminal.takeKey().has_value()) << "terminal gave more than one key";

#ifdef REGISCAN_TEST_PAGE_KEYS
  EXPECT_EQ(web::webKeyResult(k.webKey, k.webCtrl), k.bytes) << "web";
#endif
}

INSTANTIATE_TEST_SUITE_P(Keys, SameKeyEverywhere, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace regiscan
