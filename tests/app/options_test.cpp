/*
 * Gives lists of words to parseCommandLine and checks the Options that come back, or the text of
 * the UsageError thrown instead. Words that are options fill fields, some of them in settings kept
 * per display face and read through faces.of; the remaining words become switchText, which one
 * test passes on to readSwitches to see its effect. Larger tests loop over tables of cases and
 * print the words of a failing row. The last test holds the help text against the tables of
 * switches and options.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/faces.h"
#include "platform/terminal/terminal_options.h"
#include "platform/window/window_options.h"
#include "show/switches.h"

namespace regiscan {
namespace {

// Switch words may stand before, between and after options. Three of the six words here are
// options and vanish, and the other three keep their order and letter case.
TEST(Options, AreTakenOutAndTheRestIsTheSwitchText) {
  Options o = parseCommandLine({"/s", "--display=none", "--trace=/tmp/s.jsonl", "hello", "/F", "--passes=3"});
  EXPECT_EQ(o.switchText, "/s hello /F");
  EXPECT_EQ(o.display, findFace("none"));
  EXPECT_EQ(o.outputs.at("trace"), "/tmp/s.jsonl");
  EXPECT_EQ(*o.passes, 3);
  // The slashes inside an option's value must not leak into the switch text, where a slash begins
  // a switch.
  EXPECT_FALSE(parseCommandLine({"--frames=/tmp/x"}).switchText.find("/") != std::string::npos);
}

// Found by fuzzing: an empty first word lost its separator. Every word that is not an option keeps
// its place, so the text is the words joined with single spaces, empty words included.
TEST(Options, EmptyWordsAreJoinedLikeAnyOther) {
  struct Case {
    std::vector<std::string> words;
    std::string switchText;
  };
  // With {"", "--display=none", "/f"} the option goes together with its separator: the empty word
  // and "/f" are joined by one space, giving " /f" and not two spaces. Two empty words give just
  // the space between them.
  for (const Case& c : {Case{{"", "/s"}, " /s"}, Case{{"/s", "", "x"}, "/s  x"}, Case{{"", ""}, " "},
                        Case{{"", "--display=none", "/f"}, " /f"}, Case{{"/5", ""}, "/5 "}}) {
    // PrintToString puts quotes around the words, so empty ones can be seen in a failure.
    EXPECT_EQ(parseCommandLine(c.words).switchText, c.switchText) << testing::PrintToString(c.words);
  }
}

TEST(Options, ValuesAreRead) {
  Options o = parseCommandLine({"--speed=2.5", "--scale=3", "--aspect=4:3", "--graphics=sixel",
                                "--fullscreen", "--window-id=0x2a", "--snapshot=a.png", "--audio-out=a.wav"});
  EXPECT_EQ(*o.speed, 2.5);
  const auto& window = o.faces.of<window::WindowSettings>();
  EXPECT_EQ(window.scale, (PictureScale{PictureScale::Rule::fixed, 3}));
  EXPECT_TRUE(window.fourThree);
  EXPECT_EQ(o.faces.of<terminal::TerminalSettings>().graphics, Graphics::sixel);
  EXPECT_TRUE(window.fullscreen);
  EXPECT_EQ(o.outputs.at("snapshot"), "a.png");
  EXPECT_EQ(o.outputs.at("audio-out"), "a.wav");
  // The window id is read as hexadecimal after 0x: 2 * 16 + 10 = 42.
  EXPECT_EQ(*o.windowId, 42u);
  Options m = parseCommandLine({"--speed=max"});
  // For max the optional speed stays empty, so it must be tested before it is dereferenced;
  // speedGiven records that the option was there.
  EXPECT_TRUE(m.speedGiven);
  EXPECT_FALSE(m.speed.has_value());
  // The same option twice with the same value is harmless.
  EXPECT_EQ(*parseCommandLine({"--passes=2", "--passes=2"}).passes, 2);
}

// One refused command line. The text is searched for inside the message, so a row can pin the full
// wording or just the option's name.
struct BadCase {
  std::vector<std::string> words;
  const char* mentions;  // the message names the option and the problem
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

// A parse that returns normally reaches ADD_FAILURE. An exception of another type is not caught
// here, and GoogleTest reports it as a failure.
TEST_P(BadCommandLine, IsAUsageErrorNamingTheOption) {
  const BadCase& c = GetParam();
  try {
    parseCommandLine(c.words);
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
  }
}

// Several rows hold forms that a lenient number reader would take, such as a leading space or 0x10
// for --passes. An option followed by another option does not take it as its value: "--passes"
// before "--display=none" still lacks one. Errors for the one-dash spellings name the option with
// two dashes. The rows have no names, so tests are numbered by position and a row put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    ::testing::Values(
        BadCase{{"--bogus"}, "--bogus"}, BadCase{{"--passes=abc"}, "--passes: 'abc' is not a whole"},
        BadCase{{"--passes=-1"}, "--passes: '-1'"}, BadCase{{"--passes=0"}, "too small"},
        BadCase{{"--passes= 1"}, "--passes: ' 1' is not a whole"}, BadCase{{"--passes=0x10"}, "not a whole"},
        BadCase{{"--speed= 1"}, "--speed: ' 1' is not a number"}, BadCase{{"--speed=0x10"}, "not a number"},
        BadCase{{"--passes=99999999999999999999999"}, "too large"},
        BadCase{{"--passes"}, "--passes: needs a value"}, BadCase{{"--passes="}, "--passes"},
        BadCase{{"--speed=0"}, "--speed: '0' is outside 0.001 to 1000 (or max)"},
        BadCase{{"--speed=nan"}, "--speed: 'nan' is not a number"}, BadCase{{"--speed=-2"}, "--speed"},
        BadCase{{"--speed=1e999"}, "--speed"}, BadCase{{"--scale=0"}, "--scale"},
        BadCase{{"--scale=2x"}, "--scale: '2x' is not one of fit, whole or a whole number"},
        BadCase{{"--scale=Whole"}, "--scale: 'Whole' is not one of fit, whole"},
        BadCase{{"--scale=17"}, "--scale: '17' is too large (at most 16)"},
        BadCase{{"--scale"}, "--scale: needs a value (--scale=fit|whole|N)"},
        BadCase{{"--display=tv"}, "--display: 'tv' is not one of auto, window, terminal, none"},
        BadCase{{"--aspect=16:9"}, "--aspect"}, BadCase{{"--graphics=ascii"}, "--graphics"},
        BadCase{{"--fullscreen=yes"}, "--fullscreen: takes no value"},
        BadCase{{"--trace="}, "--trace: needs a value (--trace=FILE)"},
        BadCase{{"--passes=2", "--passes=3"}, "given twice with different values"},
        BadCase{{"--passes", "--display=none"}, "--passes: needs a value (--passes=N)"},
        BadCase{{"--display"}, "needs a value (--display=auto|window|terminal|none)"},
        BadCase{{"-window-id"}, "--window-id: needs a value"}, BadCase{{"-root=1"}, "--root: takes no value"},
        BadCase{{"--silent=1"}, "--silent: takes no value"},
        BadCase{{"--pause=6"}, "--pause: '6' is not one of 1, 2, 3, 4, 5"},
        BadCase{{"--pause"}, "--pause: needs a value"}, BadCase{{"--window-id=zz"}, "--window-id"},
        BadCase{{"--window-id= 0x10"}, "--window-id: ' 0x10' is not a window id"},
        BadCase{{"--display=window", "--trace=-"}, "--trace=-"}));

// XScreenSaver passes values as the next word and spells its two options with one dash; the
// switches have option spellings for its settings file, each putting its switch in the text.
TEST(Options, XScreenSaverSpellings) {
  struct Case {
    std::vector<std::string> words;
    bool root;
    unsigned long windowId;  // 0 for none
    std::string switchText;
  };
  // Repeated switch spellings are not merged or refused, unlike --passes given twice with
  // different values: two --silent and two --pause give "/s /s /1 /2". The one-dash spellings must
  // match as whole words, so "-rooted" stays text.
  for (const Case& c : {
           Case{{"--root", "/s", "--window-id", "0x400EE5"}, true, 0x400EE5, "/s"},
           Case{{"--window-id=0x400EE5"}, false, 0x400EE5, ""},
           Case{{"-window-id", "4194311"}, false, 4194311, ""},
           Case{{"-window-id=0x2a", "-root"}, true, 42, ""},
           Case{{"-root", "--silent"}, true, 0, "/s"},
           Case{{"x", "--silent", "y", "--second-sound", "--pause=3"}, false, 0, "x /s y /f /3"},
           Case{{"--pause", "5", "/f"}, false, 0, "/5 /f"},
           Case{{"--silent", "--silent", "--pause=1", "--pause=2"}, false, 0, "/s /s /1 /2"},
           // Other single-dash words are switch text, as is a bare word "help".
           Case{{"-passes=3", "-display", "help", "-"}, false, 0, "-passes=3 -display help -"},
           Case{{"-rooted", "-window-idx"}, false, 0, "-rooted -window-idx"},
       }) {
    Options o = parseCommandLine(c.words);
    EXPECT_EQ(o.root, c.root) << testing::PrintToString(c.words);
    // An absent id reads as 0 through value_or, which is why the rows use 0 for none.
    EXPECT_EQ(o.windowId.value_or(0), c.windowId) << testing::PrintToString(c.words);
    EXPECT_EQ(o.switchText, c.switchText) << testing::PrintToString(c.words);
  }
  // The option spellings switch the show as the slash switches do.
  Switches s =
      readSwitches(parseCommandLine({"--root", "--silent", "--second-sound", "--pause=2"}).switchText);
  // Exact comparison is fine here, as 1.0 and 1.5 have exact binary forms.
  EXPECT_EQ(s.silent, 1.0f);
  EXPECT_EQ(s.altBeep, 1.0f);
  EXPECT_EQ(s.pauseFactor, 1.5f);
}

// An option takes just one following word: after "--scale" has taken "3", "/s" is again switch
// text.
TEST(Options, EveryValueCanBeTheNextWord) {
  Options o = parseCommandLine({"--display", "none", "--trace", "/tmp/t.jsonl", "--speed", "max", "--passes",
                                "4", "--scale", "3", "/s"});
  EXPECT_EQ(o.display, findFace("none"));
  EXPECT_EQ(o.outputs.at("trace"), "/tmp/t.jsonl");
  EXPECT_TRUE(o.speedGiven);
  EXPECT_FALSE(o.speed.has_value());
  EXPECT_EQ(*o.passes, 4);
  EXPECT_EQ(o.faces.of<window::WindowSettings>().scale, (PictureScale{PictureScale::Rule::fixed, 3}));
  EXPECT_EQ(o.switchText, "/s");
}

// --scale takes a word or a number: fit by default, whole, or N pixels per pixel.
TEST(Options, ScaleIsAWordOrANumber) {
  using Rule = PictureScale::Rule;
  struct Case {
    std::vector<std::string> words;
    Rule rule;
    int fixed;
  };
  // The comparison is with a full PictureScale, so the fit and whole rows must state the number
  // too, which is 2. The empty word list shows the default, and 1 and 16 are the ends of the
  // accepted range; 17 is among the refused cases above.
  for (const Case& c : {Case{{}, Rule::fit, 2}, Case{{"--scale=fit"}, Rule::fit, 2},
                        Case{{"--scale=whole"}, Rule::whole, 2}, Case{{"--scale", "whole"}, Rule::whole, 2},
                        Case{{"--scale=1"}, Rule::fixed, 1}, Case{{"--scale=16"}, Rule::fixed, 16}}) {
    PictureScale scale = parseCommandLine(c.words).faces.of<window::WindowSettings>().scale;
    EXPECT_EQ(scale, (PictureScale{c.rule, c.fixed})) << testing::PrintToString(c.words);
  }
}

TEST(Options, HelpHasItsShortSpellings) {
  for (const char* word : {"--help", "-h", "-help", "-?"}) {
    Options o = parseCommandLine({"/s", word});
    EXPECT_TRUE(o.help) << word;
    EXPECT_EQ(o.switchText, "/s") << word;
  }
  // Without a dash the word is ordinary switch text.
  EXPECT_FALSE(parseCommandLine({"help"}).help);
}

// A speed is written as every number of the options is: in plain decimal, without a sign, a space
// or a base, here with a fraction or an exponent.
TEST(Options, SpeedIsAFactorFromAThousandthToAThousandOrMax) {
  // Zero can mark a refused value because zero is itself outside the accepted range.
  struct Case {
    const char* value;
    double speed;  // 0 for a usage error
  };
  // Both limits are accepted, while 0.000999 and 1000.001 lie just outside. A sign is allowed in
  // the exponent, as in 1E+2, but not in front; digits may be missing on one side of the point,
  // but not on both, nor after the e.
  for (const Case& c :
       {Case{"0.001", 0.001}, Case{"1e-3", 0.001}, Case{"1000", 1000}, Case{"1e3", 1000}, Case{"0.5", 0.5},
        Case{"0.000999", 0},  Case{"1000.001", 0}, Case{"1e20", 0},    Case{"1e19", 0},   Case{"1e-9", 0},
        Case{"1e-12", 0},     Case{"1e-15", 0},    Case{"1e-300", 0},  Case{"inf", 0},    Case{"-1", 0},
        Case{"0x10", 0},      Case{"", 0},         Case{" 1", 0},      Case{"1 ", 0},     Case{"+1", 0},
        Case{".5", 0.5},      Case{"2.", 2},       Case{"1E+2", 100},  Case{"1e", 0},     Case{".", 0},
        Case{"1.2.3", 0},     Case{"nan", 0}}) {
    std::string word = std::string("--speed=") + c.value;
    if (c.speed == 0) {
      EXPECT_THROW(parseCommandLine({word}), UsageError) << word;
    } else {
      // Equality is exact: 1e-3 must give the very double that the literal 0.001 gives, with no
      // rounding error from scaling by powers of ten.
      EXPECT_EQ(*parseCommandLine({word}).speed, c.speed) << word;
    }
  }
}

// A value in a message is shown with its control bytes escaped, and cut when it is long.
TEST(Options, MessagesShowValuesSafely) {
  // Returns the error's text, or "accepted" when nothing was thrown, so a missing error shows up
  // as a plain string mismatch.
  auto message = [](const std::vector<std::string>& words) {
    try {
      parseCommandLine(words);
    } catch (const UsageError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  // Sent raw to a terminal, these bytes would set its title and clear the screen. Each escape byte
  // becomes the four characters \x1b and the bell becomes \x07, while the printable characters
  // between them stay.
  std::string escape = message({"--display=\x1b]0;x\a\x1b[2J"});
  EXPECT_EQ(escape, "--display: '\\x1b]0;x\\x07\\x1b[2J' is not one of auto, window, terminal, none");
  // Of 131072 nines the message shows 80 and then three dots. A number far beyond the integer
  // types is still called too large, not malformed.
  std::string huge = message({"--scale=" + std::string(128 * 1024, '9')});
  EXPECT_EQ(huge, "--scale: '" + std::string(80, '9') + "...' is too large (at most 16)");
  // The name of an unknown option is escaped like a value, bytes above ASCII included.
  std::string unknown = message({"--\xff\x1b"});
  EXPECT_EQ(unknown, "unknown option '--\\xff\\x1b'");
}

TEST(Options, HelpListsEverySwitchAndOptionInEightyColumns) {
  std::string help = helpText();
  // The names come from the program's own tables, so a switch or option added there fails this
  // test until the help shows it. The spaces around a switch keep it from matching inside a longer
  // word.
  for (const auto& s : switchRules()) {
    EXPECT_NE(help.find("  " + std::string(s.text) + " "), std::string::npos) << s.text;
  }
  for (const auto& o : optionTable())
    EXPECT_NE(help.find("  --" + std::string(o.name)), std::string::npos) << o.name;
  std::size_t start = 0;
  while (start < help.size()) {
    std::size_t end = help.find('\n', start);
    // The length is counted in bytes without the newline, so a line of exactly 80 passes.
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace regiscan
