/*
 * Turns the saver's command line into one SaverCommand, or into nullopt with a line of text. The
 * first argument gives the letter and perhaps a number behind a colon; the argument after it is
 * taken as the number only for a letter that may have one. Whatever is then left over is refused
 * before the letter is looked at, and the number itself is read last, for preview and configure
 * alone.
 */
#include "platform/windows/saver_arguments.h"

#include <charconv>

namespace regiscan::windows {

namespace {

// A window number: decimal as Windows writes it, or 0x hexadecimal; never 0.
std::optional<std::uintptr_t> windowNumber(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uintptr_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be a number that fits: "12x" stops early, too many digits give an error
  // code, and a bare "0x" is read as decimal and stops at the x.
  if (ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<SaverCommand> readSaverArguments(std::span<const std::string_view> args, std::string& error) {
  auto fail = [&](std::string_view why) -> std::optional<SaverCommand> {
    error = std::string(why) + "; " + std::string(kSaverUsage);
    return std::nullopt;
  };
  if (args.empty()) return SaverCommand{};
  std::string_view first = args[0];
  // The length is tested first, so that first[1] below exists.
  if (first.size() < 2 || (first[0] != '/' && first[0] != '-'))
    return fail("unknown argument \"" + std::string(first) + "\"");
  char letter = lowered(first[1]);
  std::string_view rest = first.substr(2);
  // The number follows the letter after a colon, or is the next argument.
  std::optional<std::string_view> value;
  if (!rest.empty()) {
    if (rest[0] != ':') return fail("unknown argument \"" + std::string(first) + "\"");
    // "/c:" gives an empty value, not a missing one, and so fails as a window number.
    value = rest.substr(1);
  }
  std::size_t used = 1;
  // After "/s" the next argument is not taken, so "/s 5" ends as an unexpected argument.
  if (!value && args.size() > 1 && (letter == 'p' || letter == 'c' || letter == 'a')) {
    value = args[1];
    used = 2;
  }
  if (args.size() > used) return fail("unexpected argument \"" + std::string(args[used]) + "\"");

  SaverCommand command;
  switch (letter) {
    case 's':
      if (value) return fail("/s takes no window number");
      command.mode = SaverCommand::Mode::show;
      return command;
    case 'p':
      command.mode = SaverCommand::Mode::preview;
      if (!value) return fail("/p needs the number of the preview's parent window");
      break;
    case 'c':
      command.mode = SaverCommand::Mode::configure;
      if (!value) return command;
      break;
    case 'a':
      command.mode = SaverCommand::Mode::password;
      return command;
    default:
      return fail("unknown argument \"" + std::string(first) + "\"");
  }
  std::optional<std::uintptr_t> window = windowNumber(*value);
  if (!window) return fail("\"" + std::string(*value) + "\" is not a window number");
  command.window = *window;
  return command;
}

}  // namespace regiscan::windows
