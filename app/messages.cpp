#include "app/messages.h"

#include <cstdint>
#include <cstdio>

namespace regiscan {

namespace {

constexpr std::size_t kLongestShownValue = 80;

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t utf8Length(std::string_view s) {
  auto byte = [&s](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t lead = byte(0);
  std::size_t length = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
  if (length == 0 || length > s.size()) return 0;
  std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

bool isControl(std::uint32_t firstByte, std::string_view sequence) {
  if (sequence.size() == 1) return firstByte < 0x20 || firstByte == 0x7F;
  // U+0080 to U+009F, which some terminals take as control codes.
  return sequence.size() == 2 && firstByte == 0xC2 && static_cast<std::uint8_t>(sequence[1]) < 0xA0;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t length = utf8Length(text);
    std::string_view sequence = text.substr(0, length == 0 ? 1 : length);
    if (length == 0 || isControl(static_cast<std::uint8_t>(text[0]), sequence)) {
      for (char c : sequence) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x",
                      static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        out += escaped;
      }
    } else {
      out += sequence;
    }
    text.remove_prefix(sequence.size());
  }
  return out;
}

std::string wrapped(std::string_view text, std::size_t firstColumn, std::size_t indent, std::size_t columns) {
  std::string out;
  std::size_t column = firstColumn;
  while (!text.empty()) {
    std::size_t room = columns - column;
    std::size_t cut = text.size();
    if (cut > room) {
      cut = text.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
      if (cut == std::string_view::npos) cut = text.size();
    }
    out += text.substr(0, cut);
    text.remove_prefix(cut);
    if (!text.empty()) {
      text.remove_prefix(1);
      out += "\n" + std::string(indent, ' ');
      column = indent;
    }
  }
  return out;
}

std::string shownValue(std::string_view value) {
  if (value.size() <= kLongestShownValue) return printable(value);
  // Cut between characters, not inside one.
  std::size_t cut = kLongestShownValue;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<std::uint8_t>(value[cut]) & 0xC0) == 0x80; ++back)
    --cut;
  return printable(value.substr(0, cut)) + "...";
}

}  // namespace regiscan
