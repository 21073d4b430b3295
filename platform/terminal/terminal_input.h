#pragma once
// What a terminal sends: keys, told apart from the terminal's replies to queries, each key as the
// machine's key result. A plain state machine fed with bytes; it reads nothing itself.

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/graphics_mode.h"
#include "platform/terminal/charset.h"
#include "services/keys.h"

namespace regiscan::terminal {

// A terminal's answer to a query.
struct TerminalReply {
  enum class Kind { primaryAttributes, kittyGraphics, textAreaPixels, cellPixels, modeReport, other };
  Kind kind = Kind::other;
  // Primary attributes: the parameters ("62;4;22"); kitty graphics: the text from "G" to the
  // terminator; the text area's or a cell's pixels: height and width ("312;480"); a private
  // mode's report: the mode and its state ("2026;2").
  std::string body;
};

class TerminalInput {
 public:
  // With `charset` utf8 the terminal's characters are UTF-8 and become Shift-JIS key results;
  // otherwise bytes are taken as they come, a Shift-JIS lead byte with the byte after it.
  explicit TerminalInput(Charset charset = Charset::utf8) : charset_(charset) {}

  void feed(std::string_view bytes);
  // Nothing more has come for a while: a lone escape is the Escape key, a cut-off sequence one key.
  void endOfBurst();
  // True while the bytes so far end inside a sequence.
  bool midSequence() const { return state_ != State::ground; }
  // Whether a key is waiting to be taken.
  bool hasKey() const { return !keys_.empty(); }

  // The next key, removed; nullopt when none is waiting.
  std::optional<KeyResult> takeKey();
  // The next reply, removed; nullopt when none is waiting.
  std::optional<TerminalReply> takeReply();
  // Forgets every key and reply waiting and any sequence begun.
  void clear();

 private:
  enum class State { ground, escape, csi, ss3, string, stringEscape, utf8, sjisTrail };
  void byte(unsigned char b);
  void finishCsi(char final);
  void finishString();
  void key(std::string k) { keys_.push_back(std::move(k)); }

  Charset charset_;
  State state_ = State::ground;
  std::string sequence_;  // bytes of the sequence or character begun
  int utf8Left_ = 0;
  std::deque<KeyResult> keys_;
  std::deque<TerminalReply> replies_;
};

// The query for the terminal's graphics, written at once: the kitty graphics query, the text
// area's and a cell's size in pixels, whether it knows synchronized updates (DECRQM for mode
// 2026), then the primary device attributes, which every terminal answers, so its reply ends the
// wait.
inline constexpr std::string_view kGraphicsQuery =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[14t\x1b[16t\x1b[?2026$p\x1b[c";

// True once the replies hold the answer to the primary device attributes.
bool queryAnswered(const std::vector<TerminalReply>& replies);

// The graphics the replies offer: kitty when the kitty query was answered "OK", else sixel when the
// primary attributes list the parameter 4 (exactly), else cells.
Graphics graphicsFromReplies(const std::vector<TerminalReply>& replies);

// Whether the replies say the terminal knows synchronized updates: it reported mode 2026 set or
// reset.
bool synchronizedFromReplies(const std::vector<TerminalReply>& replies);

// A size in pixels.
struct PixelSize {
  int width = 0, height = 0;
};
// The pixels of a cell as the replies tell them: the text area's (for a terminal of `columns` x
// `rows` cells) divided by the cells, or else a cell's; 0 x 0 when they tell none that make sense.
PixelSize cellFromReplies(const std::vector<TerminalReply>& replies, int columns, int rows);

// Whether a terminal multiplexer (tmux, screen) stands between the program and the terminal, from
// the environment values TMUX, STY and TERM (each may be null).
bool behindMultiplexer(const char* tmux, const char* sty, const char* term);

// One UTF-8 character typed as the key result the machine's keyboard would give.
KeyResult keyOfCharacter(std::string_view utf8);

}  // namespace regiscan::terminal
