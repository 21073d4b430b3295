#pragma once
// What every fuzz target shares: a property check that stops the run on the spot, and the way a
// target reads a float out of its input.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

// Ends the run with SIGILL and names the broken property, so that libFuzzer keeps the input.
#define FUZZ_REQUIRE(condition)                                                             \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      __builtin_trap();                                                                     \
    }                                                                                       \
  } while (0)

namespace regiscan::fuzz {

// Splits off the first four bytes of `bytes` as the bits of a float (1 when there are fewer), so that
// every single can be tried, NaNs and infinities among them.
inline float takeFloat(std::string_view& bytes) {
  if (bytes.size() < sizeof(float)) return 1.0f;
  std::uint32_t bits = 0;
  std::memcpy(&bits, bytes.data(), sizeof bits);
  bytes.remove_prefix(sizeof bits);
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The value of an ASCII digit; every other byte counts as 0, as in the bar-code library.
inline int digitValue(char byte) { return byte >= '0' && byte <= '9' ? byte - '0' : 0; }

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace regiscan::fuzz
