#pragma once
// DWORD values under a key of the current user's registry.

#include <cstdint>
#include <optional>
#include <string>

namespace regiscan::windows {

// A value as read: none when the key or the value is missing or the value is not a DWORD.
using StoredDword = std::optional<std::uint32_t>;

// The DWORD value `name` under HKEY_CURRENT_USER\`key`.
StoredDword readDword(const std::wstring& key, const std::wstring& name);

// Stores the DWORD value `name` under HKEY_CURRENT_USER\`key`, making the key where it is missing;
// false when it cannot be written.
bool writeDword(const std::wstring& key, const std::wstring& name, std::uint32_t value);

}  // namespace regiscan::windows
