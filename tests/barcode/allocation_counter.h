#pragma once
// Counts the heap allocations made through operator new. Include it in exactly one file of a program:
// it replaces the global allocation functions of that program.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace JANTPL::testing {

inline std::atomic<long> heapAllocations{0};

// The allocations that `call` makes.
template <typename Call>
long allocationsOf(Call&& call) {
  const long before = heapAllocations.load();
  call();
  return heapAllocations.load() - before;
}

}  // namespace JANTPL::testing

void* operator new(std::size_t size) {
  JANTPL::testing::heapAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

// The compiler cannot see that operator new above is malloc, and would warn of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop
