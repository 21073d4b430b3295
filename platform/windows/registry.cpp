/*
 * Keeps single DWORD values in the current user's registry, folding each Win32 status into an
 * empty optional or false.
 */
#include "platform/windows/registry.h"

#include <windows.h>

namespace regiscan::windows {

StoredDword readDword(const std::wstring& key, const std::wstring& name) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY, &type, &value, &size);
  // RRF_RT_ANY lets a value of another type through, so the type is checked here: a four-byte
  // REG_BINARY is refused as well.
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

bool writeDword(const std::wstring& key, const std::wstring& name, std::uint32_t value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS)
    return false;
  DWORD data = value;
  LSTATUS status =
      RegSetValueExW(handle, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  // Closed before the status is looked at, so a failed write leaks no handle.
  RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

}  // namespace regiscan::windows
