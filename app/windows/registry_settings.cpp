/*
 * Carries the saver's settings from registry numbers to SaverSettings, and from there to the
 * switch words the show scans. Each number is checked on its own on the way in, and the switch
 * words are looked up in the show's own table, so none is spelled here.
 */
#include "app/windows/registry_settings.h"

#include "show/switches.h"

namespace regiscan {

namespace {

// The text of the switch that gives `field` the value `value`.
std::string_view switchFor(float Switches::*field, float value) {
  // The values are compared exactly, so `value` must be the very float in the table; with no such
  // rule the result is empty.
  for (const SwitchRule& rule : switchRules()) {
    if (rule.field == field && rule.value == value) return rule.text;
  }
  return {};
}

}  // namespace

windows::SaverSettings settingsFromValues(std::optional<std::uint32_t> silent,
                                          std::optional<std::uint32_t> secondSound,
                                          std::optional<std::uint32_t> pause,
                                          std::optional<std::uint32_t> fill,
                                          std::optional<std::uint32_t> everyMonitor) {
  windows::SaverSettings settings;
  if (silent && *silent <= 1) settings.silent = *silent == 1;
  if (secondSound && *secondSound <= 1) settings.secondSound = *secondSound == 1;
  // Compared while still unsigned, so that 0xFFFFFFFF is refused before the cast could make it
  // negative.
  if (pause && *pause <= windows::kMostPause) settings.pause = static_cast<int>(*pause);
  if (fill && *fill <= 1) settings.fill = *fill == 1;
  if (everyMonitor && *everyMonitor <= 1) settings.everyMonitor = *everyMonitor == 1;
  return settings;
}

windows::SettingsLabels settingsLabels(std::string_view about) {
  windows::SettingsLabels labels;
  labels.title = "regiscan settings";
  // The & marks the letter that Alt reaches in the dialog, so each label here has a different one.
  labels.silent = "&Silent";
  labels.secondSound = "Second &register sound";
  labels.pause = "&Pause between items:";
  // None, then the pause switches /1 to /5 from the shortest to the longest.
  labels.pauses = {"None", "Short", "Medium", "Long", "Longer", "Longest"};
  labels.fill = "&Fill the screen";
  labels.everyMonitor = "Show on every &monitor";
  labels.ok = "&OK";
  labels.cancel = "&Cancel";
  labels.about = std::string(about);
  return labels;
}

std::string switchText(const windows::SaverSettings& settings) {
  std::string text;
  auto add = [&text](std::string_view word) {
    if (!text.empty()) text += ' ';
    text += word;
  };
  if (settings.silent) add(switchFor(&Switches::silent, 1.0f));
  if (settings.secondSound) add(switchFor(&Switches::altBeep, 1.0f));
  if (settings.pause > 0) {
    // The pause switches are "/1" to "/5" in their table's order.
    int index = 0;
    for (const SwitchRule& rule : switchRules()) {
      // Only rules for pauseFactor advance the count, since && stops before ++index for the
      // others: pause 3 adds the text of the third such rule.
      if (rule.field == &Switches::pauseFactor && ++index == settings.pause) add(rule.text);
    }
  }
  return text;
}

}  // namespace regiscan
