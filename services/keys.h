#pragma once
// Where the machine's key polls get their keys: the platform's keyboard, a scripted
// keyboard, or redirected standard input.

#include <cstdio>
#include <optional>
#include <string>

namespace regiscan {

// A key result: empty when no key waits; one byte, or two for a Shift-JIS character or for a
// function, cursor or editing key (0 and the key's code).
using KeyResult = std::string;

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

// Redirected standard input: every poll reads one character (a Shift-JIS lead byte together
// with its trail byte), waiting for it if need be; the end of the stream is the end of the input.
class StreamKeySource : public KeySource {
 public:
  explicit StreamKeySource(std::FILE* stream) : stream_(stream) {}
  std::optional<KeyResult> poll() override;

 private:
  std::FILE* stream_;
};

// Reads one key from `bytes` starting at `pos` by the redirected-input rule; advances `pos`;
// nullopt when no byte is left. Never reads past the end.
std::optional<KeyResult> takeKey(std::string_view bytes, std::size_t& pos);

}  // namespace regiscan
