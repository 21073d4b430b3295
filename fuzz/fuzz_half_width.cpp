// toHalfWidth on any bytes: it never lengthens its argument, leaves text without lead bytes as it
// is, copies every one-byte character, and either keeps a two-byte character or puts one byte that
// is no lead byte in its place; only lead bytes 0x81 to 0x83 have one-byte forms, and a second pass
// changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "services/half_width.h"
#include "services/screen.h"

namespace {

bool isLead(char byte) { return regiscan::isLeadByte(static_cast<std::uint8_t>(byte)); }

// Walks the argument and the result side by side, one character of the argument at a time.
void checkCharacters(std::string_view text, std::string_view half) {
  std::size_t out = 0;
  for (std::size_t in = 0; in < text.size();) {
    FUZZ_REQUIRE(out < half.size());
    if (!isLead(text[in]) || in + 1 == text.size()) {
      FUZZ_REQUIRE(half[out] == text[in]);
      ++in;
      ++out;
      continue;
    }
    const auto lead = static_cast<std::uint8_t>(text[in]);
    if (half[out] == text[in]) {
      FUZZ_REQUIRE(out + 1 < half.size() && half[out + 1] == text[in + 1]);
      out += 2;
    } else {
      FUZZ_REQUIRE(lead >= 0x81 && lead <= 0x83);
      FUZZ_REQUIRE(!isLead(half[out]));
      out += 1;
    }
    in += 2;
  }
  FUZZ_REQUIRE(out == half.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = regiscan::fuzz::asText(data, size);
  const std::string half = regiscan::toHalfWidth(text);
  FUZZ_REQUIRE(half.size() <= text.size());
  bool anyLead = false;
  for (char byte : text) anyLead = anyLead || isLead(byte);
  if (!anyLead) FUZZ_REQUIRE(half == text);
  checkCharacters(text, half);
  FUZZ_REQUIRE(regiscan::toHalfWidth(half) == half);
  return 0;
}
