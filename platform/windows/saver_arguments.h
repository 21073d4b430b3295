#pragma once
// The arguments Windows starts a screen saver with: /s to show it, /p HWND for the preview in the
// settings dialog, /c or /c:HWND (or nothing at all) for its settings, /a or /a HWND for a password
// change (old Windows' call: nothing to do); case-insensitive, with / or - before the letter and
// the number after a space or a colon.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace regiscan::windows {

// What the saver is asked to do. Windows' "/s" means show, never the show's silent switch.
struct SaverCommand {
  enum class Mode { show, preview, configure, password };
  Mode mode = Mode::configure;
  // The preview's parent window, or the window that owns the settings dialog (0 for none).
  std::uintptr_t window = 0;
  friend bool operator==(const SaverCommand&, const SaverCommand&) = default;
};

// The one line that names the forms the saver takes.
inline constexpr std::string_view kSaverUsage = "usage: regiscan.scr [/s | /p HWND | /c[:HWND]]";

// Reads the arguments after the program's name; nullopt, with a line saying why in `error`, for
// anything but the forms above (a window number that is not a positive decimal or 0x hexadecimal
// number included; /a's window is never used, so whatever follows it is taken).
std::optional<SaverCommand> readSaverArguments(std::span<const std::string_view> args, std::string& error);

}  // namespace regiscan::windows
