#pragma once
// The text plane as UTF-8: one-byte codes in the JIS X 0201 set (0x5C the yen sign,
// 0x7E the overline, 0xA1..0xDF half-width katakana), two-byte codes by code page 932.

#include <string>
#include <string_view>

namespace regiscan {

class Screen;

// One Shift-JIS character (one or two bytes) as UTF-8; "?" where it has no Unicode form.
std::string sjisCharToUtf8(std::string_view character);

// A whole Shift-JIS text as UTF-8, character by character.
std::string sjisToUtf8(std::string_view text);

// Text row 1..25 as UTF-8 with its trailing blanks removed.
std::string textRowUtf8(const Screen& screen, int row);

// The 25 rows, each followed by a line feed.
std::string textPlaneDump(const Screen& screen);

// UTF-8 text converted to code page 932 bytes; throws std::runtime_error if it cannot be.
std::string utf8ToSjis(std::string_view utf8);

}  // namespace regiscan
