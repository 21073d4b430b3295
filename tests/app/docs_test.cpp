/*
 * Checks the program's generated documents, namely two manual pages, the help text and the screen
 * saver settings, against the tables that describe its switches and options. Each test asks for a
 * document as one string, then either searches it for text built from a table or writes it to a
 * temporary file and runs an outside tool on that. The tests share no state beyond the temporary
 * folder, so they can run in any order.
 */
#include "app/docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/jan/jan_command.h"
#include "app/options.h"
#include "platform/window/window_options.h"
#include "run_program.h"
#include "show/switches.h"
#include "tests/support/shell_output.h"
#include "tests/support/tools.h"

namespace regiscan {
namespace {

// The unnamed stream is closed at the end of its statement, so the text is on disk before the path
// reaches a tool. An existing file of the same name is overwritten.
std::string writeTemp(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string shell(const std::string& command) { return testing::shellOutput(command); }

TEST(Docs, ManualPagesRenderWithoutWarnings) {
  REGISCAN_NEED_TOOL("groff");
  for (const auto& [name, text] :
       {std::pair{"regiscan.6", manualPage()}, std::pair{"regiscan-jan.1", janManualPage()}}) {
    std::string page = writeTemp(name, text);
    // With -z groff formats the page but prints none of it, so the expected output is empty; -ww
    // turns on every warning.
    EXPECT_EQ(shell("groff -ww -man -z " + page), "") << name;
  }
}

// The bar-code tool's page lists every option of its table, with its help.
TEST(Docs, BarCodeToolPageHasEveryOption) {
  std::string page = janManualPage();
  for (const JanOption& o : janOptions()) {
    std::string name;
    // The page writes each hyphen as \-, so a name like --a-b has to be sought as \-\-a\-b.
    for (char c : o.name) name += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(".B " + name), std::string::npos) << o.name;
    std::string help;
    for (char c : o.help) help += c == '-' ? std::string("\\-") : std::string(1, c);
    // The help must stand in the page in one piece: a line break put inside it would fail here.
    EXPECT_NE(page.find(help), std::string::npos) << o.name;
  }
  EXPECT_NE(manualPage().find(".BR regiscan\\-jan (1)"), std::string::npos);
}

TEST(Docs, SettingsFileIsWellFormedXml) {
  REGISCAN_NEED_TOOL("xmllint");
  std::string xml = writeTemp("regiscan.xml", xscreensaverSettings());
  EXPECT_EQ(shell("xmllint --noout " + xml), "");
}

// Help, page and settings come from one table: every switch and option reads alike in each.
TEST(Docs, HelpPageAndSettingsAgree) {
  // The help's lines are wrapped: its text is read with each line break and indent as one space.
  std::string help;
  // A blank is dropped when the text already ends in one, so "a\n   b" becomes "a b" and a phrase
  // wrapped between words is still found.
  for (char c : testing::runProgram("--help").out) {
    if (c == '\n') c = ' ';
    if (c != ' ' || help.empty() || help.back() != ' ') help += c;
  }
  std::string page = manualPage();
  for (const auto& s : switchRules()) {
    EXPECT_NE(help.find(switchHelp(s)), std::string::npos) << s.text;
    // The help has to follow the switch's own line directly, and it is sought as it stands,
    // without escaped hyphens.
    EXPECT_NE(page.find(".B " + std::string(s.text) + "\n" + switchHelp(s)), std::string::npos) << s.text;
  }
  for (const auto& o : optionTable()) {
    std::string name(o.name);
    std::string escaped;
    for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    // Names in this table carry no leading hyphens, so they are added here; those of janOptions()
    // are sought as they are.
    EXPECT_NE(page.find(".B \\-\\-" + escaped), std::string::npos) << name;
    EXPECT_NE(help.find("--" + name), std::string::npos) << name;
    if (!o.defaultValue.empty()) {
      EXPECT_NE(help.find("(default " + std::string(o.defaultValue) + ")"), std::string::npos) << name;
      EXPECT_NE(page.find("(default " + std::string(o.defaultValue) + ")"), std::string::npos) << name;
    }
  }
  for (const auto& s : exitStatusTable()) {
    // The blank or line end after the code keeps a 1 from matching the start of 128.
    EXPECT_NE(help.find(exitCodeText(s) + " "), std::string::npos) << exitCodeText(s);
    EXPECT_NE(page.find(".B " + exitCodeText(s) + "\n"), std::string::npos) << exitCodeText(s);
  }
}

// Every argument the settings file hands regiscan begins with a hyphen, as XScreenSaver requires,
// and parses to the switch its label names; each control has a capitalised label.
TEST(Docs, SettingsFileArgumentsAreOptionsThatSwitchTheShow) {
  std::string settings = xscreensaverSettings();
  struct Expect {
    const char* arg;
    const char* label;
    Switches switches;
  };
  for (const Expect& e :
       {Expect{"--silent", "Silent", {1, 0, 0}}, Expect{"--second-sound", "Second register sound", {0, 1, 0}},
        Expect{"--pause=1", "Pause between items (factor 1.2)", {0, 0, 1.2f}},
        Expect{"--pause=2", "Longer pause (factor 1.5)", {0, 0, 1.5f}},
        Expect{"--pause=3", "Longer pause (factor 2)", {0, 0, 2}},
        Expect{"--pause=4", "Longer pause (factor 3)", {0, 0, 3}},
        Expect{"--pause=5", "Longest pause (factor 4)", {0, 0, 4}}}) {
    std::size_t label = settings.find("_label=\"" + std::string(e.label) + "\"");
    // The search starts at the label, so an equal argument of an earlier control is not taken.
    std::size_t arg = settings.find("arg-set=\"" + std::string(e.arg) + "\"", label);
    EXPECT_NE(label, std::string::npos) << e.arg;
    // Label and argument belong to one control when the next "/>" after both is the same. A
    // missing argument gives npos on one side only and fails; a missing label gives npos on both,
    // which is why it is checked separately.
    EXPECT_EQ(settings.find("/>", label), settings.find("/>", arg)) << e.arg << ": not one control";
    // The argument takes the real route: the command line becomes switch text, which readSwitches
    // then reads. Comparing all three fields also shows that an argument sets nothing else.
    Switches s = readSwitches(parseCommandLine({"--root", e.arg}).switchText);
    EXPECT_EQ(s.silent, e.switches.silent) << e.arg;
    EXPECT_EQ(s.altBeep, e.switches.altBeep) << e.arg;
    EXPECT_EQ(s.pauseFactor, e.switches.pauseFactor) << e.arg;
  }
  // The scale's menu: filling the screen by default, whole pixels as a choice.
  std::size_t fill = settings.find("_label=\"Fill the screen");
  std::size_t whole = settings.find("_label=\"Whole pixels only");
  ASSERT_NE(fill, std::string::npos);
  ASSERT_NE(whole, std::string::npos);
  // The slice runs from the label to the end of its element; with no arg-set in it, this choice
  // passes no argument.
  EXPECT_EQ(settings.substr(fill, settings.find("/>", fill) - fill).find("arg-set"), std::string::npos);
  EXPECT_EQ(settings.find("arg-set=\"--scale=whole\"", whole), settings.find("arg-set", whole));
  EXPECT_EQ(parseCommandLine({"--root", "--scale=whole"}).faces.of<window::WindowSettings>().scale.rule,
            PictureScale::Rule::whole);
  // Every arg, arg-set and arg-unset value begins with a hyphen; every label with a capital.
  for (const char* attribute : {" arg=\"", " arg-set=\"", " arg-unset=\"", " _label=\""}) {
    for (std::size_t at = settings.find(attribute); at != std::string::npos;
         at = settings.find(attribute, at + 1)) {
      // The attribute text ends with the opening quote, so its length leads to the value's first
      // character.
      char first = settings[at + std::strlen(attribute)];
      if (attribute[1] == '_') {
        EXPECT_TRUE(first >= 'A' && first <= 'Z') << settings.substr(at, 40);
      } else {
        EXPECT_EQ(first, '-') << settings.substr(at, 40);
      }
    }
  }
  EXPECT_EQ(settings.find("bill"), std::string::npos) << "no key is read inside a saver";
}

// The manual page rendered at 80 columns and the settings file fit 80 columns.
TEST(Docs, FitEightyColumns) {
  // Counts bytes, not characters, and includes a last line without a line break: "ab\nabcd" gives
  // 4.
  auto longest = [](const std::string& text) {
    std::size_t longest = 0, start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      longest = std::max(longest, end - start);
      start = end + 1;
    }
    return longest;
  };
  EXPECT_LE(longest(xscreensaverSettings()), 80u);
  REGISCAN_NEED_TOOL("groff");
  for (const auto& [name, text] :
       {std::pair{"regiscan-80.6", manualPage()}, std::pair{"regiscan-jan-80.1", janManualPage()}}) {
    std::string page = writeTemp(name, text);
    // LL sets the line length to 80; the -P options tell the terminal driver to leave out colour
    // codes, overstruck bold and underlining, which would add bytes that take up no column.
    std::string rendered = shell("groff -man -Tascii -rLL=80n -P-c -P-b -P-u " + page);
    // Without this floor, an empty rendering would pass the width check.
    EXPECT_GT(rendered.size(), 1000u) << name;
    EXPECT_LE(longest(rendered), 80u) << name;
  }
}

}  // namespace
}  // namespace regiscan
