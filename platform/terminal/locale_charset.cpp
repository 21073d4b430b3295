/*
 * Finds the charset the environment's locale names and rewrites a frame's cells from UTF-8 to it.
 * The name localeCodeset gives can be handed to the LocaleCharset constructor, which opens the
 * iconv descriptor; convert then passes each cell that is not ASCII through character, which keeps
 * its answers. Descriptor and kept answers change with use, so calls on one object must not
 * overlap.
 */
#include "platform/terminal/locale_charset.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace regiscan::terminal {

namespace {

// The most bytes one character takes in any charset iconv converts to.
constexpr std::size_t kLongestCharacter = 16;

std::string lowered(std::string_view s) {
  std::string l(s);
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
  return l;
}

}  // namespace

bool isUtf8Codeset(std::string_view codeset) {
  std::string c = lowered(codeset);
  return c == "utf-8" || c == "utf8";
}

std::string localeCodeset() {
  const char* named = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(variable);
    if (v != nullptr && *v != '\0') {
      named = v;
      break;
    }
  }
  // Copied, as the next setlocale call may overwrite the string it returned; the locale is
  // process-wide and is put back below.
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  if (!codeset.empty() || named == nullptr) return codeset;
  // A locale this C library does not have still names the terminal's charset.
  std::string_view name(named);
  // "ja_JP.eucJP@x" gives "eucJP"; a name without a dot gives nothing.
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  name.remove_prefix(dot + 1);
  return std::string(name.substr(0, name.find('@')));
}

LocaleCharset::LocaleCharset(const std::string& codeset) : cd_(::iconv_open(codeset.c_str(), "UTF-8")) {
  // A constructor that throws runs no destructor, so the failed descriptor is never closed.
  if (cd_ == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("no conversion from UTF-8 to " + codeset + ": " + std::strerror(errno));
}

LocaleCharset::~LocaleCharset() { ::iconv_close(cd_); }

std::string LocaleCharset::character(std::string_view utf8, int columns) {
  // The width is part of the key because it changes the answer: a character the charset lacks is
  // "?" in one column and "? " in two.
  std::string key = std::string(utf8) + static_cast<char>('0' + columns);
  if (auto kept = kept_.find(key); kept != kept_.end()) return kept->second;
  std::string in(utf8);
  char out[kLongestCharacter];
  char* inPointer = in.data();
  std::size_t inLeft = in.size();
  char* outPointer = out;
  std::size_t outLeft = sizeof out;
  ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  std::size_t done = ::iconv(cd_, &inPointer, &inLeft, &outPointer, &outLeft);
  std::string converted;
  // Where the charset shifts states, the shift back belongs to the character.
  if (done != static_cast<std::size_t>(-1) && inLeft == 0 &&
      ::iconv(cd_, nullptr, nullptr, &outPointer, &outLeft) != static_cast<std::size_t>(-1)) {
    converted.assign(out, static_cast<std::size_t>(outPointer - out));
  }
  // convert copies the result into the cell unchecked, so it must fit the cell's four bytes.
  if (converted.empty() || converted.size() > sizeof(TermCell::bytes)) converted = "?";
  if (columns == 2 && converted.size() == 1) converted += ' ';
  kept_.emplace(std::move(key), converted);
  return converted;
}

// Run this once per frame: converted cells no longer hold the UTF-8 that character reads.
void LocaleCharset::convert(CellFrame& frame) {
  for (TermCell& cell : frame) {
    std::string_view text = cell.text();
    bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Trail cells are skipped here too, since their text is empty.
    if (ascii) continue;
    std::string converted = character(text, cell.kind == CellKind::lead ? 2 : 1);
    // Cells are compared with all their bytes, so none may stay behind when three bytes of UTF-8
    // become two.
    cell.bytes = {};
    std::memcpy(cell.bytes.data(), converted.data(), converted.size());
    cell.length = static_cast<std::uint8_t>(converted.size());
  }
}

}  // namespace regiscan::terminal
