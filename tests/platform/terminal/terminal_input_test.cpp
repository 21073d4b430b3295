/*
 * Feeds raw terminal bytes to TerminalInput and checks its two outlets: takeKey for keys,
 * takeReply for the terminal's answers to queries. Key cases compare the whole list of keys with
 * the expected byte strings. Reply cases drain the answers into a vector and hand it to the
 * functions that derive synchronized updates, the kind of graphics and the pixels of a cell. The
 * last test stands apart and passes environment values straight to behindMultiplexer.
 */
#include "platform/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace regiscan::terminal {
namespace {

// The expected form of a function key: a zero byte, then its code. The zero byte is made by count
// because a string built from a "\0" literal would be empty.
std::string fn(char code) { return std::string(1, '\0') + code; }

// One run of input bytes and the keys it must give, in order; a run may hold several keys.
struct KeyCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> keys;
};

// Names the case in test listings rather than dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

// Takes keys until none is left, so that a comparison with the result also catches surplus keys.
// The input holds no finished key afterwards.
std::vector<std::string> keysOf(TerminalInput& input) {
  std::vector<std::string> keys;
  while (auto k = input.takeKey()) keys.push_back(*k);
  return keys;
}

class KeySequences : public ::testing::TestWithParam<KeyCase> {};

// Each case fed at once, and again byte by byte: a sequence split between reads is still one key.
TEST_P(KeySequences, GiveOneKeyResultEach) {
  const KeyCase& c = GetParam();
  TerminalInput whole;
  whole.feed(c.bytes);
  // An ESC with nothing after it becomes the Escape key only here; without this call the lone
  // escape case would give no key.
  whole.endOfBurst();
  EXPECT_EQ(keysOf(whole), c.keys) << c.what;

  TerminalInput split;
  // The burst is ended once, after the last byte. Ending it between bytes would turn the ESC that
  // opens a sequence into a key of its own.
  for (char b : c.bytes) split.feed(std::string(1, b));
  split.endOfBurst();
  EXPECT_EQ(keysOf(split), c.keys) << c.what << " (byte by byte)";
}

// The sequences are xterm's (ctlseqs: PC-style function keys) and the Linux console's; the
// Shift-JIS codes are those of code page 932 (JIS X 0208 row 4 for hiragana, 0xB1 for ｱ).
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequences,
    ::testing::Values(
        KeyCase{"letter", "x", {"x"}}, KeyCase{"ctrl-c", "\x03", {"\x03"}}, KeyCase{"enter", "\r", {"\r"}},
        KeyCase{"two letters", "ab", {"a", "b"}}, KeyCase{"lone escape", "\x1b", {"\x1b"}},
        KeyCase{"cursor up", "\x1b[A", {fn(keycode::kUp)}},
        KeyCase{"cursor left, application mode", "\x1bOD", {fn(keycode::kLeft)}},
        KeyCase{"shift-ctrl right", "\x1b[1;6C", {fn(keycode::kRight)}},
        KeyCase{"F1", "\x1bOP", {fn(keycode::kF1)}},
        KeyCase{"F4", "\x1bOS", {fn(static_cast<char>(keycode::kF1 + 3))}},
        KeyCase{"F5", "\x1b[15~", {fn(static_cast<char>(keycode::kF1 + 4))}},
        KeyCase{"F10", "\x1b[21~", {fn(static_cast<char>(keycode::kF1 + 9))}},
        KeyCase{"F12", "\x1b[24~", {functionKeyF(12)}}, KeyCase{"delete", "\x1b[3~", {fn(keycode::kDelete)}},
        KeyCase{"page down with ctrl", "\x1b[6;5~", {fn(keycode::kPageDown)}},
        KeyCase{"home", "\x1b[H", {fn(keycode::kHome)}},
        KeyCase{"linux console F2", "\x1b[[B", {fn(static_cast<char>(keycode::kF1 + 1))}},
        KeyCase{"unknown sequence", "\x1b[200~", {fn(keycode::kOther)}},
        KeyCase{"escape then letter", "\x1bq", {"\x1b", "q"}},
        KeyCase{"hiragana a", "\xE3\x81\x82", {"\x82\xA0"}},
        KeyCase{"kanji kan", "\xE6\xBC\xA2", {"\x8A\xBF"}},
        KeyCase{"half-width ka", "\xEF\xBD\xB1", {"\xB1"}}, KeyCase{"yen sign", "\xC2\xA5", {"\x5C"}},
        KeyCase{"no such character", "\xF0\x9F\x98\x80", {"?"}},
        KeyCase{"keys around a sequence", "a\x1b[Bb", {"a", fn(keycode::kDown), "b"}}),
    [](const auto& info) {
      // gtest takes only letters, digits and underscores in these names, so ctrl-c becomes ctrl_c.
      // Labels must still differ after this change, as duplicate names are refused.
      std::string n = info.param.what;
      // The cast matters because std::isalnum is undefined for negative values, which a plain char
      // can hold.
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(TerminalInput, AnEscapeIsHeldUntilTheBurstEnds) {
  TerminalInput input;
  input.feed("\x1b");
  // An ESC alone may be the Escape key or the start of a sequence, so it is neither given out nor
  // dropped yet.
  EXPECT_TRUE(input.midSequence());
  EXPECT_FALSE(input.takeKey());
  input.feed("[A");
  // The final byte A completes the sequence, so the key is there without endOfBurst.
  EXPECT_EQ(input.takeKey(), fn(keycode::kUp));
  EXPECT_FALSE(input.midSequence());
}

TEST(TerminalInput, WithoutUtf8ShiftJisPairsStayTogether) {
  TerminalInput input(Charset::ascii);
  // 82 A0 is one two-byte Shift-JIS character, the same code that the hiragana case above gets
  // from UTF-8. Here it must pass through unchanged and not be split into two keys.
  input.feed("\x82\xA0z");
  EXPECT_EQ(keysOf(input), (std::vector<std::string>{"\x82\xA0", "z"}));
}

TEST(TerminalInput, RepliesAreNotKeys) {
  TerminalInput input;
  // A kitty graphics reply, the letter x, then a primary attributes report. The x sits between
  // them to show that a key survives with replies on both sides.
  input.feed("\x1b_Gi=31;OK\x1b\\x\x1b[?62;4;22c");
  EXPECT_EQ(keysOf(input), (std::vector<std::string>{"x"}));
  auto kitty = input.takeReply();
  ASSERT_TRUE(kitty);
  EXPECT_EQ(kitty->kind, TerminalReply::Kind::kittyGraphics);
  EXPECT_EQ(kitty->body, "Gi=31;OK");
  auto attributes = input.takeReply();
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->kind, TerminalReply::Kind::primaryAttributes);
  EXPECT_EQ(attributes->body, "62;4;22");
}

