#include "show/item_price.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "services/half_width.h"
#include "services/numeric.h"
#include "services/screen.h"

namespace regiscan {

namespace {

// An exponent this far beyond the length of its digit string takes the number out of double range
// whatever the digits are, so larger ones are clamped there.
constexpr long kExponentLimit = 100000;

constexpr std::uint8_t kYenSign = 0x5C;
constexpr std::size_t kPriceTextBytes = 6;

// Walks a Shift-JIS text one character at a time, passing over blanks, and says what each character is
// to the number: an ASCII digit or a full-width digit (0x82 0x4F to 0x82 0x58) as its ASCII digit, any
// other one-byte character as itself, and any other two-byte character as '\0', which ends a number.
class NumberScanner {
 public:
  explicit NumberScanner(std::string_view text) : text_(text) {}

  char peek() {
    skipBlanks();
    if (pos_ >= text_.size()) return '\0';
    auto b = static_cast<std::uint8_t>(text_[pos_]);
    if (!isLeadByte(b)) return static_cast<char>(b);
    if (pos_ + 1 >= text_.size()) return '\0';
    auto t = static_cast<std::uint8_t>(text_[pos_ + 1]);
    if (b == 0x82 && t >= 0x4F && t <= 0x58) return static_cast<char>('0' + (t - 0x4F));
    return '\0';
  }

  void advance() { pos_ += isLeadByte(static_cast<std::uint8_t>(text_[pos_])) ? 2 : 1; }

 private:
  void skipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A double stored into a single: rounded to nearest, ties to even; below the normal range it becomes 0
// and beyond the single range it is the machine's overflow.
float storeAsSingle(double value) {
  auto single = static_cast<float>(value);
  if (std::isinf(single)) throw FatalError(kOverflow);
  if (std::fabs(single) < std::numeric_limits<float>::min()) return 0.0f;
  return single;
}

}  // namespace

double numericValue(std::string_view text) {
  NumberScanner scan(text);
  // The number is gathered as plain decimal text and converted once, so that the result is the
  // correctly rounded double of the digits taken.
  std::string number;
  char c = scan.peek();
  if (c == '+' || c == '-') {
    if (c == '-') number.push_back('-');
    scan.advance();
  }
  bool anyDigit = false;
  bool point = false;
  long significantWholeDigits = 0;  // whole-part digits from the first non-zero one on
  long zerosAfterPoint = 0;         // fraction digits before the first non-zero one
  bool nonZero = false;
  for (c = scan.peek(); isDigit(c) || (c == '.' && !point); c = scan.peek()) {
    if (c == '.') {
      point = true;
    } else {
      anyDigit = true;
      nonZero = nonZero || c != '0';
      if (nonZero && !point) ++significantWholeDigits;
      if (!nonZero && point) ++zerosAfterPoint;
    }
    number.push_back(c);
    scan.advance();
  }
  if (!anyDigit) return 0.0;
  // The power of ten of the first non-zero digit, before the exponent part.
  long magnitude = significantWholeDigits > 0 ? significantWholeDigits - 1 : -(zerosAfterPoint + 1);

  long exponent = 0;
  c = scan.peek();
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    scan.advance();
    bool negative = false;
    c = scan.peek();
    if (c == '+' || c == '-') {
      negative = c == '-';
      scan.advance();
    }
    // Leading or trailing zeros can move the first digit by as many places as there are digits.
    const long exponentLimit = kExponentLimit + static_cast<long>(number.size());
    for (c = scan.peek(); isDigit(c); c = scan.peek()) {
      if (exponent < exponentLimit) exponent = exponent * 10 + (c - '0');
      scan.advance();
    }
    if (negative) exponent = -exponent;
  }
  number += 'e';
  number += std::to_string(exponent);

  double value = 0.0;
#ifdef __cpp_lib_to_chars
  bool outOfRange = std::from_chars(number.data(), number.data() + number.size(), value).ec ==
                    std::errc::result_out_of_range;
#else
  // A C++ library without floating-point from_chars (the web page's): strtod reads the same plain
  // digits, point and exponent; the program never changes the C locale.
  errno = 0;
  value = std::strtod(number.c_str(), nullptr);
  bool outOfRange = errno == ERANGE;
#endif
  if (outOfRange) {
    // Too small gives 0 like any result below the normal range; too large is the machine's overflow.
    if (magnitude + exponent < 0) return 0.0;
    throw FatalError(kOverflow);
  }
  return value;
}

float itemPrice(std::string_view itemText) {
  std::string halfText = toHalfWidth(itemText);
  std::size_t yen = halfText.find(static_cast<char>(kYenSign));
  std::size_t start = yen == std::string::npos ? 0 : yen + 1;
  std::string_view priceText = std::string_view(halfText).substr(start, kPriceTextBytes);
  return storeAsSingle(numericValue(priceText));
}

}  // namespace regiscan
