#include "platform/window/window_keys.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <string>

namespace regiscan::window {
namespace {

struct KeyCase {
  const char* what;
  SDL_Keycode keycode;
  Uint16 modifiers;
  std::string expected;
};

class KeyPress : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyPress, GivesTheKeyResult) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(keyPressResult(c.keycode, c.modifiers), c.expected);
}

std::string twoBytes(int code) { return std::string{'\0', static_cast<char>(code)}; }

// Characters as a console gives them (Ctrl with a letter its control code); function, cursor and
// editing keys as 0 and the PC-9801 keyboard's code of the key (f·1 0x62, ↑ 0x3A, DEL 0x39, ROLL UP
// 0x36, COPY 0x61); modifier, lock and media keys alone are no key.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyPress,
    ::testing::Values(
        KeyCase{"letter", SDLK_a, KMOD_NONE, "a"}, KeyCase{"space", SDLK_SPACE, KMOD_NONE, " "},
        KeyCase{"digitWithShift", SDLK_1, KMOD_LSHIFT, "1"}, KeyCase{"ctrlC", SDLK_c, KMOD_LCTRL, "\x03"},
        KeyCase{"enter", SDLK_RETURN, KMOD_NONE, "\r"}, KeyCase{"escape", SDLK_ESCAPE, KMOD_NONE, "\x1b"},
        KeyCase{"backspace", SDLK_BACKSPACE, KMOD_NONE, "\b"}, KeyCase{"tab", SDLK_TAB, KMOD_NONE, "\t"},
        KeyCase{"keypad5", SDLK_KP_5, KMOD_NONE, "5"}, KeyCase{"keypadEnter", SDLK_KP_ENTER, KMOD_NONE, "\r"},
        KeyCase{"f1", SDLK_F1, KMOD_NONE, twoBytes(0x62)},
        KeyCase{"f10", SDLK_F10, KMOD_NONE, twoBytes(0x6B)},
        KeyCase{"up", SDLK_UP, KMOD_NONE, twoBytes(0x3A)},
        KeyCase{"down", SDLK_DOWN, KMOD_NONE, twoBytes(0x3D)},
        KeyCase{"delete", SDLK_DELETE, KMOD_NONE, twoBytes(0x39)},
        KeyCase{"insert", SDLK_INSERT, KMOD_NONE, twoBytes(0x38)},
        KeyCase{"pageDownIsRollUp", SDLK_PAGEDOWN, KMOD_NONE, twoBytes(0x36)},
        KeyCase{"printScreenIsCopy", SDLK_PRINTSCREEN, KMOD_NONE, twoBytes(0x61)},
        KeyCase{"shiftAlone", SDLK_LSHIFT, KMOD_LSHIFT, ""}, KeyCase{"ctrlAlone", SDLK_RCTRL, KMOD_RCTRL, ""},
        KeyCase{"altAlone", SDLK_LALT, KMOD_LALT, ""}, KeyCase{"superAlone", SDLK_LGUI, KMOD_LGUI, ""},
        KeyCase{"capsLock", SDLK_CAPSLOCK, KMOD_NONE, ""},
        KeyCase{"numLock", SDLK_NUMLOCKCLEAR, KMOD_NONE, ""}, KeyCase{"mute", SDLK_AUDIOMUTE, KMOD_NONE, ""},
        KeyCase{"volumeUp", SDLK_VOLUMEUP, KMOD_NONE, ""}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace regiscan::window