// DECRQM's answer for synchronized updates is a reply, never a key, and says whether the terminal
// knows the mode: set (1), reset (2) or permanently set (3), not unknown (0) or permanently reset.
TEST(TerminalInput, ModeReportsSayWhetherSynchronizedUpdatesAreKnown) {
  struct Case {
    const char* bytes;
    bool known;
  };
  // The last case reports a mode that is reset, which would count as known, but its number is 1049
  // and not 2026.
  for (Case c :
       {Case{"\x1b[?2026;2$y", true}, Case{"\x1b[?2026;1$y", true}, Case{"\x1b[?2026;3$y", true},
        Case{"\x1b[?2026;0$y", false}, Case{"\x1b[?2026;4$y", false}, Case{"\x1b[?1049;2$y", false}}) {
    TerminalInput input;
    // The x shows that the report ends exactly at its y and that the next byte is read as a key
    // again.
    input.feed(std::string(c.bytes) + "x");
    // Adding 1 skips the leading ESC, so that a failure message does not act as a control sequence
    // where the log is shown.
    EXPECT_EQ(keysOf(input), (std::vector<std::string>{"x"})) << c.bytes + 1;
    std::vector<TerminalReply> replies;
    while (auto r = input.takeReply()) replies.push_back(*r);
    // This has to stop the test on failure, since replies[0] is read next.
    ASSERT_EQ(replies.size(), 1U) << c.bytes + 1;
    EXPECT_EQ(replies[0].kind, TerminalReply::Kind::modeReport) << c.bytes + 1;
    EXPECT_EQ(synchronizedFromReplies(replies), c.known) << c.bytes + 1;
  }
}

// All that a terminal answers to the query, in one string, and the graphics that must be chosen
// from it.
struct GraphicsCase {
  const char* what;
  std::string replies;
  Graphics graphics;
};

// Names the case in test listings rather than dumping its bytes.
void PrintTo(const GraphicsCase& c, std::ostream* os) { *os << c.what; }

class GraphicsReplies : public ::testing::TestWithParam<GraphicsCase> {};

