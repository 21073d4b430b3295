/*
 * Converts text between Shift-JIS bytes and UTF-8 by way of Unicode code points, looked up by
 * binary search in two sorted tables. Reading puts "?" for a character without a code point and
 * goes on, while writing throws at the first character without a code. One-byte characters bypass
 * the tables on the way to UTF-8, so 0x5C becomes the yen sign there although cp932CodePoint gives
 * U+005C for it.
 */
#include "services/code_page_932.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "services/screen.h"
#include "services/utf8.h"

namespace regiscan {

namespace {

// The entry of `table` whose `key` field is `value`, or null.
const Cp932Encoding* find(std::span<const Cp932Encoding> table, std::uint16_t Cp932Encoding::*key,
                          unsigned value) {
  // The search needs `table` in ascending order of this same `key`, so each table goes with its
  // own field.
  auto it = std::lower_bound(table.begin(), table.end(), value,
                             [key](const Cp932Encoding& e, unsigned v) { return e.*key < v; });
  return it != table.end() && (*it).*key == value ? &*it : nullptr;
}

// A one-byte code as the JIS X 0201 character it shows.
std::string singleByteToUtf8(std::uint8_t b) {
  if (b == 0x5C) return utf8Of(U'\u00A5');
  if (b == 0x7E) return utf8Of(U'\u203E');
  if (b >= 0x20 && b <= 0x7E) return std::string(1, static_cast<char>(b));
  // Both ranges run in the same order, so 0xB1 gives U+FF61 + 0x10 = U+FF71.
  if (b >= 0xA1 && b <= 0xDF) return utf8Of(U'\uFF61' + (b - 0xA1));
  return "?";
}

}  // namespace

std::optional<char32_t> cp932CodePoint(std::uint16_t code) {
  if (code < 0x80) return code;
  const Cp932Encoding* e = find(kCp932ByCode, &Cp932Encoding::code, code);
  if (!e) return std::nullopt;
  return e->codePoint;
}

std::optional<std::uint16_t> cp932Code(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<std::uint16_t>(codePoint);
  // The table's code points are 16 bits wide, so none above U+FFFF can be in it.
  if (codePoint > 0xFFFF) return std::nullopt;
  const Cp932Encoding* e = find(kCp932ByCodePoint, &Cp932Encoding::codePoint, codePoint);
  if (!e) return std::nullopt;
  return e->code;
}

std::string sjisCharToUtf8(std::string_view character) {
  if (character.size() == 1) return singleByteToUtf8(static_cast<std::uint8_t>(character[0]));
  if (character.size() != 2 || !isLeadByte(static_cast<std::uint8_t>(character[0]))) return "?";
  // The casts keep bytes from 0x80 on from turning negative where char is signed; 0x83, 0x41 gives
  // 0x8341.
  std::optional<char32_t> codePoint = cp932CodePoint(static_cast<std::uint16_t>(
      static_cast<std::uint8_t>(character[0]) << 8 | static_cast<std::uint8_t>(character[1])));
  return codePoint ? utf8Of(*codePoint) : "?";
}

std::string sjisToUtf8(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lead byte takes the byte after it whatever that is; a lead byte at the very end stands alone.
    bool pair = isLeadByte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size();
    result += sjisCharToUtf8(text.substr(i, pair ? 2 : 1));
    if (pair) ++i;
  }
  return result;
}

std::string utf8ToSjis(std::string_view utf8) {
  std::string sjis;
  for (std::string_view rest = utf8; !rest.empty();) {
    Utf8Char c = utf8Decode(rest);
    std::optional<std::uint16_t> code = c.valid ? cp932Code(c.codePoint) : std::nullopt;
    if (!code) throw std::runtime_error("text has no code page 932 form: " + std::string(utf8));
    // The lead byte goes first; a code up to 0xFF is written as one byte.
    if (*code > 0xFF) sjis.push_back(static_cast<char>(*code >> 8));
    sjis.push_back(static_cast<char>(*code & 0xFF));
    rest.remove_prefix(c.length);
  }
  return sjis;
}

}  // namespace regiscan
