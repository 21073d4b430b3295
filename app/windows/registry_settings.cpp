#include "app/windows/registry_settings.h"

#include "show/switches.h"

namespace regiscan {

namespace {

// The text of the switch that gives `field` the value `value`.
std::string_view switchFor(float Switches::*field, float value) {
  for (const SwitchRule& rule : switchRules()) {
    if (rule.field == field && rule.value == value) return rule.text;
  }
  return {};
}

}  // namespace

windows::SaverSettings settingsFromValues(std::optional<std::uint32_t> silent,
                                          std::optional<std::uint32_t> secondSound,
                                          std::optional<std::uint32_t> pause,
                                          std::optional<std::uint32_t> fill) {
  windows::SaverSettings settings;
  if (silent && *silent <= 1) settings.silent = *silent == 1;
  if (secondSound && *secondSound <= 1) settings.secondSound = *secondSound == 1;
  if (pause && *pause <= windows::kMostPause) settings.pause = static_cast<int>(*pause);
  if (fill && *fill <= 1) settings.fill = *fill == 1;
  return settings;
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
      if (rule.field == &Switches::pauseFactor && ++index == settings.pause) add(rule.text);
    }
  }
  return text;
}

}  // namespace regiscan
