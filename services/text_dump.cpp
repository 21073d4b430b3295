#include "services/text_dump.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "services/screen.h"

namespace regiscan {

namespace {

// One iconv conversion descriptor, opened once per direction and thread and reset before each use.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole input converted, or nothing if any of it has no form in the target set.
  std::optional<std::string> convert(std::string_view input) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string output;
    char buffer[256];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (true) {
      char* out = buffer;
      std::size_t outLeft = sizeof buffer;
      // A null input on the last round flushes any shift state.
      std::size_t rc = inLeft > 0 ? iconv(cd_, &in, &inLeft, &out, &outLeft)
                                  : iconv(cd_, nullptr, nullptr, &out, &outLeft);
      output.append(buffer, out);
      if (rc != static_cast<std::size_t>(-1)) {
        if (inLeft == 0) break;
        continue;
      }
      if (errno != E2BIG) return std::nullopt;
    }
    return output;
  }

 private:
  iconv_t cd_;
};

Converter& sjisDecoder() {
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

Converter& sjisEncoder() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

// The UTF-8 form of a code point below U+10000.
std::string utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

// A one-byte code as the JIS X 0201 character it shows.
std::string singleByteToUtf8(std::uint8_t b) {
  if (b == 0x5C) return utf8Of(U'\u00A5');
  if (b == 0x7E) return utf8Of(U'\u203E');
  if (b >= 0x20 && b <= 0x7E) return std::string(1, static_cast<char>(b));
  if (b >= 0xA1 && b <= 0xDF) return utf8Of(U'\uFF61' + (b - 0xA1));
  return "?";
}

}  // namespace

std::string sjisCharToUtf8(std::string_view character) {
  if (character.size() == 1) return singleByteToUtf8(static_cast<std::uint8_t>(character[0]));
  if (character.size() != 2 || !isLeadByte(static_cast<std::uint8_t>(character[0]))) return "?";
  return sjisDecoder().convert(character).value_or("?");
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

std::string textRowUtf8(const Screen& screen, int row) {
  std::string result;
  for (int column = 1; column <= kTextColumns; ++column) {
    const TextCell& cell = screen.cell(row, column);
    if (cell.kind == CellKind::single) {
      result += singleByteToUtf8(cell.code);
    } else if (cell.kind == CellKind::lead && column < kTextColumns &&
               screen.cell(row, column + 1).kind == CellKind::trail) {
      const char pair[2] = {static_cast<char>(cell.code),
                            static_cast<char>(screen.cell(row, column + 1).code)};
      result += sjisCharToUtf8(std::string_view(pair, 2));
      ++column;
    } else {
      result += "?";  // half of a two-byte character without its other half
    }
  }
  result.erase(result.find_last_not_of(' ') + 1);
  return result;
}

std::string textPlaneDump(const Screen& screen) {
  std::string dump;
  for (int row = 1; row <= kTextRows; ++row) {
    dump += textRowUtf8(screen, row);
    dump += '\n';
  }
  return dump;
}

std::string utf8ToSjis(std::string_view utf8) {
  std::optional<std::string> sjis = sjisEncoder().convert(utf8);
  if (!sjis) throw std::runtime_error("text has no code page 932 form: " + std::string(utf8));
  return *sjis;
}

}  // namespace regiscan
