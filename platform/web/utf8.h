#pragma once
// The length of a UTF-8 character from its first byte.

namespace regiscan {

// 1 to 4 for a byte that begins a UTF-8 character, 0 for one that cannot (a continuation byte,
// 0xF8 and above).
constexpr int utf8Length(unsigned char lead) {
  return lead < 0x80             ? 1
         : (lead & 0xE0) == 0xC0 ? 2
         : (lead & 0xF0) == 0xE0 ? 3
         : (lead & 0xF8) == 0xF0 ? 4
                                 : 0;
}

}  // namespace regiscan
