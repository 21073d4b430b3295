#include "platform/window/window_keys.h"

#include <SDL.h>

#include <array>
#include <utility>

namespace regiscan {

namespace {

// Function, cursor and editing keys with the code the PC-9801 keyboard gives each; keys it lacks
// take the code of the key in their place there (End as HELP, F11 to F15 as vf·1 to vf·5).
constexpr std::array<std::pair<SDL_Keycode, std::uint8_t>, 29> kFunctionKeys{{
    {SDLK_PAGEDOWN, 0x36}, {SDLK_PAGEUP, 0x37},      {SDLK_INSERT, 0x38}, {SDLK_DELETE, 0x39},
    {SDLK_UP, 0x3A},       {SDLK_LEFT, 0x3B},        {SDLK_RIGHT, 0x3C},  {SDLK_DOWN, 0x3D},
    {SDLK_HOME, 0x3E},     {SDLK_END, 0x3F},         {SDLK_HELP, 0x3F},   {SDLK_F11, 0x52},
    {SDLK_F12, 0x53},      {SDLK_F13, 0x54},         {SDLK_F14, 0x55},    {SDLK_F15, 0x56},
    {SDLK_PAUSE, 0x60},    {SDLK_PRINTSCREEN, 0x61}, {SDLK_F1, 0x62},     {SDLK_F2, 0x63},
    {SDLK_F3, 0x64},       {SDLK_F4, 0x65},          {SDLK_F5, 0x66},     {SDLK_F6, 0x67},
    {SDLK_F7, 0x68},       {SDLK_F8, 0x69},          {SDLK_F9, 0x6A},     {SDLK_F10, 0x6B},
    {SDLK_STOP, 0x60},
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
    if (key == keycode) return KeyResult{'\0', static_cast<char>(code)};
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

}  // namespace regiscan
