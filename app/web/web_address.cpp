/*
 * Turns the words of a page address into settings by spelling each one as a command-line option
 * and letting parseOptions judge it against a table built here. A word that parses is copied into
 * WebAddress; one that does not leaves a message and its index, and the rest are still read. The
 * result goes to the page's script as JSON, through a function built only under Emscripten.
 */
#include "app/web/web_address.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "app/messages.h"
#include "app/options.h"
#include "platform/window/window_options.h"

namespace regiscan {

namespace {

// The words of the page's address: the command line's options of the same name, but for hold,
// which is the page's own and takes a count as --passes does.
constexpr std::array<std::string_view, 8> kAddressWords = {"silent", "second-sound", "pause", "passes",
                                                           "speed",  "aspect",       "scale", "hold"};
constexpr std::string_view kHold = "hold";
constexpr std::string_view kHoldLike = "passes";

// The page's options: the program's own, and the window's, whose --aspect and --scale the page
// takes for its own picture.
std::span<const OptionInfo> pageOptions() {
  // Built on the first call and never changed after, so the pointers optionNamed returns into it
  // stay valid.
  static const std::vector<OptionInfo> table = [] {
    std::vector<OptionInfo> rows(programOptionsBefore().begin(), programOptionsBefore().end());
    for (const FaceOption& option : window::kWindowOptions) rows.push_back(optionRow(option));
    rows.insert(rows.end(), programOptionsAfter().begin(), programOptionsAfter().end());
    return rows;
  }();
  return table;
}

const OptionInfo* optionNamed(std::string_view name) {
  for (const OptionInfo& o : pageOptions()) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// How the page's words are written: silent, pause=1|2|3|4|5, hold=N, ...
std::string wordsTaken() {
  std::string text;
  for (std::size_t i = 0; i < kAddressWords.size(); ++i) {
    std::string_view name = kAddressWords[i];
    // hold is looked up as passes. Every name in kAddressWords needs a row in pageOptions or a
    // mapping like this one, since the pointer is dereferenced here.
    std::string value = valueText(*optionNamed(name == kHold ? kHoldLike : name));
    if (i > 0) text += i + 1 == kAddressWords.size() ? " and " : ", ";
    text += std::string(name) + (value.empty() ? "" : "=" + value);
  }
  return text;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The command line's complaint ("--pause: '9' is not one of 1, 2, 3, 4, 5") about the word `shown`
// spelled as an option for `name`, said of the word as the address has it.
std::string complaint(const std::string& shown, std::string_view name, std::string problem) {
  std::size_t colon = problem.find(": ");
  if (colon != std::string::npos) problem.erase(0, colon + 2);
  // Must come before the next line: once "(--passes" had lost its dashes it would no longer match,
  // and the message would name passes instead of hold.
  if (name == kHold) replaceAll(problem, "--" + std::string(kHoldLike), kHold);
  replaceAll(problem, "(--", "(");
  return shown + ": " + problem;
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  // Bytes from 0x80 up are copied as they are; the cast below keeps a signed char from counting
  // them as control characters.
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

WebAddress readWebAddress(const std::vector<AddressWord>& words) {
  WebAddress address;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& [name, value] = words[i];
    std::string shown = shownValue(name) + (value ? "=" + shownValue(*value) : "");
    bool known = false;
    for (std::string_view word : kAddressWords) known = known || word == name;
    if (!known) {
      address.problems.push_back(shown + ": not a word of this page, which takes " + wordsTaken());
      address.dropped.push_back(static_cast<int>(i));
      continue;
    }
    // hold=3 is parsed as --passes=3, and its count is read back from o.passes below.
    std::string option = "--" + std::string(name == kHold ? kHoldLike : std::string_view(name));
    if (value) option += "=" + *value;
    // A fresh Options for each word, so nothing carries over from the word before. A bad word
    // leaves the setting as it was: pause=2 followed by pause=9 keeps 2.
    Options o;
    try {
      o = parseOptions({option}, pageOptions());
    } catch (const UsageError& e) {
      address.problems.push_back(complaint(shown, name, e.what()));
      address.dropped.push_back(static_cast<int>(i));
      continue;
    }
    if (name == "silent") {
      address.silent = true;
    } else if (name == "second-sound") {
      address.secondSound = true;
    } else if (name == "pause") {
      // The one option given was the pause, so the switch text ends in its digit: '3' - '0' is 3.
      address.pause = o.switchText.back() - '0';
    } else if (name == "passes") {
      address.passes = *o.passes;
    } else if (name == kHold) {
      address.hold = *o.passes;
    } else if (name == "speed") {
      address.speed = o.speed.value_or(0.0);
    } else if (name == "aspect") {
      address.fourThree = o.faces.of<window::WindowSettings>().fourThree;
    } else if (name == "scale") {
      address.scale = o.faces.of<window::WindowSettings>().scale;
    }
  }
  return address;
}

std::string webAddressJson(const WebAddress& a) {
  char numbers[256];
  // The text comes to about 214 characters at its longest, so a new field means counting again.
  // %.17g gives enough digits to read the same double back.
  std::snprintf(
      numbers, sizeof numbers,
      "{\"silent\":%s,\"secondSound\":%s,\"pause\":%d,\"passes\":%lld,\"hold\":%lld,\"speed\":%.17g,"
      "\"fourThree\":%s,\"scaleRule\":%d,\"scaleFixed\":%d,",
      a.silent ? "true" : "false", a.secondSound ? "true" : "false", a.pause, a.passes, a.hold, a.speed,
      a.fourThree ? "true" : "false", static_cast<int>(a.scale.rule), a.scale.fixed);
  std::string out = numbers;
  out += "\"problems\":[";
  for (std::size_t i = 0; i < a.problems.size(); ++i) {
    if (i > 0) out += ',';
    appendJsonString(out, a.problems[i]);
  }
  out += "],\"dropped\":[";
  for (std::size_t i = 0; i < a.dropped.size(); ++i) out += (i > 0 ? "," : "") + std::to_string(a.dropped[i]);
  return out + "]}";
}

}  // namespace regiscan

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The page's settings from its address words, given as "name" or "name=value" lines, as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* regiscan_address(const char* lines) {
  std::vector<regiscan::AddressWord> words;
  std::string_view rest(lines);
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    // The 1 is for the line feed; std::min keeps the last line, which may have none, from running
    // past the end.
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    // Only the first "=" splits, so "a=b=c" is the name a with the value "b=c"; "a=" has an empty
    // value, not a missing one.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      words.emplace_back(std::string(line), std::nullopt);
    } else {
      words.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
  }
  // Static so that the returned pointer outlives the call; the next call overwrites the text, so
  // the caller must copy it before then.
  static std::string json;
  json = regiscan::webAddressJson(regiscan::readWebAddress(words));
  return json.c_str();
}
#endif
