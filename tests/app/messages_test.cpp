/*
 * Pins the exact text that messages show for awkward values. printable() writes control bytes and
 * bytes that are not valid UTF-8 as \xNN and leaves valid characters alone; shownValue() escapes
 * too, but first limits how much of the value is shown.
 */
#include "app/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace regiscan {
namespace {

TEST(Messages, ControlBytesAndInvalidUtf8AreEscaped) {
  struct Case {
    std::string text, shown;
  };
  for (const Case& c : {
           Case{"plain/path.png", "plain/path.png"},
           Case{"\x1b]0;x\a\x1b[2J", "\\x1b]0;x\\x07\\x1b[2J"},
           Case{"tab\there\nline\r\x7f", "tab\\x09here\\x0aline\\x0d\\x7f"},
           Case{std::string("a\0b", 3), "a\\x00b"},
           Case{"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x9b\x92",
                "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x9b\x92"},
           Case{"\xc2\x9b"
                "2J",
                "\\xc2\\x9b2J"},                              // the one-character CSI of C1
           Case{"\xc2\xa0", "\xc2\xa0"},                      // no-break space is text
           Case{"\xff\xfe", "\\xff\\xfe"},                    // never UTF-8
           Case{"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
           Case{"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
           Case{"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
           Case{"\xe6\x97", "\\xe6\\x97"},                    // cut short
           Case{"\xe6\x97"
                "a",
                "\\xe6\\x97a"},
       }) {
    std::string shown = printable(c.text);
    EXPECT_EQ(shown, c.shown) << testing::PrintToString(c.text);
    // Holds because a backslash is not escaped itself, so text may pass through printable() twice.
    // The price is that a typed \x1b and an escaped escape byte look alike.
    EXPECT_EQ(printable(shown), shown) << "escaping again changes it";
  }
}

TEST(Messages, LongValuesAreCutBetweenCharacters) {
  struct Case {
    std::string value, shown;
  };
  const std::string a80(80, 'a');
  // The limit is 80 bytes, and "..." appears only when something was left out. After 79 letters a
  // three-byte character would end at byte 82 and is dropped; after 77 it ends at byte 80 and
  // stays.
  for (const Case& c : {
           Case{a80, a80},
           Case{a80 + "b", a80 + "..."},
           // A three-byte character across byte 80 is left out whole.
           Case{std::string(79, 'a') + "\xe6\x97\xa5", std::string(79, 'a') + "..."},
           Case{std::string(77, 'a') + "\xe6\x97\xa5"
                                       "bb",
                std::string(77, 'a') + "\xe6\x97\xa5"
                                       "..."},
           Case{std::string(100, '\x1b'),
                [] {
                  // The 80 bytes are counted before escaping: 100 escape bytes become 80 escapes,
                  // 320 characters, and then the dots.
                  std::string s;
                  for (int i = 0; i < 80; ++i) s += "\\x1b";
                  return s + "...";
                }()},
       }) {
    EXPECT_EQ(shownValue(c.value), c.shown) << c.value.size();
  }
}

}  // namespace
}  // namespace regiscan
