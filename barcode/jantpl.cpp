#include "barcode/jantpl.h"

#include <cmath>
#include <cstdint>

namespace JANTPL {

namespace {

// The bit-image command ESC "*" 33: 24-dot columns, three bytes a column.
constexpr std::array<char, 3> kBitImageCommand = {'\x1B', '*', '\x21'};
constexpr std::size_t kHeaderBytes = kBitImageCommand.size() + 2;
constexpr std::size_t kColumnBytes = 3;
constexpr std::size_t kMaxColumns = 65535;

// The dark column of each encoder; a light column is always 0x00 0x00 0x00.
constexpr std::array<char, kColumnBytes> kFullBar = {'\xFF', '\xFF', '\xFF'};
constexpr std::array<char, kColumnBytes> kShortBar = {'\x00', '\x7E', '\x00'};

constexpr std::string_view kFullWidthBlank = "\x81\x40";

constexpr int digitValue(char byte) { return byte >= '0' && byte <= '9' ? byte - '0' : 0; }

// A module pattern held in place, so that encoding needs no heap.
struct Modules {
  std::array<char, kJan13Modules> text{};
  std::size_t size = 0;

  void append(std::string_view part) {
    for (char module : part) text[size++] = module;
  }
};

constexpr std::size_t moduleCount(std::size_t codeLength) {
  return codeLength == 13 ? kJan13Modules : codeLength == 8 ? kJan8Modules : 0;
}

Modules buildModules(std::string_view code) {
  Modules modules;
  // The code's digits count from 1, as its positions do.
  auto digit = [code](std::size_t position) { return digitValue(code[position - 1]); };
  if (code.size() == 13) {
    // The leading digit has no bars of its own: it shows only in the choice of sets A and B.
    const std::string_view parity = parityRows[digit(1)];
    modules.append(kEdgeGuard);
    for (std::size_t i = 2; i <= 7; ++i) {
      modules.append(digitPatterns[digitValue(parity[i - 2]) * 10 + digit(i)]);
    }
    modules.append(kCentreGuard);
    for (std::size_t i = 8; i <= 13; ++i) modules.append(digitPatterns[20 + digit(i)]);
    modules.append(kEdgeGuard);
  } else if (code.size() == 8) {
    modules.append(kEdgeGuard);
    for (std::size_t i = 1; i <= 4; ++i) modules.append(digitPatterns[digit(i)]);
    modules.append(kCentreGuard);
    for (std::size_t i = 5; i <= 8; ++i) modules.append(digitPatterns[20 + digit(i)]);
    modules.append(kEdgeGuard);
  }
  return modules;
}

std::size_t columnsPerModule(float scale) {
  if (!(scale >= 1.0f)) return 0;  // NaN fails this too
  // Anything this wide overflows the count of even the shortest code; capping keeps the product finite.
  if (scale > static_cast<float>(kMaxColumns)) return kMaxColumns + 1;
  return static_cast<std::size_t>(scale);
}

std::size_t columnTotal(std::size_t modules, float scale) {
  const std::size_t columns = modules * columnsPerModule(scale);
  return columns > kMaxColumns ? 0 : columns;
}

std::string bitImage(std::string_view code, float scale, const std::array<char, kColumnBytes>& darkColumn) {
  const std::size_t columns = columnTotal(moduleCount(code.size()), scale);
  std::string result(kHeaderBytes + kColumnBytes * columns, '\0');
  char* out = result.data();
  for (char byte : kBitImageCommand) *out++ = byte;
  *out++ = static_cast<char>(columns % 256);
  *out++ = static_cast<char>(columns / 256);
  if (columns == 0) return result;

  const Modules modules = buildModules(code);
  const std::size_t perModule = columns / modules.size;
  for (std::size_t m = 0; m < modules.size; ++m) {
    if (modules.text[m] == '1') {
      for (std::size_t k = 0; k < perModule; ++k) {
        for (std::size_t b = 0; b < kColumnBytes; ++b) out[k * kColumnBytes + b] = darkColumn[b];
      }
    }
    out += perModule * kColumnBytes;  // a light column is the zeros already there
  }
  return result;
}

}  // namespace

float digitAt(std::string_view text, float position) {
  const double p = position;
  if (!(p >= 0.5) || p >= static_cast<double>(text.size()) + 1.0) return 0.0f;
  // Positions round half to even, like every other floating value used as a text position.
  double whole = std::floor(p);
  const double fraction = p - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  const auto index = static_cast<std::size_t>(whole);
  if (index < 1 || index > text.size()) return 0.0f;
  return static_cast<float>(digitValue(text[index - 1]));
}

float invertedDigitAt(std::string_view text, float position) {
  const float value = digitAt(text, position);
  if (value == 0.0f) return 1.0f;
  if (value == 1.0f) return 0.0f;
  return value;
}

std::string checkDigit(std::string_view code) {
  for (;;) {
    if (code.starts_with(' ')) {
      code.remove_prefix(1);
    } else if (code.starts_with(kFullWidthBlank)) {
      code.remove_prefix(kFullWidthBlank.size());
    } else if (code.ends_with(' ')) {
      code.remove_suffix(1);
    } else if (code.ends_with(kFullWidthBlank)) {
      code.remove_suffix(kFullWidthBlank.size());
    } else {
      break;
    }
  }
  const std::size_t n = code.size();
  const std::size_t dataDigits = (n == 7 || n == 12) ? n : (n == 8 || n == 13) ? n - 1 : 0;
  int sum = 0;
  int weight = 3;
  // The digit next to the check digit weighs 3; the weights alternate towards the left.
  for (std::size_t i = dataDigits; i >= 1; --i) {
    sum += digitValue(code[i - 1]) * weight;
    weight = 4 - weight;
  }
  const int check = (10 - sum % 10) % 10;
  return std::string(1, static_cast<char>('0' + check));
}

std::string modulePattern(std::string_view code) {
  const Modules modules = buildModules(code);
  return std::string(modules.text.data(), modules.size);
}

std::size_t columnCount(std::string_view code, float scale) {
  return columnTotal(moduleCount(code.size()), scale);
}

std::string janBitImage(std::string_view code, float scale) { return bitImage(code, scale, kFullBar); }

std::string janBitImageShort(std::string_view code, float scale) { return bitImage(code, scale, kShortBar); }

}  // namespace JANTPL
