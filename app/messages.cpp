/*
 * Prepares text for the terminal: printable walks the input one UTF-8 character at a time and
 * escapes what is invalid or a control, shownValue shortens a long value and sends it through
 * printable, and wrapped breaks text at spaces.
 */
#include "app/messages.h"

#include <cstdint>
#include <cstdio>

#include "services/utf8.h"

namespace regiscan {

namespace {

constexpr std::size_t kLongestShownValue = 80;

// C0, DEL, and C1 (U+0080 to U+009F), which some terminals take as control codes.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    // The loop ends only if the length is at least 1, for invalid bytes too.
    Utf8Char character = utf8Decode(text);
    std::string_view sequence = text.substr(0, character.length);
    if (!character.valid || isControl(character.codePoint)) {
      for (char c : sequence) {
        char escaped[8];
        // Without the step through uint8_t a negative char would widen to eight hex digits instead
        // of two.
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
    // Unsigned: firstColumn and indent must not exceed columns, or room becomes huge and the text
    // stays unbroken.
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
  // Three steps back suffice for UTF-8's four-byte limit: a character at bytes 79 to 81 moves the
  // cut from 80 to 79.
  for (int back = 0; back < 3 && cut > 0 && isUtf8Continuation(static_cast<std::uint8_t>(value[cut])); ++back)
    --cut;
  return printable(value.substr(0, cut)) + "...";
}

}  // namespace regiscan
