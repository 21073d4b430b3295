#pragma once
// The character sets a terminal is written in, as the locale says.

namespace regiscan::terminal {

// What the terminal can show: UTF-8; plain ASCII with "?" for what it cannot; or the locale's own
// charset, whose text the cells hold in UTF-8 to be converted to it (see LocaleCharset), and whose
// pictures are those of ASCII.
enum class Charset { utf8, ascii, locale };

}  // namespace regiscan::terminal
