/*
 * Turns the bytes a terminal sends into two queues, key results for the machine and replies to
 * queries, and judges from the replies what the terminal can show. Bytes pass one at a time
 * through a state machine that gathers the sequence begun in sequence_; once finished, it becomes
 * a key or a reply. The state lives on between feeds, so a sequence may arrive in pieces, and
 * endOfBurst settles one that stays cut off. The functions that judge replies keep no state and
 * rely on the body formats built by finishCsi and finishString.
 */
#include "platform/terminal/terminal_input.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/terminal/terminal_layout.h"
#include "services/code_page_932.h"
#include "services/screen.h"
#include "services/utf8.h"

namespace regiscan::terminal {

namespace {

constexpr unsigned char kEsc = 0x1B;

// The keys of "CSI n ~", indexed by n.
constexpr std::array<char, 25> kTildeKeys = {
    keycode::kOther,  keycode::kHome,     keycode::kInsert, keycode::kDelete, keycode::kEnd,
    keycode::kPageUp, keycode::kPageDown, keycode::kHome,   keycode::kEnd,    keycode::kOther,
    keycode::kOther,  keycode::kF1,       keycode::kF1 + 1, keycode::kF1 + 2, keycode::kF1 + 3,
    keycode::kF1 + 4, keycode::kOther,    keycode::kF1 + 5, keycode::kF1 + 6, keycode::kF1 + 7,
    keycode::kF1 + 8, keycode::kF1 + 9,   keycode::kOther,  keycode::kF11,    keycode::kF11 + 1,
};

// The code of a final byte after CSI or SS3 (cursor keys, Home, End, F1 to F4), or kOther.
char letterCode(char final) {
  switch (final) {
    case 'A':
      return keycode::kUp;
    case 'B':
      return keycode::kDown;
    case 'C':
      return keycode::kRight;
    case 'D':
      return keycode::kLeft;
    case 'H':
      return keycode::kHome;
    case 'F':
      return keycode::kEnd;
    case 'P':
      return keycode::kF1;
    case 'Q':
      return keycode::kF1 + 1;
    case 'R':
      return keycode::kF1 + 2;
    case 'S':
      return keycode::kF1 + 3;
    default:
      return keycode::kOther;
  }
}

// The key of a final byte after CSI or SS3; Shift-Tab (CSI Z) is the Tab key.
KeyResult letterKey(char final) {
  if (final == 'Z') return KeyResult(1, keychar::kTab);
  return functionKey(letterCode(final));
}

// The result has at least one part, even for an empty string, so callers may take part 0
// unchecked. Empty fields are kept: "62;;4" gives three parts. The parts are views into s and must
// not outlive its characters.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(separator, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

KeyResult keyOfCharacter(std::string_view utf8) {
  if (utf8.size() == 1) return KeyResult(utf8);
  Utf8Char character = utf8Decode(utf8);
  if (!character.valid || character.length != utf8.size()) return KeyResult(1, '?');
  char32_t c = character.codePoint;
  // The one-byte codes that JIS X 0201 shows differently from ASCII, and the half-width katakana.
  if (c == 0xA5) return KeyResult(1, '\x5C');
  if (c == 0x203E) return KeyResult(1, '\x7E');
  // The two ranges run in parallel, 0xFF61 to 0xA1 up to 0xFF9F to 0xDF: U+FF71 gives 0xA1 + 0x10
  // = 0xB1.
  if (c >= 0xFF61 && c <= 0xFF9F) return KeyResult(1, static_cast<char>(0xA1 + (c - 0xFF61)));
  try {
    std::string sjis = utf8ToSjis(utf8);
    // An empty result must not get through, because TerminalKeys::poll gives an empty key result
    // to mean that no key is waiting.
    if (!sjis.empty() && sjis.size() <= 2) return sjis;
  } catch (const std::runtime_error&) {
  }
  return KeyResult(1, '?');  // a character the machine's character set does not have
}

void TerminalInput::feed(std::string_view bytes) {
  for (char c : bytes) byte(static_cast<unsigned char>(c));
}

void TerminalInput::byte(unsigned char b) {
  switch (state_) {
    case State::ground:
      if (b == kEsc) {
        state_ = State::escape;
      } else if (charset_ == Charset::utf8 && utf8Length(b) > 1) {
        // The lead byte fixes how many continuation bytes must follow: 0xE3 begins a three-byte
        // character, so utf8Left_ becomes 2.
        sequence_.assign(1, static_cast<char>(b));
        utf8Left_ = utf8Length(b) - 1;
        state_ = State::utf8;
      } else if (charset_ != Charset::utf8 && isLeadByte(b)) {
        sequence_.assign(1, static_cast<char>(b));
        state_ = State::sjisTrail;
      } else {
        key(KeyResult(1, static_cast<char>(b)));
      }
      return;
    case State::escape:
      if (b == '[') {
        sequence_.clear();
        state_ = State::csi;
      } else if (b == 'O') {
        state_ = State::ss3;
      } else if (b == '_' || b == 'P' || b == ']') {
        sequence_.assign(1, static_cast<char>(b));
        state_ = State::string;
      } else {
        // Escape followed by anything else: the Escape key, and that byte on its own.
        key(KeyResult(1, static_cast<char>(kEsc)));
        // The state must be ground before the byte is read again, or it would land in this case
        // once more without end. A second Escape thus begins a new sequence, while Escape and "x"
        // give two keys.
        state_ = State::ground;
        byte(b);
      }
      return;
    case State::csi:
      // A byte from 0x40 to 0x7E ends the sequence: in "CSI 1;5A" the "1;5" is gathered and "A"
      // ends it. A "[" straight after CSI lies in that range too, but is gathered, as the Linux
      // console's function keys have one more byte to come.
      if (b >= 0x40 && b <= 0x7E && !(b == '[' && sequence_.empty())) {
        finishCsi(static_cast<char>(b));
        state_ = State::ground;
      } else if (b == kEsc || b < 0x20) {
        key(functionKey(keycode::kOther));  // a broken sequence; what follows starts afresh
        state_ = State::ground;
        byte(b);
      } else {
        sequence_.push_back(static_cast<char>(b));
      }
      return;
    case State::ss3:
      key(letterKey(static_cast<char>(b)));
      state_ = State::ground;
      return;
    case State::string:
      if (b == kEsc) {
        state_ = State::stringEscape;
      } else if (b == 0x07 && sequence_[0] == ']') {
        finishString();
      } else {
        sequence_.push_back(static_cast<char>(b));
      }
      return;
    case State::stringEscape:
      if (b == '\\') {
        finishString();
      } else {
        // The Escape did not begin the terminator, so it goes back into the body and the byte
        // after it is read as string data. If that byte is another Escape, it may still begin the
        // terminator.
        sequence_.push_back(static_cast<char>(kEsc));
        state_ = State::string;
        byte(b);
      }
      return;
    case State::utf8:
      if (!isUtf8Continuation(b)) {
        // The unfinished character becomes one "?", and the byte that broke it is read from the
        // ground state, so an Escape or a plain letter there is not lost.
        key(KeyResult(1, '?'));  // a character cut short
        state_ = State::ground;
        byte(b);
        return;
      }
      sequence_.push_back(static_cast<char>(b));
      if (--utf8Left_ == 0) {
        key(keyOfCharacter(sequence_));
        state_ = State::ground;
      }
      return;
    case State::sjisTrail:
      // The second byte is taken by its place, not its value, since Shift-JIS trail bytes overlap
      // ASCII: 0x95 0x5C is one key, not a character and a backslash.
      sequence_.push_back(static_cast<char>(b));
      key(sequence_);
      state_ = State::ground;
      return;
  }
}

// Replies are picked out first, by final byte and parameters; what remains is a key. The state is
// left to the caller, unlike in finishString.
void TerminalInput::finishCsi(char final) {
  if (final == 'c' && !sequence_.empty() && sequence_[0] == '?') {
    replies_.push_back({TerminalReply::Kind::primaryAttributes, sequence_.substr(1)});
    return;
  }
  // "CSI ? mode ; status $ y": the state of a private mode, as DECRQM asked.
  if (final == 'y' && sequence_.size() >= 2 && sequence_.front() == '?' && sequence_.back() == '$') {
    // Drops the "?" in front and the "$" at the end: "?2026;2$" is stored as "2026;2".
    replies_.push_back({TerminalReply::Kind::modeReport, sequence_.substr(1, sequence_.size() - 2)});
    return;
  }
  // "CSI 4 ; height ; width t" and "CSI 6 ; height ; width t": the text area's and a cell's pixels.
  if (final == 't' && (sequence_.starts_with("4;") || sequence_.starts_with("6;"))) {
    TerminalReply::Kind kind =
        sequence_[0] == '4' ? TerminalReply::Kind::textAreaPixels : TerminalReply::Kind::cellPixels;
    replies_.push_back({kind, sequence_.substr(2)});
    return;
  }
  if (final == '~') {
    // Only the first parameter names the key; modifiers after it are dropped, so "17;5~" is the
    // same key as "17~", kF1 + 5.
    std::string_view first = split(sequence_, ';')[0];
    int n = 0;
    // No digit is added once n has reached 1000, so a long run of digits cannot overflow: n stays
    // at 9999 or below. No digits at all leave 0, which the table maps to kOther.
    for (char c : first) n = c >= '0' && c <= '9' && n < 1000 ? n * 10 + (c - '0') : n;
    key(functionKey(n < static_cast<int>(kTildeKeys.size()) ? kTildeKeys[static_cast<std::size_t>(n)]
                                                            : keycode::kOther));
    return;
  }
  // The Linux console sends F1 to F5 as CSI [ A to CSI [ E.
  if (sequence_ == "[" && final >= 'A' && final <= 'E') {
    key(functionKey(static_cast<char>(keycode::kF1 + (final - 'A'))));
    return;
  }
  // Parameters are ignored here: "CSI 1;5A" gives the same kUp as "CSI A". A final byte that
  // letterCode does not know still yields a key, kOther.
  key(letterKey(final));
}

void TerminalInput::finishString() {
  state_ = State::ground;
  if (sequence_.size() >= 2 && sequence_[0] == '_' && sequence_[1] == 'G') {
    // The body keeps its "G", which graphicsFromReplies cuts off again before it reads the keys.
    replies_.push_back({TerminalReply::Kind::kittyGraphics, sequence_.substr(1)});
  } else {
    // Queued although nothing here interprets it, so that its text does not turn into typed keys;
    // the body still starts with the byte that opened the string.
    replies_.push_back({TerminalReply::Kind::other, sequence_});
  }
}

void TerminalInput::endOfBurst() {
  switch (state_) {
    case State::ground:
      return;
    case State::escape:
      key(KeyResult(1, static_cast<char>(kEsc)));
      break;
    case State::csi:
    case State::ss3:
      key(functionKey(keycode::kOther));
      break;
    case State::utf8:
      key(KeyResult(1, '?'));
      break;
    case State::sjisTrail:
      // The lead byte goes out alone, as the byte that should follow it has not come.
      key(sequence_);
      break;
    case State::string:
    case State::stringEscape:
      return;  // a reply may be long; it is still coming
  }
  state_ = State::ground;
}

std::optional<KeyResult> TerminalInput::takeKey() {
  if (keys_.empty()) return std::nullopt;
  KeyResult k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

std::optional<TerminalReply> TerminalInput::takeReply() {
  if (replies_.empty()) return std::nullopt;
  TerminalReply r = std::move(replies_.front());
  replies_.pop_front();
  return r;
}

void TerminalInput::clear() {
  keys_.clear();
  replies_.clear();
  // utf8Left_ needs no reset: it is set anew whenever a multi-byte character begins.
  state_ = State::ground;
  sequence_.clear();
}

bool queryAnswered(const std::vector<TerminalReply>& replies) {
  for (const TerminalReply& r : replies) {
    if (r.kind == TerminalReply::Kind::primaryAttributes) return true;
  }
  return false;
}

Graphics graphicsFromReplies(const std::vector<TerminalReply>& replies) {
  bool sixel = false;
  for (const TerminalReply& r : replies) {
    if (r.kind == TerminalReply::Kind::kittyGraphics) {
      std::vector<std::string_view> parts = split(r.body, ';');
      bool ours = false;
      // The id must be the one kGraphicsQuery sends. A body of "Gi=31;OK" splits into "Gi=31" and
      // "OK", and the first part without its "G" holds the key "i=31".
      for (std::string_view key : split(parts[0].substr(1), ',')) ours = ours || key == "i=31";
      // Kitty wins at once, whatever the order of the replies, while sixel is only noted and
      // decided after the last one.
      if (ours && parts.size() >= 2 && parts[1] == "OK") return Graphics::kitty;
    }
    if (r.kind == TerminalReply::Kind::primaryAttributes) {
      // Whole parameters are compared, so "62;4;22" offers sixel but "64;14" does not.
      for (std::string_view p : split(r.body, ';')) sixel = sixel || p == "4";
    }
  }
  return sixel ? Graphics::sixel : Graphics::cells;
}

bool synchronizedFromReplies(const std::vector<TerminalReply>& replies) {
  for (const TerminalReply& r : replies) {
    if (r.kind != TerminalReply::Kind::modeReport) continue;
    std::vector<std::string_view> parts = split(r.body, ';');
    // State 3 means permanently set and counts as well; 0 (mode not known) and 4 (permanently
    // reset) do not.
    if (parts.size() == 2 && parts[0] == "2026" && (parts[1] == "1" || parts[1] == "2" || parts[1] == "3"))
      return true;
  }
  return false;
}

namespace {

// A height and width as "312;480", each a plain number below a million; nullopt otherwise.
std::optional<PixelSize> heightAndWidth(std::string_view body) {
  std::vector<std::string_view> parts = split(body, ';');
  if (parts.size() != 2) return std::nullopt;
  std::array<int, 2> values{};
  for (std::size_t i = 0; i < 2; ++i) {
    // Six digits at most keep the value at 999999 or below, so the sum beneath cannot overflow an
    // int.
    if (parts[i].empty() || parts[i].size() > 6) return std::nullopt;
    for (char c : parts[i]) {
      if (c < '0' || c > '9') return std::nullopt;
      values[i] = values[i] * 10 + (c - '0');
    }
  }
  // The terminal names the height first, so the values change places: "312;480" is 480 wide and
  // 312 high.
  return PixelSize{values[1], values[0]};
}

}  // namespace

PixelSize cellFromReplies(const std::vector<TerminalReply>& replies, int columns, int rows) {
  // Guards the divisions below against a terminal size that is not known.
  if (columns <= 0 || rows <= 0) return {};
  std::optional<PixelSize> area;
  std::optional<PixelSize> cell;
  for (const TerminalReply& r : replies) {
    if (r.kind == TerminalReply::Kind::textAreaPixels) area = heightAndWidth(r.body);
    if (r.kind == TerminalReply::Kind::cellPixels) cell = heightAndWidth(r.body);
  }
  // Whole-number division drops any remainder: 480 x 312 pixels on 80 x 24 cells make a cell of 6
  // x 13. When plausibleCell turns that down, the cell's own report is tried.
  if (area && plausibleCell(area->width / columns, area->height / rows))
    return {area->width / columns, area->height / rows};
  if (cell && plausibleCell(cell->width, cell->height)) return *cell;
  return {};
}

bool behindMultiplexer(const char* tmux, const char* sty, const char* term) {
  // A variable that is set but empty counts as not set.
  auto given = [](const char* v) { return v != nullptr && *v != '\0'; };
  if (given(tmux) || given(sty)) return true;
  if (!given(term)) return false;
  std::string_view t(term);
  // Prefixes are compared, so that variants such as "screen-256color" match too.
  return t.starts_with("screen") || t.starts_with("tmux");
}

}  // namespace regiscan::terminal
