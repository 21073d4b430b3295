#pragma once
// UTF-8, one character at a time: its length from its first byte, reading one character with its
// validity, writing one.
//
// Replacement rule: where the bytes do not begin a well-formed character (a continuation byte, a
// byte that never leads, a character cut short, an overlong form, a surrogate or a value past
// U+10FFFF), reading takes that first byte alone as one malformed character, so a reader that goes
// on resumes at the byte after it, and each caller says what a malformed character becomes.

#include <cstddef>
#include <string>
#include <string_view>

namespace regiscan {

// 1 to 4 for a byte that can begin a well-formed character, 0 for one that cannot (a continuation
// byte, 0xC0, 0xC1 and 0xF5 to 0xFF).
constexpr int utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
}

// True for a byte that continues a character (0x80 to 0xBF).
constexpr bool isUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// One character read from the front of some text.
struct Utf8Char {
  char32_t codePoint = 0;  // the character's code point; 0 when malformed
  std::size_t length = 0;  // the bytes it takes: 1 when malformed, 0 only for empty text
  bool valid = false;      // false for a malformed character
};

// The character at the start of `text`.
Utf8Char utf8Decode(std::string_view text);

// `codePoint` (below U+110000, not a surrogate) written as UTF-8 at the end of `out`.
void appendUtf8(std::string& out, char32_t codePoint);

// `codePoint` as UTF-8.
std::string utf8Of(char32_t codePoint);

}  // namespace regiscan
