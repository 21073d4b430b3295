#include "app/options.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

namespace regiscan {

namespace {

// Every option of regiscan, with its value, default and one line of help.
constexpr std::array kOptions = {
    OptionInfo{"display", "auto|window|terminal|none", "auto",
               "where to show: a window, the terminal, or nowhere (headless)"},
    OptionInfo{"speed", "FACTOR|max", "1", "machine time per wall time; max runs unthrottled, the default with --display=none"},
    OptionInfo{"passes", "N", "", "press a key by itself at the end of pass N; standard input is not read"},
    OptionInfo{"trace", "FILE", "", "write one JSON line per pass to FILE (- for standard output)"},
    OptionInfo{"frames", "DIR", "", "write a PNG of the screen at every page swap: DIR/frame-000001.png, ..."},
    OptionInfo{"snapshot", "FILE", "", "write a PNG of the screen when the program ends"},
    OptionInfo{"audio-out", "FILE", "", "write the beeper's sound as a 48 kHz mono 16-bit WAV file"},
    OptionInfo{"record", "FILE", "", "write the show as a looping animation (.gif or .png)"},
    OptionInfo{"fullscreen", "", "", "window: fill the desktop and hide the mouse pointer"},
    OptionInfo{"scale", "N", "2", "window: pixels per screen pixel"},
    OptionInfo{"aspect", "square|4:3", "square", "window: 4:3 shows the 400 lines 1.2 times taller"},
    OptionInfo{"graphics", "auto|cells|sixel|kitty", "auto", "terminal: how the bar codes are drawn"},
    OptionInfo{"root", "", "", "draw into the root window (XScreenSaver)"},
    OptionInfo{"window-id", "ID", "", "draw into the X window ID (XScreenSaver)"},
    OptionInfo{"help", "", "", "show this help and exit"},
    OptionInfo{"version", "", "", "show the version and exit"},
};

// The switches the show finds anywhere in its command-line text, in any case.
constexpr std::array kSwitches = {
    SwitchInfo{"/s", "silent: no register beep"},
    SwitchInfo{"/f", "the second register sound: one 660 Hz tone"},
    SwitchInfo{"/1", "a pause between items (factor 1.2)"},
    SwitchInfo{"/2", "a longer pause (factor 1.5)"},
    SwitchInfo{"/3", "a longer pause (factor 2)"},
    SwitchInfo{"/4", "a longer pause (factor 3)"},
    SwitchInfo{"/5", "the longest pause (factor 4)"},
};

const OptionInfo* findOption(std::string_view name) {
  for (const auto& o : kOptions) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

[[noreturn]] void fail(std::string_view option, const std::string& problem) {
  throw UsageError("--" + std::string(option) + ": " + problem);
}

long long parseCount(std::string_view option, const std::string& value, long long low, long long high) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
    fail(option, "'" + value + "' is not a whole number");
  }
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(value.c_str(), &end, 10);
  if (errno == ERANGE || v > static_cast<unsigned long long>(high)) {
    fail(option, "'" + value + "' is too large (at most " + std::to_string(high) + ")");
  }
  if (static_cast<long long>(v) < low) {
    fail(option, "'" + value + "' is too small (at least " + std::to_string(low) + ")");
  }
  return static_cast<long long>(v);
}

template <typename E, std::size_t N>
E parseChoice(std::string_view option, const std::string& value, const std::array<std::pair<std::string_view, E>, N>& choices) {
  for (const auto& [word, e] : choices) {
    if (value == word) return e;
  }
  std::string list;
  for (const auto& [word, e] : choices) list += (list.empty() ? "" : ", ") + std::string(word);
  fail(option, "'" + value + "' is not one of " + list);
}

}  // namespace

std::span<const OptionInfo> optionTable() { return kOptions; }
std::span<const SwitchInfo> switchTable() { return kSwitches; }

