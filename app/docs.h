#pragma once
// The manual page and the XScreenSaver settings file, made from the same tables as --help.

#include <string>

namespace regiscan {

// The manual page regiscan.6 in man(7) markup.
std::string manualPage();

// The XScreenSaver settings file regiscan.xml.
std::string xscreensaverSettings();

}  // namespace regiscan
