// parseCommandLine on any words (the input split at NUL bytes, as a shell hands them over): it either
// throws UsageError with a printable message or returns options whose switch text is exactly the
// words that are not options, joined with single spaces, and it gives the same answer every time.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "fuzz/fuzz_check.h"
#include "platform/window/window_options.h"

namespace {

std::vector<std::string> splitWords(std::string_view bytes) {
  std::vector<std::string> words;
  if (bytes.empty()) return words;
  for (;;) {
    const std::size_t end = bytes.find('\0');
    words.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) return words;
    bytes.remove_prefix(end + 1);
  }
}

// The options, or nullopt for a usage error with a message; any other exception stops the run.
std::optional<regiscan::Options> parse(const std::vector<std::string>& words, std::string& message) {
  try {
    return regiscan::parseCommandLine(words);
  } catch (const regiscan::UsageError& e) {
    message = e.what();
    FUZZ_REQUIRE(!message.empty());
    return std::nullopt;
  } catch (...) {
    FUZZ_REQUIRE(!"parseCommandLine threw something other than UsageError");
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = splitWords(regiscan::fuzz::asText(data, size));
  std::string message;
  const std::optional<regiscan::Options> options = parse(words, message);

  std::string again;
  const std::optional<regiscan::Options> second = parse(words, again);
  FUZZ_REQUIRE(options.has_value() == second.has_value() && message == again);
  // A message never carries a raw control byte to the user's terminal.
  for (char c : message) FUZZ_REQUIRE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  FUZZ_REQUIRE(message.size() < 400);
  if (!options) return 0;
  FUZZ_REQUIRE(options->switchText == second->switchText);

  // The contract, from the words: "--" words, the help and XScreenSaver single-dash spellings are
  // options; one without "=" whose option takes a value takes the next word; --silent,
  // --second-sound and --pause=N put /s, /f and /N among the other words.
  std::string switchText;
  bool first = true;
  auto add = [&](const std::string& word) {
    if (!first) switchText += ' ';
    switchText += word;
    first = false;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    std::string body;
    if (w.starts_with("--")) {
      body = w.substr(2);
    } else if (w == "-h" || w == "-help" || w == "-?") {
      body = "help";
    } else if (w == "-root" || w.starts_with("-root=") || w == "-window-id" || w.starts_with("-window-id=")) {
      body = w.substr(1);
    } else {
      add(w);
      continue;
    }
    const std::size_t eq = body.find('=');
    const std::string name = body.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : body.substr(eq + 1);
    if (eq == std::string::npos && name != "root" && name != "silent" && name != "second-sound" &&
        name != "help" && name != "version" && name != "fullscreen") {
      value = words[++i];
    }
    if (name == "silent") add("/s");
    if (name == "second-sound") add("/f");
    if (name == "pause") add("/" + value);
  }
  FUZZ_REQUIRE(options->switchText == switchText);
  if (options->speed) FUZZ_REQUIRE(*options->speed >= 0.001 && *options->speed <= 1000.0);
  if (options->passes) FUZZ_REQUIRE(*options->passes >= 1);
  // A fixed scale stays in the range the option gives.
  const regiscan::PictureScale& scale = options->faces.of<regiscan::window::WindowSettings>().scale;
  FUZZ_REQUIRE(scale.rule != regiscan::PictureScale::Rule::fixed || (scale.fixed >= 1 && scale.fixed <= 16));
  return 0;
}