Options parseCommandLine(const std::vector<std::string>& words) {
  Options o;
  std::map<std::string, std::string> seen;
  std::string switchText;
  std::size_t switchWords = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    // XScreenSaver's own spellings of the two window options.
    if (word == "-root") word = "--root";
    if (word == "-window-id") {
      if (i + 1 == words.size()) fail("window-id", "needs a value (-window-id ID)");
      word = "--window-id=" + words[++i];
    }
    if (word.rfind("--", 0) != 0) {
      // An empty word still takes its place between single spaces.
      if (switchWords++ > 0) switchText += ' ';
      switchText += word;
      continue;
    }
    std::string body = word.substr(2);
    std::size_t eq = body.find('=');
    std::string name = body.substr(0, eq);
    const OptionInfo* info = findOption(name);
    if (!info) throw UsageError("unknown option '--" + name + "'");
    bool hasValue = eq != std::string::npos;
    std::string value = hasValue ? body.substr(eq + 1) : "";
    if (info->valueName.empty() && hasValue) fail(name, "takes no value");
    if (!info->valueName.empty() && !hasValue) fail(name, "needs a value (--" + name + "=" + std::string(info->valueName) + ")");
    if (auto it = seen.find(name); it != seen.end()) {
      if (it->second != value) fail(name, "given twice with different values");
      continue;
    }
    seen[name] = value;

    if (name == "display") {
      o.display = parseChoice(name, value, std::array<std::pair<std::string_view, Display>, 4>{
                                               {{"auto", Display::automatic},
                                                {"window", Display::window},
                                                {"terminal", Display::terminal},
                                                {"none", Display::none}}});
    } else if (name == "speed") {
      o.speedGiven = true;
      if (value == "max") {
        o.speed.reset();
      } else {
        char* end = nullptr;
        errno = 0;
        double v = std::strtod(value.c_str(), &end);
        if (value.empty() || end != value.c_str() + value.size() || errno == ERANGE || !std::isfinite(v)) {
          fail(name, "'" + value + "' is not a number or max");
        }
        if (!(v > 0.0)) fail(name, "'" + value + "' must be above 0");
        o.speed = v;
      }
    } else if (name == "passes") {
      o.passes = parseCount(name, value, 1, 4'000'000'000'000LL);
    } else if (name == "trace" || name == "frames" || name == "snapshot" || name == "audio-out" || name == "record") {
      if (value.empty()) fail(name, "needs a file name");
      std::optional<std::string>& target = name == "trace"      ? o.trace
                                            : name == "frames"   ? o.frames
                                            : name == "snapshot" ? o.snapshot
                                            : name == "record"   ? o.record
                                                                 : o.audioOut;
      target = value;
    } else if (name == "fullscreen") {
      o.fullscreen = true;
    } else if (name == "scale") {
      o.scale = static_cast<int>(parseCount(name, value, 1, 16));
    } else if (name == "aspect") {
      o.aspect = parseChoice(name, value,
                             std::array<std::pair<std::string_view, Aspect>, 2>{
                                 {{"square", Aspect::square}, {"4:3", Aspect::fourThree}}});
    } else if (name == "graphics") {
      o.graphics = parseChoice(name, value, std::array<std::pair<std::string_view, Graphics>, 4>{
                                                {{"auto", Graphics::automatic},
                                                 {"cells", Graphics::cells},
                                                 {"sixel", Graphics::sixel},
                                                 {"kitty", Graphics::kitty}}});
    } else if (name == "root") {
      o.root = true;
    } else if (name == "window-id") {
      char* end = nullptr;
      errno = 0;
      unsigned long id = std::strtoul(value.c_str(), &end, 0);
      if (value.empty() || value[0] == '-' || end != value.c_str() + value.size() || errno == ERANGE || id == 0) {
        fail(name, "'" + value + "' is not a window id");
      }
      o.windowId = id;
    } else if (name == "help") {
      o.help = true;
    } else if (name == "version") {
      o.version = true;
    }
  }
  if (o.trace && *o.trace == "-" && o.display != Display::none && o.display != Display::automatic) {
    throw UsageError("--trace=-: writing the trace to standard output needs --display=none");
  }
  o.switchText = switchText;
  return o;
}

std::string helpText() {
  std::string text =
      "Usage: regiscan [SWITCHES] [OPTIONS]\n"
      "A supermarket checkout as a screen saver: random groceries, their JAN bar codes,\n"
      "the register's beep, and the bill when a key is pressed.\n\nSwitches (anywhere in the other words, any case):\n";
  // A name too long for the first column puts its help on the next line.
  auto line = [&text](const std::string& left, const std::string& help) {
    constexpr std::size_t kColumn = 32;
    text += left + (left.size() < kColumn ? std::string(kColumn - left.size(), ' ')
                                          : "\n" + std::string(kColumn, ' ')) + help + "\n";
  };
  for (const auto& s : kSwitches) line("  " + std::string(s.name), std::string(s.help));
  text += "\nOptions:\n";
  for (const auto& o : kOptions) {
    std::string left = "  --" + std::string(o.name) + (o.valueName.empty() ? "" : "=" + std::string(o.valueName));
    std::string help(o.help);
    if (!o.defaultValue.empty()) help += " (default " + std::string(o.defaultValue) + ")";
    line(left, help);
  }
  text += "\nExit status: 0 after the bill or at the end of redirected input, 2 for a usage error,\n"
          "255 after a fatal error.\n";
  return text;
}

}  // namespace regiscan
