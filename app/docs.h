#pragma once
// The manual page and the XScreenSaver settings file, made from the same tables as --help.

#include <string>

namespace regiscan {

// The manual page regiscan.6 in man(7) markup.
std::string manualPage();

// The manual page regiscan-jan.1, from the bar-code tool's own option table.
std::string janManualPage();

// The XScreenSaver settings file regiscan.xml.
std::string xscreensaverSettings();

}  // namespace regiscan
