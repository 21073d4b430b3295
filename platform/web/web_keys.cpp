#include "platform/web/web_keys.h"

#include <array>
#include <charconv>
#include <utility>

#include "services/utf8.h"

namespace regiscan::web {

namespace {

// Function, cursor and editing keys by the browser's names, with their codes (F1 to F15 apart).
constexpr std::array<std::pair<std::string_view, char>, 15> kNamedKeys{{
    {"PageDown", keycode::kPageDown},
    {"PageUp", keycode::kPageUp},
    {"Insert", keycode::kInsert},
    {"Delete", keycode::kDelete},
    {"ArrowUp", keycode::kUp},
    {"ArrowLeft", keycode::kLeft},
    {"ArrowRight", keycode::kRight},
    {"ArrowDown", keycode::kDown},
    {"Home", keycode::kHome},
    {"End", keycode::kEnd},
    {"Help", keycode::kHelp},
    {"Pause", keycode::kPause},
    {"PrintScreen", keycode::kPrintScreen},
    {"Cancel", keycode::kPause},
    {"Clear", keycode::kHome},
}};

// Keys that give one control byte, by the browser's names.
constexpr std::array<std::pair<std::string_view, char>, 4> kControlKeys{{
    {"Enter", keychar::kEnter},
    {"Escape", keychar::kEscape},
    {"Tab", keychar::kTab},
    {"Backspace", keychar::kBackspace},
}};

// The n of a name "F1" to "F24", or 0.
int functionNumber(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
  int n = 0;
  auto [end, error] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
  if (error != std::errc{} || end != key.data() + key.size() || key[1] == '0') return 0;
  return n >= 1 && n <= 24 ? n : 0;
}

// The length of the one UTF-8 character that is all of `key`, or 0 when it is not one character.
std::size_t oneCharacter(std::string_view key) {
  Utf8Char c = utf8Decode(key);
  return c.valid && c.length == key.size() ? c.length : 0;
}

}  // namespace

KeyResult webKeyResult(std::string_view key, bool ctrl) {
  for (const auto& [name, code] : kNamedKeys) {
    if (name == key) return functionKey(code);
  }
  // The PC-9801 keyboard ends at F15 (vf.5).
  if (int n = functionNumber(key)) return n <= 15 ? functionKeyF(n) : functionKey(keycode::kOther);
  for (const auto& [name, byte] : kControlKeys) {
    if (name == key) return KeyResult(1, byte);
  }
  std::size_t length = oneCharacter(key);
  if (length == 1) {
    char c = key[0];
    if (ctrl && c >= '@' && c <= '~') c = static_cast<char>(c & 0x1F);
    return KeyResult(1, c);
  }
  // A character of a national layout: the show only asks whether a key came, so it is not spelt out.
  if (length > 1) return KeyResult(1, '?');
  // Every other name is a key without a character: a modifier, a lock, a media or system key.
  return KeyResult{};
}

}  // namespace regiscan::web
