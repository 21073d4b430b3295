#pragma once
// Where the machine's key polls get their keys: the face's keyboard, a scripted keyboard,
// redirected standard input, or nobody; and the codes of the keys that give two bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace regiscan {

// A key result: empty when no key waits; one byte, or two for a Shift-JIS character or for a
// function, cursor or editing key (0 and the key's code).
using KeyResult = std::string;

// The second byte of the key result of each function, cursor and editing key: the codes of the
// PC-9801 keyboard, which every face maps its keys onto, so that a key reaches pollKey as the
// same bytes wherever the show runs. Keys that keyboard lacks take the code of the key in their
// place there (End as HELP, F11 to F15 as vf.1 to vf.5, Print Screen as COPY).
namespace keycode {
inline constexpr char kPageDown = 0x36, kPageUp = 0x37, kInsert = 0x38, kDelete = 0x39;
inline constexpr char kUp = 0x3A, kLeft = 0x3B, kRight = 0x3C, kDown = 0x3D;
inline constexpr char kHome = 0x3E, kEnd = 0x3F, kHelp = 0x3F;
inline constexpr char kF11 = 0x52;  // F11 to F15 are 0x52 to 0x56
inline constexpr char kPause = 0x60, kPrintScreen = 0x61;
inline constexpr char kF1 = 0x62;     // F1 to F10 are 0x62 to 0x6B
inline constexpr char kOther = 0x00;  // a key no other code names
}  // namespace keycode

// The key result of a function, cursor or editing key: 0, then its code.
inline KeyResult functionKey(char code) { return KeyResult{'\0', code}; }

// The key result of F`n`, n from 1 to 15.
inline KeyResult functionKeyF(int n) {
  return functionKey(static_cast<char>(n <= 10 ? keycode::kF1 + (n - 1) : keycode::kF11 + (n - 11)));
}

// The one-byte key results of keys the tests and faces name.
namespace keychar {
inline constexpr char kEnter = 0x0D, kEscape = 0x1B, kCtrlC = 0x03, kTab = 0x09, kBackspace = 0x08;
}  // namespace keychar

// Where the machine's keys come from, decided once for the run.
enum class KeyOrigin {
  scripted,    // --passes: a key at the last poll of pass N
  redirected,  // standard input is a pipe or a file: each poll reads a character from it
  keyboard,    // the face's own keyboard (the window's, the terminal's)
  none,        // nobody types there (inside XScreenSaver): only a signal ends the show
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key, removed from the source; "" when none waits; nullopt at the end of the input.
  virtual std::optional<KeyResult> poll() = 0;
  // True while poll() is sure to give "": the machine then answers its key poll without asking.
  bool quiet() const { return quiet_; }

 protected:
  // A source whose key can only come when something tells it to (no keys, a key after pass N)
  // keeps this true until then; one that has to be asked every time (a stream, a device) never sets it.
  void setQuiet(bool quiet) { quiet_ = quiet; }

 private:
  bool quiet_ = false;
};

// Never a key.
class NoKeys : public KeySource {
 public:
  NoKeys() { setQuiet(true); }
  std::optional<KeyResult> poll() override { return KeyResult{}; }
};

// Keys from `input` and, while it has none waiting, from `keyboard`; the end of `input` is the end.
class EitherKeys : public KeySource {
 public:
  EitherKeys(KeySource& input, KeySource& keyboard) : input_(input), keyboard_(keyboard) {}
  std::optional<KeyResult> poll() override {
    std::optional<KeyResult> key = input_.poll();
    if (!key || !key->empty()) return key;
    key = keyboard_.poll();
    return key ? key : KeyResult{};
  }

 private:
  KeySource& input_;
  KeySource& keyboard_;
};

// Reads one key from `bytes` starting at `pos`: a Shift-JIS lead byte together with the byte after
// it, any other byte alone (a lead byte at the very end alone too); advances `pos`; nullopt when no
// byte is left. Never reads past the end.
std::optional<KeyResult> takeKey(std::string_view bytes, std::size_t& pos);

}  // namespace regiscan
