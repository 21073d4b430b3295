#pragma once
// The terminal's characters in the locale's charset where it is not UTF-8 (EUC-JP, Latin-1):
// the UTF-8 of the cells converted by the C library's iconv, a character the charset lacks shown
// as "?", every character keeping the columns the machine gives it.

#include <iconv.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/terminal/cell_picture.h"

namespace regiscan::terminal {

// The charset of the locale the environment names for characters (LC_ALL, LC_CTYPE or LANG), as
// the C library names it ("UTF-8", "EUC-JP", "ISO-8859-1", "ANSI_X3.4-1968"); where the C library
// does not have that locale, the part of its name after the dot ("eucJP"); "" for none.
std::string localeCodeset();

// Whether a charset name is UTF-8's.
bool isUtf8Codeset(std::string_view codeset);

class LocaleCharset {
 public:
  // Converts to `codeset`; throws std::runtime_error when iconv cannot.
  explicit LocaleCharset(const std::string& codeset);
  ~LocaleCharset();
  LocaleCharset(const LocaleCharset&) = delete;
  LocaleCharset& operator=(const LocaleCharset&) = delete;

  // One UTF-8 character that takes `columns` columns (1 or 2) in the charset: "?" where it lacks
  // it, and a blank after a character of one byte that has two columns to fill.
  std::string character(std::string_view utf8, int columns);
  // Every cell of a frame made in Charset::locale, converted.
  void convert(CellFrame& frame);

 private:
  iconv_t cd_;
  std::unordered_map<std::string, std::string> kept_;  // characters converted so far
};

}  // namespace regiscan::terminal
