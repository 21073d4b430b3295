#pragma once
// Code page 932 (Shift-JIS with the Windows extensions) and Unicode, both ways, from tables made
// at build time from the build machine's iconv; the codes below 0x80 are ASCII and need no table.
//
// Unmapped codes: a byte or a pair that the code page does not map (a lone lead byte, 0x80, 0xA0,
// 0xFD to 0xFF, a pair whose trail byte the lead does not use) reads as no code point, and a code
// point it has no code for is written as no code: the lookup gives nothing, never a stand-in, and
// the caller says what that becomes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace regiscan {

// A code point from U+0080 on and its code: one byte below 0x100, else lead * 256 + trail.
struct Cp932Encoding {
  std::uint16_t codePoint;
  std::uint16_t code;
};

// Every code from 0x80 on that the table holds, with the code point it reads as, in ascending
// order of code; several codes may read as one code point.
extern const std::span<const Cp932Encoding> kCp932ByCode;
// Every code point from U+0080 on that the table holds, with the code it is written as, in
// ascending order of code point; a code point that several codes read as is written as one.
extern const std::span<const Cp932Encoding> kCp932ByCodePoint;

// The code point that `code` reads as.
std::optional<char32_t> cp932CodePoint(std::uint16_t code);

// The code that `codePoint` is written as.
std::optional<std::uint16_t> cp932Code(char32_t codePoint);

// One Shift-JIS character (one or two bytes) as UTF-8, the one-byte codes shown in the JIS X 0201
// set (0x5C the yen sign, 0x7E the overline, 0xA1..0xDF half-width katakana); "?" where it has no
// Unicode form.
std::string sjisCharToUtf8(std::string_view character);

// A whole Shift-JIS text as UTF-8, character by character.
std::string sjisToUtf8(std::string_view text);

// UTF-8 text converted to code page 932 bytes; throws std::runtime_error if it cannot be.
std::string utf8ToSjis(std::string_view utf8);

}  // namespace regiscan
