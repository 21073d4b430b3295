/*
 * Turns the words after the program name into an Options value, guided by a table of option rows.
 * parseOptions goes through the words once: optionBody tells options from switch text, findOption
 * fetches the row, and the row decides whether the value joins the switch text, the output files
 * or a face's settings, or goes to the row's own apply function. Values are checked as they are
 * read, and a bad one ends the parse with a UsageError, so the caller gets no half-filled Options.
 * The same rows supply the value texts shown in help and in messages.
 */
#include "app/options.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include "app/messages.h"
#include "services/program_end.h"
#include "show/switches.h"

namespace regiscan {

namespace {

// Takes the name without its dashes and does not return, so the code after a call can rely on the
// value being good.
[[noreturn]] void fail(std::string_view option, const std::string& problem) {
  throw UsageError("--" + std::string(option) + ": " + problem);
}

std::string quoted(std::string_view value) { return "'" + shownValue(value) + "'"; }

// The one rule of the numbers of the options: plain decimal digits, no sign, space or base prefix;
// a factor may have a fraction and a decimal exponent (0.5, 1e-3).
bool isWholeNumber(std::string_view value) {
  // The test for empty is needed: find_first_not_of finds nothing in an empty text either, which
  // would pass it as a number.
  return !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
}

// Cuts the value at the first e or E, then the part before it at the first point. ".5" and "5."
// pass, "." fails for want of a digit, and "1.2.3" fails because its fraction "2.3" holds a point.
// This also keeps out spellings that strtod would take, such as "inf", "nan" and "0x10".
bool isFactor(std::string_view value) {
  std::size_t e = value.find_first_of("eE");
  std::string_view mantissa = value.substr(0, e);
  std::size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  bool digits = (whole.empty() || isWholeNumber(whole)) && (fraction.empty() || isWholeNumber(fraction)) &&
                !(whole.empty() && fraction.empty());
  if (!digits || e == std::string_view::npos) return digits;
  std::string_view exponent = value.substr(e + 1);
  // One sign at most is dropped. "1e-3" leaves "3" and passes; "1e" and "1e+" leave nothing and
  // fail in isWholeNumber.
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
  return isWholeNumber(exponent);
}

// Both limits are inclusive, and high must not be negative, since it is compared as an unsigned
// number.
long long parseCount(std::string_view option, const std::string& value, long long low, long long high) {
  if (!isWholeNumber(value)) {
    fail(option, quoted(value) + " is not a whole number");
  }
  // strtoull sets errno only on failure, so an ERANGE left by an earlier call would look like an
  // overflow here.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(value.c_str(), &end, 10);
  // The upper limit is tested while v is still unsigned, so the casts below cannot change its
  // value. With 99999999999999999999 strtoull reports ERANGE, and the user reads "too large"
  // instead of getting a clipped number.
  if (errno == ERANGE || v > static_cast<unsigned long long>(high)) {
    fail(option, quoted(value) + " is too large (at most " + std::to_string(high) + ")");
  }
  if (static_cast<long long>(v) < low) {
    fail(option, quoted(value) + " is too small (at least " + std::to_string(low) + ")");
  }
  return static_cast<long long>(v);
}

// A switch spelled as an option takes its place among the words of the switch text.
void addSwitchWord(Options& o, std::string_view word) {
  // The count of words, not the length of the text, decides about the space, so empty words count
  // too: an empty word followed by /s gives a space and then /s.
  if (o.switchWords++ > 0) o.switchText += ' ';
  o.switchText += word;
}

// The lowest and highest speed factors: beyond them the pacing of a live show means nothing.
constexpr double kSlowestSpeed = 0.001;
// The message in applySpeed and the help line of the speed option spell out both limits as text,
// so a change of either constant has to be made there too.
constexpr double kFastestSpeed = 1000.0;

// An empty o.speed stands for max, but it is also the state before an option is read; speedGiven
// is what tells a chosen max from no choice at all.
void applySpeed(Options& o, const std::string& value, std::size_t) {
  o.speedGiven = true;
  if (value == "max") {
    o.speed.reset();
    return;
  }
  char* end = nullptr;
  errno = 0;
  double v = isFactor(value) ? std::strtod(value.c_str(), &end) : 0.0;
  // strtod follows the locale's decimal point, so the check of end catches a value it read only in
  // part. The check for a finite result catches "1e999", which has the right form but overflows to
  // infinity.
  if (!isFactor(value) || end != value.c_str() + value.size() || !std::isfinite(v)) {
    fail("speed", quoted(value) + " is not a number or max");
  }
  if (!(v >= kSlowestSpeed && v <= kFastestSpeed)) {
    fail("speed", quoted(value) + " is outside 0.001 to 1000 (or max)");
  }
  o.speed = v;
}

void applyWindowId(Options& o, const std::string& value, std::size_t) {
  std::optional<unsigned long> id = windowIdFrom(value);
  if (!id) fail("window-id", windowIdProblem(value));
  o.windowId = id;
}

// The choices of the options that take one of a few words.
constexpr std::array<std::string_view, 5> kPauseChoices = {"1", "2", "3", "4", "5"};

// The program's own options before the outputs' and the faces': their value, default, one line of
// help, and how each applies its value.
const std::array kOptionsBefore = {
    OptionInfo{"speed",
               "FACTOR|max",
               "1",
               "machine time per wall time, from 0.001 to 1000; max runs unthrottled, the default with "
               "--display=none",
               {},
               applySpeed},
    OptionInfo{"passes",
               "N",
               "",
               "press a key by itself at the end of pass N; standard input is not read",
               {},
               [](Options& o, const std::string& v, std::size_t) {
                 o.passes = parseCount("passes", v, 1, 4'000'000'000'000LL);
               }},
};

// And after them.
const std::array kOptionsAfter = {
    OptionInfo{"root",
               "",
               "",
               "draw into the root window (XScreenSaver; also -root)",
               {},
               [](Options& o, const std::string&, std::size_t) { o.root = true; },
               true},
    OptionInfo{"window-id",
               "ID",
               "",
               "draw into the X window ID (XScreenSaver; also -window-id ID)",
               {},
               applyWindowId,
               true},
    OptionInfo{"silent", "", "", "the switch /s (for XScreenSaver's settings)", {}, nullptr, false, "/s"},
    OptionInfo{"second-sound", "", "", "the switch /f", {}, nullptr, false, "/f"},
    OptionInfo{"pause", "", "", "the switch /1 to /5", kPauseChoices, nullptr, false, "/"},
    OptionInfo{"help",
               "",
               "",
               "show this help and exit (also -h, -help, -?)",
               {},
               [](Options& o, const std::string&, std::size_t) { o.help = true; }},
    OptionInfo{"version",
               "",
               "",
               "show the version and exit",
               {},
               [](Options& o, const std::string&, std::size_t) { o.version = true; }},
};

// The program's exit statuses.
constexpr std::array kExitStatuses = {
    ExitStatus{ProgramEnd{EndCause::program}.exitCode(), false,
               "after the bill, at the end of redirected input, or inside XScreenSaver when its "
               "window goes or SIGTERM comes"},
    ExitStatus{ProgramEnd{EndCause::displayLost}.exitCode(), false,
               "the display was lost during the show (inside XScreenSaver too, when it went before "
               "an ending signal came)"},
    ExitStatus{exitcode::kUsage, false,
               "a usage error, or an output that cannot be opened or written, whatever ended the run"},
    ExitStatus{ProgramEnd{EndCause::fatalError}.exitCode(), false,
               "a fatal error (\"Overflow\", \"Division by zero\", \"Illegal function call\")"},
    ExitStatus{ProgramEnd::bySignal(0).exitCode(), true, "ended by signal N, outside XScreenSaver"},
};

// Names must match in full; there are no abbreviations. The result points into the table, so it is
// good only as long as the table's rows are.
const OptionInfo* findOption(std::span<const OptionInfo> table, std::string_view name) {
  for (const auto& o : table) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// The option a word names, with what follows its name ("=VALUE" or nothing); nullopt when the
// word is switch text.
std::optional<std::string_view> optionBody(std::span<const OptionInfo> table, std::string_view word) {
  // A bare "--" counts as an option with an empty name, not as the end of the options.
  if (word.starts_with("--")) return word.substr(2);
  if (word == "-h" || word == "-help" || word == "-?") return std::string_view("help");
  if (word.starts_with("-")) {
    std::string_view body = word.substr(1);
    // The name is looked up without its "=VALUE", but the whole body is returned for parseOptions
    // to split. "-window-id=5" gives "window-id=5", while "-speed=2" stays switch text because its
    // row lacks singleDash.
    const OptionInfo* info = findOption(table, body.substr(0, body.find('=')));
    if (info && info->singleDash) return body;
  }
  return std::nullopt;
}

// The index of `value` among the option's choices; the choices' count for a number where the
// option takes one besides them.
std::size_t choiceIndex(const OptionInfo& info, const std::string& value) {
  for (std::size_t i = 0; i < info.choices.size(); ++i) {
    if (info.choices[i] == value) return i;
  }
  std::string list;
  for (std::string_view word : info.choices) list += (list.empty() ? "" : ", ") + std::string(word);
  // Without a value name the choices are all there is. With one, a number is let through and
  // answered with the count of choices, an index no choice has; its range is checked later by
  // parseCount in parseOptions.
  if (info.valueName.empty()) fail(info.name, quoted(value) + " is not one of " + list);
  if (!isWholeNumber(value)) fail(info.name, quoted(value) + " is not one of " + list + " or a whole number");
  return info.choices.size();
}

}  // namespace

// Base 0 lets strtoul read 0x400EE5 as hex and a leading 0 as octal. It would also skip leading
// blanks and take a sign, turning "-1" into a huge id, so those are refused by looking at the text
// itself.
std::optional<unsigned long> windowIdFrom(const std::string& value) {
  char* end = nullptr;
  errno = 0;
  unsigned long id = std::strtoul(value.c_str(), &end, 0);
  // An X window's id, in decimal or in hex with 0x as X tools print it; nothing else around it.
  if (value.empty() || value[0] == '-' || value[0] == '+' ||
      value.find_first_of(" \t\n\v\f\r") != std::string::npos || end != value.c_str() + value.size() ||
      errno == ERANGE || id == 0) {
    return std::nullopt;
  }
  return id;
}

std::string windowIdProblem(const std::string& value) { return quoted(value) + " is not a window id"; }

// The choices 1 to 5 of pause give "1|2|3|4|5"; a value name besides them would follow as "|N".
std::string valueText(const OptionInfo& option) {
  if (option.choices.empty()) return std::string(option.valueName);
  std::string text;
  for (std::string_view word : option.choices) text += (text.empty() ? "" : "|") + std::string(word);
  if (!option.valueName.empty()) text += "|" + std::string(option.valueName);
  return text;
}

std::span<const OptionInfo> programOptionsBefore() { return kOptionsBefore; }
std::span<const OptionInfo> programOptionsAfter() { return kOptionsAfter; }

// The row keeps the address of f, so the FaceOption has to outlive it. Its apply stays null
// because parseOptions handles a row with a face itself.
OptionInfo optionRow(const FaceOption& f) {
  OptionInfo row{f.name, f.valueName, f.defaultValue, f.help, f.choices, nullptr};
  row.face = &f;
  return row;
}

// The row holds views of the three texts and no copies, so they must outlive it. Setting output
// makes parseOptions store the value by name and leave the null apply alone.
OptionInfo outputRow(std::string_view name, std::string_view valueName, std::string_view help) {
  OptionInfo row{name, valueName, "", help, {}, nullptr};
  row.output = true;
  return row;
}
std::span<const ExitStatus> exitStatusTable() { return kExitStatuses; }

std::string exitCodeText(const ExitStatus& status) {
  return std::to_string(status.code) + (status.plusSignal ? "+N" : "");
}

Options parseOptions(const std::vector<std::string>& words, std::span<const OptionInfo> table) {
  Options o;
  // Keyed by the row's name and not by the word typed, so -root and --root count as the same
  // option.
  std::map<std::string_view, std::string> seen;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::optional<std::string_view> body = optionBody(table, words[i]);
    if (!body) {
      // An empty word still takes its place between single spaces.
      addSwitchWord(o, words[i]);
      continue;
    }
    std::size_t eq = body->find('=');
    std::string_view name = body->substr(0, eq);
    const OptionInfo* info = findOption(table, name);
    if (!info) throw UsageError("unknown option '--" + shownValue(name) + "'");
    // An option with choices but no value name, such as pause, is not a flag and needs a value.
    bool flag = info->valueName.empty() && info->choices.empty();
    bool hasValue = eq != std::string_view::npos;
    // "--speed=" counts as having a value, an empty one. The next word is then not taken in its
    // place, and the check below reports the missing value.
    std::string value = hasValue ? std::string(body->substr(eq + 1)) : "";
    if (flag && hasValue) fail(info->name, "takes no value");
    // A value can also be the next word, as XScreenSaver passes it: --window-id 0x400EE5.
    if (!flag && !hasValue && i + 1 < words.size() && !words[i + 1].starts_with("--")) value = words[++i];
    // A following word with a single dash has been taken as the value, so "--passes -3" fails
    // later as no whole number, while "--passes --help" fails here.
    if (!flag && value.empty()) {
      fail(info->name, "needs a value (--" + std::string(info->name) + "=" + valueText(*info) + ")");
    }
    // For an option without choices the 0 means nothing.
    std::size_t choice = info->choices.empty() ? 0 : choiceIndex(*info, value);
    // A switch spelled as an option adds its switch each time, as the switch written twice would.
    if (!info->spells.empty()) {
      // The value completes the switch: "/" and "3" give "/3", and a flag's empty value leaves
      // "/s" as it is. Leaving the loop here skips the check for repeats, so --pause=1 --pause=2
      // adds both /1 and /2.
      addSwitchWord(o, std::string(info->spells) + value);
      continue;
    }
    if (auto it = seen.find(info->name); it != seen.end()) {
      // Values are compared as text, so --speed=1 with --speed=1.0 is refused although the numbers
      // are equal. An exact repeat is dropped without being applied again.
      if (it->second != value) fail(info->name, "given twice with different values");
      continue;
    }
    seen.emplace(info->name, value);
    if (info->output) {
      o.outputs.emplace(info->name, value);
    } else if (const FaceOption* face = info->face) {
      // A face's flag has neither choices nor a value name, passes both branches below and hands
      // this 1 to set. Otherwise the number is the index of the choice or the parsed count.
      long long number = 1;
      if (choice < face->choices.size()) {
        number = static_cast<long long>(choice);
        if (face->setChoice) {
          face->setChoice(o.faces, choice);
          continue;
        }
      } else if (!face->valueName.empty()) {
        number = parseCount(face->name, value, face->low, face->high);
      }
      face->set(o.faces, number);
    } else {
      // Rows that spell a switch, name an output or belong to a face have been dealt with above; a
      // row that gets here must have an apply function.
      info->apply(o, value, choice);
    }
  }
  return o;
}

}  // namespace regiscan
