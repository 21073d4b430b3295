// takeKey on any redirected input: each key is the next one byte, or two for a lead byte that is not
// the last, taken without reading past the end; the keys put together give the input back; and the
// redirected-input reader hands out the same keys from the same bytes in a file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/common/redirected_keys.h"
#include "services/keys.h"
#include "services/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input, so that AddressSanitizer sees any read past its end.
  const std::vector<char> input(data, data + size);
  const std::string_view bytes(input.data(), input.size());

  std::vector<regiscan::KeyResult> keys;
  std::string joined;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t before = pos;
    const std::optional<regiscan::KeyResult> key = regiscan::takeKey(bytes, pos);
    if (!key) {
      FUZZ_REQUIRE(before == bytes.size() && pos == before);
      break;
    }
    FUZZ_REQUIRE(pos > before && pos - before == key->size() && pos <= bytes.size());
    const bool pair =
        regiscan::isLeadByte(static_cast<std::uint8_t>(bytes[before])) && before + 1 < bytes.size();
    FUZZ_REQUIRE(key->size() == (pair ? 2u : 1u));
    joined += *key;
    keys.push_back(*key);
  }
  FUZZ_REQUIRE(joined == bytes);

  if (size == 0) return 0;
  int fd = ::memfd_create("fuzz-keys", MFD_CLOEXEC);
  FUZZ_REQUIRE(fd >= 0);
  FUZZ_REQUIRE(::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()));
  FUZZ_REQUIRE(::lseek(fd, 0, SEEK_SET) == 0);
  regiscan::RedirectedKeys source(fd, regiscan::RedirectedKeys::Wait::block);
  for (const regiscan::KeyResult& key : keys) FUZZ_REQUIRE(source.poll() == key);
  FUZZ_REQUIRE(!source.poll().has_value());
  ::close(fd);
  return 0;
}
