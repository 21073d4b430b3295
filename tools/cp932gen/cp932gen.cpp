// Build-time tool: writes the code page 932 tables declared in services/code_page_932.h as the
// build machine's iconv (CP932) converts, either for the whole code page or only for the characters
// outside ASCII found in the given source files (the program's own texts, for the web page).
//
// Usage: cp932gen OUTPUT.cpp
//        cp932gen --texts OUTPUT.cpp SOURCE...

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/screen.h"
#include "services/utf8.h"

namespace {

// One iconv conversion descriptor.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole input converted, or nothing when iconv refuses any of it.
  std::optional<std::string> convert(std::string_view input) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[64];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
      return std::nullopt;
    if (iconv(cd_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
    return std::string(buffer, out);
  }

 private:
  iconv_t cd_;
};

// Code point and code pairs, (code point, code) or (code, code point), in ascending order.
using Entries = std::vector<std::pair<unsigned, unsigned>>;

// The code of one character, when the code page has one.
std::optional<unsigned> codeOf(Converter& encoder, char32_t codePoint) {
  std::optional<std::string> sjis = encoder.convert(regiscan::utf8Of(codePoint));
  if (!sjis || sjis->empty() || sjis->size() > 2) return std::nullopt;
  unsigned code = static_cast<unsigned char>((*sjis)[0]);
  if (sjis->size() == 2) code = code << 8 | static_cast<unsigned char>((*sjis)[1]);
  return code;
}

// The code point that one code reads as, when the code page maps it to a single one.
std::optional<unsigned> codePointOf(Converter& decoder, unsigned code) {
  std::string bytes;
  if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
  bytes.push_back(static_cast<char>(code & 0xFF));
  std::optional<std::string> utf8 = decoder.convert(bytes);
  if (!utf8 || utf8->empty()) return std::nullopt;
  regiscan::Utf8Char c = regiscan::utf8Decode(*utf8);
  if (!c.valid || c.length != utf8->size())
    throw std::runtime_error("iconv reads code " + std::to_string(code) + " as more than one character");
  return c.codePoint;
}

// The whole code page: every code from 0x80 on and every code point from U+0080 on that iconv maps.
std::pair<Entries, Entries> wholeCodePage() {
  Converter decoder("UTF-8", "CP932");
  Converter encoder("CP932", "UTF-8");
  Entries byCode;
  auto add = [&](unsigned code) {
    if (std::optional<unsigned> cp = codePointOf(decoder, code)) byCode.emplace_back(code, *cp);
  };
  for (unsigned first = 0x80; first <= 0xFF; ++first) {
    if (!regiscan::isLeadByte(static_cast<std::uint8_t>(first))) {
      add(first);
      continue;
    }
    for (unsigned trail = 0; trail <= 0xFF; ++trail) add(first << 8 | trail);
  }
  std::sort(byCode.begin(), byCode.end());
  Entries byCodePoint;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (std::optional<unsigned> code = codeOf(encoder, cp)) byCodePoint.emplace_back(cp, *code);
  }
  return {byCode, byCodePoint};
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The characters of the texts from U+0080 to U+FFFF that the code page has, each code read back as
// the character it was made from.
std::pair<Entries, Entries> textsOnly(const std::vector<std::string>& paths) {
  Converter encoder("CP932", "UTF-8");
  std::map<unsigned, unsigned> codes;  // code point -> code
  for (const std::string& path : paths) {
    std::string text = readFile(path);
    for (std::string_view rest = text; !rest.empty();) {
      regiscan::Utf8Char c = regiscan::utf8Decode(rest);
      rest.remove_prefix(c.length);
      if (!c.valid || c.codePoint < 0x80 || c.codePoint > 0xFFFF) continue;
      // A character of a comment that the code page does not have is left out.
      if (std::optional<unsigned> code = codeOf(encoder, c.codePoint)) codes[c.codePoint] = *code;
    }
  }
  Entries byCodePoint(codes.begin(), codes.end());
  Entries byCode;
  for (const auto& [cp, code] : byCodePoint) byCode.emplace_back(code, cp);
  std::sort(byCode.begin(), byCode.end());
  return {byCode, byCodePoint};
}

std::string hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// The table source: `byCode` as code -> code point, `byCodePoint` as code point -> code.
std::string tableSource(const std::string& origin, const Entries& byCode, const Entries& byCodePoint) {
  std::ostringstream text;
  text << "// Generated by tools/cp932gen from the build machine's iconv: " << origin
       << ".\n// Do not edit.\n"
       << "#include <array>\n\n#include \"services/code_page_932.h\"\n\nnamespace regiscan {\n\nnamespace "
          "{\n\n"
       << "constexpr std::array<Cp932Encoding, " << byCodePoint.size() << "> kByCodePoint = {{\n";
  for (const auto& [cp, code] : byCodePoint) text << "    {" << hex(cp) << ", " << hex(code) << "},\n";
  text << "}};\n\nconstexpr std::array<Cp932Encoding, " << byCode.size() << "> kByCode = {{\n";
  for (const auto& [code, cp] : byCode) text << "    {" << hex(cp) << ", " << hex(code) << "},\n";
  text << "}};\n\n}  // namespace\n\n"
       << "const std::span<const Cp932Encoding> kCp932ByCodePoint{kByCodePoint};\n"
       << "const std::span<const Cp932Encoding> kCp932ByCode{kByCode};\n\n}  // namespace regiscan\n";
  return text.str();
}

void check(const Entries& entries) {
  for (const auto& [key, value] : entries)
    if (key > 0xFFFF || value > 0xFFFF)
      throw std::runtime_error("a code or code point past 16 bits: " + hex(key));
}

}  // namespace

int main(int argc, char** argv) {
  bool texts = argc >= 2 && std::strcmp(argv[1], "--texts") == 0;
  if (texts ? argc < 4 : argc != 2) {
    std::cerr << "usage: cp932gen OUTPUT.cpp\n       cp932gen --texts OUTPUT.cpp SOURCE...\n";
    return 2;
  }
  try {
    auto [byCode, byCodePoint] =
        texts ? textsOnly(std::vector<std::string>(argv + 3, argv + argc)) : wholeCodePage();
    check(byCode);
    check(byCodePoint);
    std::string path = argv[texts ? 2 : 1];
    std::ofstream out(path, std::ios::binary);
    out << tableSource(texts ? "the characters of the program's own texts" : "the whole code page", byCode,
                       byCodePoint);
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
  } catch (const std::exception& e) {
    std::cerr << "cp932gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
