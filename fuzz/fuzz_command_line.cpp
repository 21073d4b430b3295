// parseCommandLine on any words (the input split at NUL bytes, as a shell hands them over): it either
// throws UsageError or returns options whose switch text is exactly the words that are not options,
// joined with single spaces, and it gives the same answer every time.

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
  if (!options) return 0;
  FUZZ_REQUIRE(options->switchText == second->switchText);

  std::string switchText;
  bool first = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // XScreenSaver's "-root" and "-window-id ID" are options too.
    if (words[i].starts_with("--") || words[i] == "-root") continue;
    if (words[i] == "-window-id") {
      ++i;
      continue;
    }
    if (!first) switchText += ' ';
    switchText += words[i];
    first = false;
  }
  FUZZ_REQUIRE(options->switchText == switchText);
  if (options->speed) FUZZ_REQUIRE(*options->speed > 0.0 && std::isfinite(*options->speed));
  if (options->passes) FUZZ_REQUIRE(*options->passes >= 1);
  FUZZ_REQUIRE(options->scale >= 1);
  return 0;
}
