#pragma once
// The screen saver's settings as the registry keeps them, under HKEY_CURRENT_USER\Software\regiscan
// as DWORD values, and the show's switch text they stand for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows/settings_dialog.h"

namespace regiscan {

inline constexpr wchar_t kSettingsKey[] = L"Software\\regiscan";
inline constexpr wchar_t kSilentValue[] = L"Silent";              // 0 or 1: the switch /s
inline constexpr wchar_t kSecondSoundValue[] = L"SecondSound";    // 0 or 1: the switch /f
inline constexpr wchar_t kPauseValue[] = L"Pause";                // 0 to 5: none, or /1 to /5
inline constexpr wchar_t kFillValue[] = L"Fill";                  // 1: the fit scale; 0: whole scales
inline constexpr wchar_t kEveryMonitorValue[] = L"EveryMonitor";  // 1: on each monitor; 0: the main one

// The settings from the values as read (nullopt where a value is missing or is no DWORD); a value
// out of its range counts as missing, so each falls back to its default on its own.
windows::SaverSettings settingsFromValues(std::optional<std::uint32_t> silent,
                                          std::optional<std::uint32_t> secondSound,
                                          std::optional<std::uint32_t> pause,
                                          std::optional<std::uint32_t> fill = std::nullopt,
                                          std::optional<std::uint32_t> everyMonitor = std::nullopt);

// The settings dialog's words, with `about` (the version and the licence) as its About line.
windows::SettingsLabels settingsLabels(std::string_view about);

// The show's switch text for the settings, as the command line of the program would give it:
// "/s" silent, "/f" the second register sound, "/1" to "/5" the pause; "" for the defaults.
std::string switchText(const windows::SaverSettings& settings);

}  // namespace regiscan