TEST_P(GraphicsReplies, ChooseTheGraphicsTheTerminalOffers) {
  TerminalInput input;
  input.feed(GetParam().replies);
  std::vector<TerminalReply> replies;
  while (auto r = input.takeReply()) replies.push_back(*r);
  EXPECT_TRUE(queryAnswered(replies)) << GetParam().what;
  EXPECT_EQ(graphicsFromReplies(replies), GetParam().graphics) << GetParam().what;
}

// In the attributes report, parameter 4 announces sixel. It has to match as a whole parameter: 64
// and 42 contain the digit but give cells. A kitty reply counts only if it says OK, so a refusal
// falls back to cells.
INSTANTIATE_TEST_SUITE_P(
    Replies, GraphicsReplies,
    ::testing::Values(GraphicsCase{"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", Graphics::kitty},
                      GraphicsCase{"kitty refusing", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c",
                                   Graphics::cells},
                      GraphicsCase{"sixel", "\x1b[?62;4;6;22c", Graphics::sixel},
                      GraphicsCase{"sixel last", "\x1b[?63;1;4c", Graphics::sixel},
                      GraphicsCase{"42 is not 4", "\x1b[?64;1;2;6;9;15;18;21;22;28;42c", Graphics::cells},
                      GraphicsCase{"plain vt100", "\x1b[?1;2c", Graphics::cells}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// xterm answers CSI 14 t with "CSI 4 ; height ; width t" and CSI 16 t with "CSI 6 ; height ; width t";
// the text area wins, as it holds the border's remainder too. Neither is a key.
TEST(PixelReplies, GiveACellsPixels) {
  // The expected size of one cell, width first although the reports put height first; 0 x 0 means
  // that no usable size was told.
  struct Case {
    const char* what;
    std::string replies;
    int width, height;
  };
  // A text area of zero size gives way to a sound cell report. Zero, negative, enormous or
  // incomplete numbers with nothing better beside them give 0 x 0.
  for (const Case& c :
       {Case{"text area", "\x1b[4;316;484t\x1b[?63;4c", 6, 13},
        Case{"cell", "\x1b[6;16;8t\x1b[?63;4c", 8, 16},
        Case{"both", "\x1b[4;400;640t\x1b[6;20;10t\x1b[?63;4c", 8, 16},
        Case{"nonsense area, sound cell", "\x1b[4;0;0t\x1b[6;20;10t\x1b[?63;4c", 10, 20},
        Case{"none", "\x1b[?63;4c", 0, 0}, Case{"zero", "\x1b[4;0;0t\x1b[6;0;0t\x1b[?63;4c", 0, 0},
        Case{"negative", "\x1b[4;-400;-640t\x1b[?63;4c", 0, 0},
        Case{"enormous", "\x1b[4;999999;999999t\x1b[6;9999999;1t\x1b[?63;4c", 0, 0},
        Case{"one number", "\x1b[6;16t\x1b[?63;4c", 0, 0}}) {
    TerminalInput input;
    input.feed(c.replies);
    std::vector<TerminalReply> replies;
    while (auto r = input.takeReply()) replies.push_back(*r);
    EXPECT_FALSE(input.takeKey()) << c.what;
    EXPECT_TRUE(queryAnswered(replies)) << c.what;
    // The text area is divided by these 80 columns and 24 rows, rounding down: 484 / 80 = 6 and
    // 316 / 24 = 13, with the remainders of 4 left to the border.
    PixelSize cell = cellFromReplies(replies, 80, 24);
    EXPECT_EQ(cell.width, c.width) << c.what;
    EXPECT_EQ(cell.height, c.height) << c.what;
  }
}

TEST(BehindMultiplexer, TmuxAndScreenAreSeenFromTheEnvironment) {
  // One sign is enough: either of the first two values being set, or a terminal name such as
  // screen-256color or tmux-256color.
  EXPECT_TRUE(behindMultiplexer("/tmp/tmux-0/default,1,0", nullptr, "xterm"));
  EXPECT_TRUE(behindMultiplexer(nullptr, "1234.pts-0.host", "xterm"));
  EXPECT_TRUE(behindMultiplexer(nullptr, nullptr, "screen-256color"));
  EXPECT_TRUE(behindMultiplexer(nullptr, nullptr, "tmux-256color"));
  EXPECT_FALSE(behindMultiplexer(nullptr, nullptr, "xterm-kitty"));
  // Empty values count as not set, and a missing terminal name is accepted.
  EXPECT_FALSE(behindMultiplexer("", "", nullptr));
}

}  // namespace
}  // namespace regiscan::terminal
