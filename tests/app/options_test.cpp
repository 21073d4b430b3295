#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace regiscan {
namespace {

TEST(Options, AreTakenOutAndTheRestIsTheSwitchText) {
  Options o = parseCommandLine({"/s", "--display=none", "--trace=/tmp/s.jsonl", "hello", "/F", "--passes=3"});
  EXPECT_EQ(o.switchText, "/s hello /F");
  EXPECT_EQ(o.display, Display::none);
  EXPECT_EQ(*o.trace, "/tmp/s.jsonl");
  EXPECT_EQ(*o.passes, 3);
  EXPECT_FALSE(parseCommandLine({"--frames=/tmp/x"}).switchText.find("/") != std::string::npos);
}

// Found by fuzzing: an empty first word lost its separator. Every word that is not an option keeps
// its place, so the text is the words joined with single spaces, empty words included.
TEST(Options, EmptyWordsAreJoinedLikeAnyOther) {
  struct Case {
    std::vector<std::string> words;
    std::string switchText;
  };
  for (const Case& c : {Case{{"", "/s"}, " /s"}, Case{{"/s", "", "x"}, "/s  x"}, Case{{"", ""}, " "},
                        Case{{"", "--display=none", "/f"}, " /f"}, Case{{"/5", ""}, "/5 "}}) {
    EXPECT_EQ(parseCommandLine(c.words).switchText, c.switchText) << testing::PrintToString(c.words);
  }
}

TEST(Options, ValuesAreRead) {
  Options o = parseCommandLine({"--speed=2.5", "--scale=3", "--aspect=4:3", "--graphics=sixel", "--fullscreen",
                                "--window-id=0x2a", "--snapshot=a.png", "--audio-out=a.wav"});
  EXPECT_EQ(*o.speed, 2.5);
  EXPECT_EQ(o.scale, 3);
  EXPECT_EQ(o.aspect, Aspect::fourThree);
  EXPECT_EQ(o.graphics, Graphics::sixel);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(*o.windowId, 42u);
  Options m = parseCommandLine({"--speed=max"});
  EXPECT_TRUE(m.speedGiven);
  EXPECT_FALSE(m.speed.has_value());
  // The same option twice with the same value is harmless.
  EXPECT_EQ(*parseCommandLine({"--passes=2", "--passes=2"}).passes, 2);
}

struct BadCase {
  std::vector<std::string> words;
  const char* mentions;  // the message names the option and the problem
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsAUsageErrorNamingTheOption) {
  const BadCase& c = GetParam();
  try {
    parseCommandLine(c.words);
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    ::testing::Values(BadCase{{"--bogus"}, "--bogus"}, BadCase{{"--passes=abc"}, "--passes: 'abc' is not a whole"},
                      BadCase{{"--passes=-1"}, "--passes: '-1'"}, BadCase{{"--passes=0"}, "too small"},
                      BadCase{{"--passes=99999999999999999999999"}, "too large"},
                      BadCase{{"--passes"}, "--passes: needs a value"}, BadCase{{"--passes="}, "--passes"},
                      BadCase{{"--speed=0"}, "--speed: '0' must be above 0"},
                      BadCase{{"--speed=nan"}, "--speed: 'nan' is not a number"},
                      BadCase{{"--speed=-2"}, "--speed"}, BadCase{{"--speed=1e999"}, "--speed"},
                      BadCase{{"--scale=0"}, "--scale"}, BadCase{{"--scale=2x"}, "--scale"},
                      BadCase{{"--display=tv"}, "--display: 'tv' is not one of auto, window, terminal, none"},
                      BadCase{{"--aspect=16:9"}, "--aspect"}, BadCase{{"--graphics=ascii"}, "--graphics"},
                      BadCase{{"--fullscreen=yes"}, "--fullscreen: takes no value"},
                      BadCase{{"--trace="}, "--trace: needs a file name"},
                      BadCase{{"--passes=2", "--passes=3"}, "given twice with different values"},
                      BadCase{{"--window-id=zz"}, "--window-id"},
                      BadCase{{"--display=window", "--trace=-"}, "--trace=-"}));

TEST(Options, HelpListsEverySwitchAndOptionOnALineOfItsOwn) {
  std::string help = helpText();
  for (const auto& s : switchTable()) EXPECT_NE(help.find("  " + std::string(s.name) + " "), std::string::npos);
  for (const auto& o : optionTable()) EXPECT_NE(help.find("  --" + std::string(o.name)), std::string::npos) << o.name;
}

}  // namespace
}  // namespace regiscan
