/*
 * Turns the command-line text into the three Switches values and words each switch for help and
 * labels, all from one constant table. Reading and wording both go through a rule's member
 * pointer, so a new row is recognised and described without further code here. Row order carries
 * meaning, since the rules sharing pauseFactor overwrite one another.
 */
#include "show/switches.h"

#include <cstdio>
#include <string>

namespace regiscan {

namespace {

// The switches of the show; the pause switches are looked for after the sounds, from /1 to /5.
constexpr std::array kSwitchRules = {
    SwitchRule{"/s", &Switches::silent, 1.0f, "silent: no register beep", "Silent"},
    SwitchRule{"/f", &Switches::altBeep, 1.0f, "the second register sound: one 660 Hz tone",
               "Second register sound"},
    SwitchRule{"/1", &Switches::pauseFactor, 1.2f, "a pause between items", "Pause between items"},
    SwitchRule{"/2", &Switches::pauseFactor, 1.5f, "a longer pause", "Longer pause"},
    SwitchRule{"/3", &Switches::pauseFactor, 2.0f, "a longer pause", "Longer pause"},
    SwitchRule{"/4", &Switches::pauseFactor, 3.0f, "a longer pause", "Longer pause"},
    SwitchRule{"/5", &Switches::pauseFactor, 4.0f, "the longest pause", "Longest pause"},
};

}  // namespace

std::span<const SwitchRule> switchRules() { return kSwitchRules; }

// The match is exact and case-sensitive: "/S" gives nullptr here, though readSwitches accepts it.
const SwitchRule* switchRule(std::string_view text) {
  for (const auto& rule : kSwitchRules) {
    if (rule.text == text) return &rule;
  }
  return nullptr;
}

namespace {

// A pause's text says its factor.
std::string withFactor(const SwitchRule& rule, std::string_view text) {
  std::string whole(text);
  if (rule.field == &Switches::pauseFactor) {
    char factor[32];
    // %g drops trailing zeros and keeps six significant digits, so 2.0f reads "2" and 1.2f reads
    // "1.2" despite the widening to double.
    std::snprintf(factor, sizeof factor, "%g", static_cast<double>(rule.value));
    whole += std::string(" (factor ") + factor + ")";
  }
  return whole;
}

}  // namespace

std::string switchHelp(const SwitchRule& rule) { return withFactor(rule, rule.help); }
std::string switchLabel(const SwitchRule& rule) { return withFactor(rule, rule.label); }

Switches readSwitches(std::string_view commandLine) {
  std::size_t first = commandLine.find_first_not_of(' ');
  // Blank or empty text has no first character, and substr(npos) would throw.
  std::string text(first == std::string_view::npos ? std::string_view{} : commandLine.substr(first));
  // Only ASCII letters are lowered: the bytes of double-byte characters stay as they are.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  Switches s;
  for (const auto& rule : kSwitchRules) {
    // Table order decides, not text order: "/5 /1" leaves pauseFactor at 4.
    if (text.find(rule.text) != std::string::npos) s.*rule.field = rule.value;
  }
  return s;
}

}  // namespace regiscan
