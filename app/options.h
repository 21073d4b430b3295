#pragma once
// The command line: options (words that begin with "--", and the few single-dash spellings of
// XScreenSaver and of help) are taken out first; all other words, joined with single spaces, are the
// command-line text that the show scans for its switches.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/graphics_mode.h"

namespace regiscan {
struct Face;
}  // namespace regiscan

namespace regiscan {

// The order of the enum is the order of its option's choices in the option table.
enum class Aspect { square, fourThree };

struct Options {
  const Face* display = nullptr;  // the face of --display; nullptr for auto
  std::optional<double> speed;    // machine time per wall time; nullopt for "max"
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
  std::size_t switchWords = 0;
};

// A command line the program cannot run with; what() names the option and the problem.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// One option of the command line: how --help, the manual page and the settings file describe it,
// and how the parser takes its value.
struct OptionInfo {
  std::string_view name;       // without the leading "--"
  std::string_view valueName;  // empty for a flag and for an option with choices
  std::string_view defaultValue;
  std::string_view help;
  std::span<const std::string_view> choices;  // the only values it takes, when not empty
  // Puts the value into the options; `choice` is its index in `choices`. Throws UsageError. Not
  // called for an option that spells a switch: that one adds its switch to the switch text.
  void (*apply)(Options& options, const std::string& value, std::size_t choice);
  bool singleDash = false;  // XScreenSaver also spells it with one dash: -root, -window-id ID
  // The switch it spells: "/s" for --silent; "/" for --pause, whose value completes it.
  std::string_view spells = {};
};

// What an option's value looks like in help: its value name, or its choices joined with "|".
std::string valueText(const OptionInfo& option);

// Every option, in the order --help lists them.
std::span<const OptionInfo> optionTable();

// One exit status of the program and when it comes.
struct ExitStatus {
  int code;
  bool plusSignal;  // the code is this plus the signal's number
  std::string_view meaning;
};

// An exit status's code as help writes it: "2", "128+N".
std::string exitCodeText(const ExitStatus& status);

// Every exit status, for --help and the manual page.
std::span<const ExitStatus> exitStatusTable();

// The X window id a value names (decimal, 0x hex or 0 octal, not 0); nullopt when it names none.
std::optional<unsigned long> windowIdFrom(const std::string& value);
// What is wrong with a value that names no window id, for a message: "'garbage' is not a window id".
std::string windowIdProblem(const std::string& value);

// Parses the words after the program name; throws UsageError.
Options parseCommandLine(const std::vector<std::string>& words);

// The text of --help, in lines of at most 80 columns.
std::string helpText();

}  // namespace regiscan
