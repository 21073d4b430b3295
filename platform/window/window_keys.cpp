#include "platform/window/window_keys.h"

#include <SDL.h>

#include <array>
#include <utility>

namespace regiscan::window {

namespace {

// Function, cursor and editing keys with their codes.
constexpr std::array<std::pair<SDL_Keycode, char>, 29> kFunctionKeys{{
    {SDLK_PAGEDOWN, keycode::kPageDown},
    {SDLK_PAGEUP, keycode::kPageUp},
    {SDLK_INSERT, keycode::kInsert},
    {SDLK_DELETE, keycode::kDelete},
    {SDLK_UP, keycode::kUp},
    {SDLK_LEFT, keycode::kLeft},
    {SDLK_RIGHT, keycode::kRight},
    {SDLK_DOWN, keycode::kDown},
    {SDLK_HOME, keycode::kHome},
    {SDLK_END, keycode::kEnd},
    {SDLK_HELP, keycode::kHelp},
    {SDLK_F11, keycode::kF11},
    {SDLK_F12, keycode::kF11 + 1},
    {SDLK_F13, keycode::kF11 + 2},
    {SDLK_F14, keycode::kF11 + 3},
    {SDLK_F15, keycode::kF11 + 4},
    {SDLK_PAUSE, keycode::kPause},
    {SDLK_PRINTSCREEN, keycode::kPrintScreen},
    {SDLK_F1, keycode::kF1},
    {SDLK_F2, keycode::kF1 + 1},
    {SDLK_F3, keycode::kF1 + 2},
    {SDLK_F4, keycode::kF1 + 3},
    {SDLK_F5, keycode::kF1 + 4},
    {SDLK_F6, keycode::kF1 + 5},
    {SDLK_F7, keycode::kF1 + 6},
    {SDLK_F8, keycode::kF1 + 7},
    {SDLK_F9, keycode::kF1 + 8},
    {SDLK_F10, keycode::kF1 + 9},
    {SDLK_STOP, keycode::kPause},
}};

// Keypad keys and the character each yields.
constexpr std::array<std::pair<SDL_Keycode, char>, 19> kKeypadKeys{{
    {SDLK_KP_0, '0'},        {SDLK_KP_1, '1'},     {SDLK_KP_2, '2'},      {SDLK_KP_3, '3'},
    {SDLK_KP_4, '4'},        {SDLK_KP_5, '5'},     {SDLK_KP_6, '6'},      {SDLK_KP_7, '7'},
    {SDLK_KP_8, '8'},        {SDLK_KP_9, '9'},     {SDLK_KP_PERIOD, '.'}, {SDLK_KP_DIVIDE, '/'},
    {SDLK_KP_MULTIPLY, '*'}, {SDLK_KP_MINUS, '-'}, {SDLK_KP_PLUS, '+'},   {SDLK_KP_ENTER, '\r'},
    {SDLK_KP_EQUALS, '='},   {SDLK_KP_COMMA, ','}, {SDLK_KP_SPACE, ' '},
}};

}  // namespace

KeyResult keyPressResult(std::int32_t keycode, std::uint16_t modifiers) {
  for (const auto& [key, code] : kFunctionKeys) {
    if (key == keycode) return functionKey(code);
  }
  for (const auto& [key, character] : kKeypadKeys) {
    if (key == keycode) return KeyResult(1, character);
  }
  // Every other key code with the scan-code bit names a key without a character: a modifier,
  // a lock, a media or system key.
  if ((keycode & SDLK_SCANCODE_MASK) != 0 || keycode <= 0) return KeyResult{};
  if (keycode < 0x80) {
    auto c = static_cast<char>(keycode);
    if ((modifiers & KMOD_CTRL) != 0 && keycode >= '@' && keycode <= '~')
      c = static_cast<char>(keycode & 0x1F);
    return KeyResult(1, c);
  }
  // A key of a national layout: the show only asks whether a key came, so its character is not spelt out.
  return KeyResult(1, '?');
}

bool togglesFullscreen(std::int32_t keycode, std::uint16_t modifiers) {
  if (keycode == SDLK_F11) return true;
  return (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER) && (modifiers & KMOD_ALT) != 0;
}

}  // namespace regiscan::window
