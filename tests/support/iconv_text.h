#pragma once
// Text converted by the C library's iconv, the reference the program's own conversions are
// checked against.

#include <iconv.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace regiscan::testing {

// One conversion from one character set to another, opened once and used for many texts.
class IconvText {
 public:
  IconvText(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("no iconv from ") + from + " to " + to);
  }
  ~IconvText() { iconv_close(cd_); }
  IconvText(const IconvText&) = delete;
  IconvText& operator=(const IconvText&) = delete;

  // The whole of `input` converted, or nothing when iconv refuses or leaves any of it.
  std::optional<std::string> operator()(std::string_view input) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string in(input);
    std::string out(in.size() * 4 + 16, '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
      return std::nullopt;
    if (iconv(cd_, nullptr, nullptr, &outp, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace regiscan::testing
