#pragma once
// The command line: options (words that begin with "--", and the few single-dash spellings of
// XScreenSaver and of help) are taken out first; all other words, joined with single spaces, are the
// command-line text that the show scans for its switches.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/face_options.h"

namespace regiscan {
struct Face;
}  // namespace regiscan

namespace regiscan {

// The files of the outputs a command line names, by the option that names each: "trace" →
// "t.jsonl".
using OutputFiles = std::map<std::string, std::string, std::less<>>;

struct Options {
  const Face* display = nullptr;  // the face of --display; nullptr for auto
  std::optional<double> speed;    // machine time per wall time; nullopt for "max"
  bool speedGiven = false;
  std::optional<long long> passes;
  OutputFiles outputs;  // the outputs given (app/outputs.h)
  FaceSettings faces;   // every face's own settings, as its options set them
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
  std::string_view valueName;  // empty for a flag and for an option with choices alone
  std::string_view defaultValue;
  std::string_view help;
  std::span<const std::string_view> choices;  // the only values it takes, when not empty
  // Puts the value into the options; `choice` is its index in `choices`. Throws UsageError. Not
  // called for an option that spells a switch: that one adds its switch to the switch text, nor
  // for a face's or an output's.
  void (*apply)(Options& options, const std::string& value, std::size_t choice);
  bool singleDash = false;  // XScreenSaver also spells it with one dash: -root, -window-id ID
  // The switch it spells: "/s" for --silent; "/" for --pause, whose value completes it.
  std::string_view spells = {};
  const FaceOption* face = nullptr;  // a face's option: its value goes into Options::faces
  bool output = false;               // an output's option: its file goes into Options::outputs
};

// A face's option as a row of an option table.
OptionInfo optionRow(const FaceOption& option);
// An output's option as a row of an option table: it names the output's FILE or DIR.
OptionInfo outputRow(std::string_view name, std::string_view valueName, std::string_view help);

// The program's own options, before the outputs' and the faces' rows and after them, in the order
// --help lists them; the --display option is the faces table's.
std::span<const OptionInfo> programOptionsBefore();
std::span<const OptionInfo> programOptionsAfter();

// Parses the words after the program name with the options of `table`; throws UsageError.
Options parseOptions(const std::vector<std::string>& words, std::span<const OptionInfo> table);

// What an option's value looks like in help: its value name, or its choices joined with "|" (and
// its value name after them, where it takes a number too).
std::string valueText(const OptionInfo& option);

// Every option of regiscan, in the order --help lists them: --display, the program's own, the
// outputs' and the faces' (assembled with the faces, app/command_line.cpp).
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

// Parses the words after the program name with regiscan's options; throws UsageError.
Options parseCommandLine(const std::vector<std::string>& words);

// The text of --help, in lines of at most 80 columns.
std::string helpText();

}  // namespace regiscan
