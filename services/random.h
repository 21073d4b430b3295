#pragma once
// The machine's random numbers: a 24-bit linear congruential generator that is never seeded,
// so every run draws the same sequence.

#include <cstdint>

namespace regiscan {

class RandomGenerator {
 public:
  // The next value k / 2^24 of the sequence, 0 <= r < 1, exact as a single.
  float nextRandom() {
    seed_ = static_cast<std::uint32_t>((std::uint64_t{seed_} * 16'598'013u + 12'820'163u) & 0xFF'FFFFu);
    return static_cast<float>(seed_) / 16'777'216.0f;
  }
  std::uint32_t seed() const { return seed_; }

 private:
  std::uint32_t seed_ = 327'680;  // five times 65,536 when the program starts
};

}  // namespace regiscan
