/*
 * Cuts keys off a byte string one by one; the caller's `pos` carries the place between calls.
 */
#include "services/keys.h"

#include <string_view>

#include "services/screen.h"

namespace regiscan {

std::optional<KeyResult> takeKey(std::string_view bytes, std::size_t& pos) {
  if (pos >= bytes.size()) return std::nullopt;
  auto lead = static_cast<std::uint8_t>(bytes[pos]);
  // 0x83 0x41 is one key.
  std::size_t length = isLeadByte(lead) && pos + 1 < bytes.size() ? 2 : 1;
  KeyResult key(bytes.substr(pos, length));
  pos += length;
  return key;
}

}  // namespace regiscan
