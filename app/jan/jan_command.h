#pragma once
// The command line of regiscan-jan: what it was asked to write, the checks that come before any
// output, and the texts it prints.

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace regiscan {

// Pixels per module of a picture when no scale is given: at 1, a reader misses some codes.
inline constexpr int kDefaultPixelsPerModule = 3;

// The largest scale whose picture regiscan-jan writes as a PNG.
inline constexpr int kMaxPngScale = 32;

// What one run of regiscan-jan writes; --scale=N sets both scales.
struct JanRequest {
  std::string code;
  int scale = 1;                                  // printer columns per module
  int pixelsPerModule = kDefaultPixelsPerModule;  // in the PNG and the SVG
  bool shortBars = false;
  std::string pngPath;  // empty: no PNG
  std::string svgPath;  // empty: no SVG
  bool modules = false;
  bool check = false;
  bool strict = false;  // a wrong check digit is an error, not a warning
  bool force = false;   // the printer command goes to a terminal too
  bool help = false;
  bool version = false;
};

// One option of regiscan-jan, as its --help and its manual page describe it and as the parser
// takes it.
struct JanOption {
  std::string_view name;       // "--scale"
  std::string_view valueName;  // "N", "FILE"; empty for a flag
  std::string help;
  // Puts the option into the request; `word` is the whole word, `value` what follows '='.
  void (*apply)(JanRequest& request, const std::string& word, const std::string& value);
};

// Every option of regiscan-jan, in the order --help lists them.
const std::vector<JanOption>& janOptions();

// One exit status of regiscan-jan and when it comes.
struct JanExitStatus {
  int code;
  std::string_view meaning;
};

// The exit statuses of regiscan-jan, for its help and manual page.
inline constexpr std::array<JanExitStatus, 3> kJanExitStatuses = {{
    {0, "done"},
    {1, "the code's check digit is wrong (with --check, or --strict)"},
    {2, "a usage error, or an output that cannot be written"},
}};

// A command line regiscan-jan cannot run with; what() tells the user what is wrong, without the program's
// name.
class JanUsageError : public std::runtime_error {
 public:
  explicit JanUsageError(const std::string& message) : std::runtime_error(message) {}
};

// Parses the words after the program name and checks the code and the scale against every output
// asked for; throws JanUsageError. With --help or --version nothing else is checked.
JanRequest parseJanArguments(const std::vector<std::string>& words);

// Whether the run writes the bit-image string to standard output: when no other output is asked for.
bool writesPrinterCommand(const JanRequest& request);

// The largest scale whose column count fits the two count bytes of the bit-image string of `code`.
int maxPrinterScale(std::string_view code);

// The outcome of --check: the line to print and whether the code's own check digit is right
// (always true for a code given without one).
struct CheckReport {
  std::string line;
  bool matches = true;
};

// --check for a code of 7, 8, 12 or 13 digits.
CheckReport checkReport(std::string_view code);

// The line regiscan-jan warns with when `request` draws a code whose check digit is wrong, naming
// the right digit; empty when the digit is right or nothing is drawn.
std::string checkDigitWarning(const JanRequest& request);

// The text of --help, in lines of at most 80 columns.
std::string janHelpText();

}  // namespace regiscan
