/*
 * Reads and writes single UTF-8 characters. utf8Decode takes the length from the lead byte,
 * gathers six bits from each continuation byte and then checks the finished value; the caller
 * moves on by the returned length. appendUtf8 does the reverse, choosing the form by the size of
 * the code point.
 */
#include "services/utf8.h"

#include <array>
#include <cstdint>

namespace regiscan {

namespace {

// The smallest code point written with 1 to 4 bytes, indexed by length; below it is an overlong form.
constexpr std::array<char32_t, 5> kSmallestOfLength = {0, 0, 0x80, 0x800, 0x10000};

}  // namespace

Utf8Char utf8Decode(std::string_view text) {
  // The length here is 0, so a reading loop must itself stop on empty text.
  if (text.empty()) return {};
  const Utf8Char malformed{0, 1, false};
  auto lead = static_cast<unsigned char>(text[0]);
  auto length = static_cast<std::size_t>(utf8Length(lead));
  if (length == 0 || length > text.size()) return malformed;
  // The lead byte keeps 7 bits alone, 5, 4 or 3 before continuations.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (!isUtf8Continuation(b)) return malformed;
    // The bytes 0xE3 0x81 0x82 grow from 0x3 to 0xC1 to 0x3042.
    code = code << 6 | (b & 0x3F);
  }
  // Only the finished value shows these: 0xE0 0x80 0x80 is well shaped but gives 0, below 0x800.
  if (code < kSmallestOfLength[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    return malformed;
  return {code, length, true};
}

void appendUtf8(std::string& out, char32_t c) {
  auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    // U+00A5 becomes 0xC2 0xA5.
    put(0xC0 | c >> 6);
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | c >> 12);
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | c >> 18);
    put(0x80 | (c >> 12 & 0x3F));
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

std::string utf8Of(char32_t codePoint) {
  std::string s;
  appendUtf8(s, codePoint);
  return s;
}

}  // namespace regiscan
