#include "platform/terminal/terminal_type.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

// Last: the terminfo header defines macros named like ordinary words (columns, lines).
#include <term.h>

namespace regiscan::terminal {

namespace {

constexpr std::string_view kTryNone = "; try --display=none";

// The folders the terminfo library looks in, in its order: $TERMINFO, ~/.terminfo, the parts of
// $TERMINFO_DIRS (an empty part standing for the system's folders), else the system's folders.
std::vector<std::filesystem::path> terminfoFolders() {
  constexpr std::array<std::string_view, 3> kSystem = {"/etc/terminfo", "/lib/terminfo",
                                                       "/usr/share/terminfo"};
  std::vector<std::filesystem::path> folders;
  auto addSystem = [&folders, &kSystem] { folders.insert(folders.end(), kSystem.begin(), kSystem.end()); };
  if (const char* own = std::getenv("TERMINFO"); own && *own) folders.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home && *home)
    folders.emplace_back(std::string(home) + "/.terminfo");
  const char* dirs = std::getenv("TERMINFO_DIRS");
  if (dirs == nullptr || *dirs == '\0') {
    addSystem();
    return folders;
  }
  std::string_view rest(dirs);
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string_view part = rest.substr(0, colon);
    if (part.empty()) {
      addSystem();
    } else {
      folders.emplace_back(part);
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

// The file of `name`'s terminfo entry, under its first letter or that letter's hexadecimal code;
// empty when there is none.
std::filesystem::path terminfoFile(const std::string& name) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(static_cast<unsigned char>(name[0])));
  for (const std::filesystem::path& folder : terminfoFolders()) {
    for (const std::string& letter : {std::string(1, name[0]), std::string(hex)}) {
      std::filesystem::path file = folder / letter / name;
      std::error_code error;
      if (std::filesystem::exists(file, error)) return file;
    }
  }
  return {};
}

TerminalType notUsable(const std::string& problem) { return {false, problem + std::string(kTryNone), {}}; }

// The string capability `name` of the entry set up, without padding; empty where it has none.
std::string stringCapability(const char* name) {
  const char* value = ::tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return withoutPadding(value);
}

// What the entry set up says the terminal can do.
TerminalAbilities abilitiesOfEntry(const std::string& name) {
  TerminalAbilities a;
  a.eraseInBackground = ::tigetflag("bce") > 0;
  a.colours = ::tigetnum("colors") >= 8;
  a.enterScreen = stringCapability("smcup");
  a.leaveScreen = stringCapability("rmcup");
  if (a.enterScreen.empty() || a.leaveScreen.empty()) a.enterScreen = a.leaveScreen = "";
  a.hideCursor = stringCapability("civis");
  a.showCursor = stringCapability("cnorm");
  if (a.hideCursor.empty() || a.showCursor.empty()) a.hideCursor = a.showCursor = "";
  a.console = consoleTerm(name);
  return a;
}

}  // namespace

bool consoleTerm(const std::string& term) {
  // The console's entries by size (con80x25) and the BSD console's (cons25): not a terminal
  // whose name merely begins so (contour).
  auto digitAt = [&term](std::size_t at) { return term.size() > at && term[at] >= '0' && term[at] <= '9'; };
  return term == "linux" || term.starts_with("linux-") || (term.starts_with("con") && digitAt(3)) ||
         (term.starts_with("cons") && digitAt(4));
}

std::string withoutPadding(const std::string& capability) {
  std::string out;
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability.compare(i, 2, "$<") == 0) {
      std::size_t end = capability.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

TerminalType terminalType(const char* term) {
  if (term == nullptr || *term == '\0') return notUsable("TERM is not set, so the terminal is not known");
  std::string name(term);
  if (name == "dumb")
    return notUsable("TERM=dumb: a terminal without cursor addressing cannot show the show");
  // A name that could leave the database's folders is no entry's name.
  TerminalType unknown;
  unknown.abilities.console = consoleTerm(name);
  if (name.find('/') != std::string::npos) return unknown;
  int status = 0;
  if (::setupterm(name.c_str(), STDOUT_FILENO, &status) == 0 && status == 1) {
    bool addressed = !stringCapability("cup").empty();
    TerminalAbilities abilities = abilitiesOfEntry(name);
    ::del_curterm(cur_term);
    if (addressed) return {true, {}, abilities};
    return notUsable("TERM=" + name + ": its terminfo entry has no cursor addressing");
  }
  std::filesystem::path file = terminfoFile(name);
  if (file.empty()) return unknown;
  return notUsable("TERM=" + name + ": its terminfo entry " + file.string() + " cannot be read");
}

}  // namespace regiscan::terminal
