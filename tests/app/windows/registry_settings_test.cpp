#include "app/windows/registry_settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>

#include "show/switches.h"

namespace regiscan {
namespace {

// What the saver's three registry values make of the show: the switch text, and the switches the
// show reads from it (silent 1, the second sound 1, the pause factors 1.2, 1.5, 2, 3, 4).
TEST(RegistrySettings, EveryValueBecomesTheShowsSwitches) {
  constexpr std::optional<std::uint32_t> none;
  struct Case {
    std::optional<std::uint32_t> silent, secondSound, pause;
    std::string text;
    Switches switches;
  };
  const Case cases[] = {
      {none, none, none, "", {0.0f, 0.0f, 0.0f}},
      {0, 0, 0, "", {0.0f, 0.0f, 0.0f}},
      {1, none, none, "/s", {1.0f, 0.0f, 0.0f}},
      {none, 1, none, "/f", {0.0f, 1.0f, 0.0f}},
      {none, none, 1, "/1", {0.0f, 0.0f, 1.2f}},
      {none, none, 2, "/2", {0.0f, 0.0f, 1.5f}},
      {none, none, 3, "/3", {0.0f, 0.0f, 2.0f}},
      {none, none, 4, "/4", {0.0f, 0.0f, 3.0f}},
      {none, none, 5, "/5", {0.0f, 0.0f, 4.0f}},
      {1, 1, 3, "/s /f /3", {1.0f, 1.0f, 2.0f}},
      // Out of range: that value alone falls back to its default.
      {2, 1, none, "/f", {0.0f, 1.0f, 0.0f}},
      {1, 0xFFFFFFFF, 6, "/s", {1.0f, 0.0f, 0.0f}},
      {none, none, 0x80000003, "", {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    windows::SaverSettings settings = settingsFromValues(c.silent, c.secondSound, c.pause);
    std::string text = switchText(settings);
    EXPECT_EQ(text, c.text);
    Switches s = readSwitches(text);
    EXPECT_EQ(s.silent, c.switches.silent) << text;
    EXPECT_EQ(s.altBeep, c.switches.altBeep) << text;
    EXPECT_EQ(s.pauseFactor, c.switches.pauseFactor) << text;
  }
}

// Fill is 1 by default and where it is out of range: the picture as large as fits.
TEST(RegistrySettings, FillIsTheFitScaleUnlessItIsZero) {
  constexpr std::optional<std::uint32_t> none;
  struct Case {
    std::optional<std::uint32_t> fill;
    bool fills;
  };
  for (const Case& c :
       {Case{none, true}, Case{1, true}, Case{0, false}, Case{2, true}, Case{0xFFFFFFFF, true}}) {
    EXPECT_EQ(settingsFromValues(none, none, none, c.fill).fill, c.fills) << c.fill.value_or(99);
  }
}

// EveryMonitor is 0 by default and where it is out of range: the picture on the main monitor only.
TEST(RegistrySettings, EveryMonitorOnlyWhenItIsOne) {
  constexpr std::optional<std::uint32_t> none;
  struct Case {
    std::optional<std::uint32_t> every;
    bool onEach;
  };
  for (const Case& c :
       {Case{none, false}, Case{0, false}, Case{1, true}, Case{2, false}, Case{0xFFFFFFFF, false}}) {
    EXPECT_EQ(settingsFromValues(none, none, none, none, c.every).everyMonitor, c.onEach)
        << c.every.value_or(99);
  }
}

// The dialog names a pause for every pause switch, and each control's access key (the letter after
// "&") takes Alt to one control alone.
TEST(RegistrySettings, TheDialogsWordsCoverThePausesAndTheirKeysDiffer) {
  windows::SettingsLabels labels = settingsLabels("regiscan 1.0");
  std::size_t pauses = 0;
  for (const SwitchRule& rule : switchRules()) pauses += rule.field == &Switches::pauseFactor;
  EXPECT_EQ(labels.pauses.size(), pauses + 1);
  EXPECT_EQ(labels.pauses.size(), static_cast<std::size_t>(windows::kMostPause) + 1);
  std::set<char> keys;
  for (const std::string* text : {&labels.silent, &labels.secondSound, &labels.pause, &labels.fill,
                                  &labels.everyMonitor, &labels.ok, &labels.cancel}) {
    std::size_t amp = text->find('&');
    ASSERT_NE(amp, std::string::npos) << *text << " has no access key";
    ASSERT_LT(amp + 1, text->size()) << *text;
    char key = static_cast<char>(std::tolower(static_cast<unsigned char>((*text)[amp + 1])));
    EXPECT_TRUE(keys.insert(key).second) << *text << ": Alt+" << key << " is taken already";
  }
  EXPECT_EQ(labels.about, "regiscan 1.0");
}

}  // namespace
}  // namespace regiscan
