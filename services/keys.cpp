#include "services/keys.h"

#include <string_view>

#include "services/screen.h"

namespace regiscan {

std::optional<KeyResult> StreamKeySource::poll() {
  int lead = std::getc(stream_);
  if (lead == EOF) return std::nullopt;
  KeyResult key(1, static_cast<char>(lead));
  if (isLeadByte(static_cast<std::uint8_t>(lead))) {
    int trail = std::getc(stream_);
    if (trail != EOF) key.push_back(static_cast<char>(trail));
  }
  return key;
}

std::optional<KeyResult> takeKey(std::string_view bytes, std::size_t& pos) {
  if (pos >= bytes.size()) return std::nullopt;
  auto lead = static_cast<std::uint8_t>(bytes[pos]);
  std::size_t length = isLeadByte(lead) && pos + 1 < bytes.size() ? 2 : 1;
  KeyResult key(bytes.substr(pos, length));
  pos += length;
  return key;
}

}  // namespace regiscan
