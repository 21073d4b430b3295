#pragma once
// The command line: options (words that begin with "--") are taken out first; all other words,
// joined with single spaces, are the command-line text that the show scans for its switches.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace regiscan {

enum class Display { automatic, window, terminal, none };
enum class Aspect { square, fourThree };
enum class Graphics { automatic, cells, sixel, kitty };

struct Options {
  Display display = Display::automatic;
  std::optional<double> speed;  // machine time per wall time; nullopt for "max"
  bool speedGiven = false;
  std::optional<long long> passes;
  std::optional<std::string> trace;
  std::optional<std::string> frames;
  std::optional<std::string> snapshot;
  std::optional<std::string> audioOut;
  std::optional<std::string> record;
  bool fullscreen = false;
  int scale = 2;
  Aspect aspect = Aspect::square;
  Graphics graphics = Graphics::automatic;
  bool root = false;
  std::optional<unsigned long> windowId;
  bool help = false;
  bool version = false;
  std::string switchText;  // the words that are not options, joined with single spaces
};

// A command line the program cannot run with; what() names the option and the problem.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// One option of the command line, as --help, the manual page and the settings file describe it.
struct OptionInfo {
  std::string_view name;       // without the leading "--"
  std::string_view valueName;  // empty for a flag
  std::string_view defaultValue;
  std::string_view help;
};

// Every option, in the order --help lists them.
std::span<const OptionInfo> optionTable();

// The switches of the command-line text, for --help and the manual page.
struct SwitchInfo {
  std::string_view name;
  std::string_view help;
};
std::span<const SwitchInfo> switchTable();

// Parses the words after the program name; throws UsageError.
Options parseCommandLine(const std::vector<std::string>& words);

// The text of --help.
std::string helpText();

}  // namespace regiscan
