#pragma once
// The page's code page 932: every character of the program's own texts with its Shift-JIS code,
// taken from the build host's C library at build time.

#include <cstdint>
#include <span>

namespace regiscan {

// A code point from U+0080 on and its code: one byte below 0x100, else lead * 256 + trail.
struct Cp932Encoding {
  std::uint16_t codePoint;
  std::uint16_t code;
};

// The characters, in ascending order of code point.
extern const std::span<const Cp932Encoding> kCp932ByCodePoint;
// The same characters, in ascending order of code.
extern const std::span<const Cp932Encoding> kCp932ByCode;

}  // namespace regiscan
