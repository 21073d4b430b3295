#pragma once
// The switches of the command-line text: what each one is, what it does to the show, and its help.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace regiscan {

// The switches read from the command-line text.
struct Switches {
  float silent = 0.0f;
  float altBeep = 0.0f;
  float pauseFactor = 0.0f;
};

// One switch: its text ("/s"), the value it gives one of the Switches, and what it means; for a
// pause, the factor follows the help and the label, from `value`.
struct SwitchRule {
  std::string_view text;
  float Switches::*field;
  float value;
  std::string_view help;   // a line of help: "silent: no register beep"
  std::string_view label;  // a capitalised label for a settings dialog: "Silent"
};

// Every switch, in the order they are looked for: a later one that is present wins.
std::span<const SwitchRule> switchRules();

// The switch rule whose text is `text` ("/s", "/3"), or nullptr.
const SwitchRule* switchRule(std::string_view text);

// The help of a switch, whole: "a longer pause (factor 1.5)" for "/2".
std::string switchHelp(const SwitchRule& rule);

// The label of a switch, whole: "Longer pause (factor 1.5)" for "/2".
std::string switchLabel(const SwitchRule& rule);

// Reads "/s", "/f" and "/1".."/5" from the command-line text, as substrings in any case.
Switches readSwitches(std::string_view commandLine);

}  // namespace regiscan
