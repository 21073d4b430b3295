#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace regiscan::web {
namespace {

struct KeyCase {
  const char* key;  // the browser's KeyboardEvent key
  bool ctrl;
  std::string result;
};

// Expected bytes from the PC-9801 keyboard's codes: F1 to F10 are 0x62 to 0x6B, vf.1 to vf.5
// (F11 to F15) 0x52 to 0x56, the cursor keys 0x3A to 0x3D, and so on.
const KeyCase kCases[] = {
    {"a", false, "a"},
    {"A", false, "A"},
    {" ", false, " "},
    {"\\", false, "\\"},
    {"c", true, "\x03"},  // Ctrl-C is a key like any other
    {"@", true, std::string(1, '\0')},
    {"1", true, "1"},
    {"Enter", false, "\r"},
    {"Escape", false, "\x1B"},
    {"Tab", false, "\t"},
    {"Backspace", false, "\b"},
    {"F1", false, std::string("\0\x62", 2)},
    {"F10", false, std::string("\0\x6B", 2)},
    {"F11", false, std::string("\0\x52", 2)},
    {"F15", false, std::string("\0\x56", 2)},
    {"F16", false, std::string("\0\0", 2)},
    {"ArrowUp", false, std::string("\0\x3A", 2)},
    {"ArrowLeft", false, std::string("\0\x3B", 2)},
    {"ArrowRight", false, std::string("\0\x3C", 2)},
    {"ArrowDown", false, std::string("\0\x3D", 2)},
    {"PageDown", false, std::string("\0\x36", 2)},
    {"PageUp", false, std::string("\0\x37", 2)},
    {"Insert", false, std::string("\0\x38", 2)},
    {"Delete", false, std::string("\0\x39", 2)},
    {"Home", false, std::string("\0\x3E", 2)},
    {"End", false, std::string("\0\x3F", 2)},
    {"Pause", false, std::string("\0\x60", 2)},
    {"PrintScreen", false, std::string("\0\x61", 2)},
    {"\xC3\xA9", false, "?"},      // é
    {"\xE3\x81\x82", false, "?"},  // あ
    {"Shift", false, ""},
    {"Control", true, ""},
    {"CapsLock", false, ""},
    {"Dead", false, ""},
    {"Unidentified", false, ""},
    {"AudioVolumeUp", false, ""},
    {"F0", false, ""},
    {"F01", false, ""},
    {"", false, ""},
};

TEST(PageKeys, EachKeyGivesItsResult) {
  for (const KeyCase& c : kCases) {
    EXPECT_EQ(webKeyResult(c.key, c.ctrl), c.result) << "key '" << c.key << "' ctrl " << c.ctrl;
  }
}

}  // namespace
}  // namespace regiscan::web
