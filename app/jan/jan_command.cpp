/*
 * Turns the words of the command line into a checked JanRequest and produces the texts that go
 * with it. Parsing has two stages: each option's apply function first changes the request, then
 * the code and the scale are judged against the finished request, because what is allowed depends
 * on which outputs were asked for. One option table serves the parser, the help and the manual
 * page. Faults in the command line are thrown as JanUsageError.
 */
#include "app/jan/jan_command.h"

#include <algorithm>
#include <cstdio>

#include "app/messages.h"
#include "barcode/jantpl.h"

namespace regiscan {

namespace {

// The most columns the two count bytes of the bit-image string can announce.
constexpr int kMaxColumns = 65535;

// An empty text passes too, so a caller that needs a digit must test for that itself.
bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A scale is written in decimal digits only; anything above the largest count stays above it.
int parseScale(const std::string& word, const std::string& value) {
  // Signs, spaces and decimal points are refused here, so the loop below meets digits only.
  if (value.empty() || !allDigits(value)) {
    throw JanUsageError(word + ": the scale must be a whole number of at least 1");
  }
  long long scale = 0;
  // Capping at 65536 after every digit keeps the sum from overflowing however long the number is:
  // 99999 goes 9, 99, 999, 9999 and then 65536, which the test below still sees as too large.
  for (char c : value) scale = std::min<long long>(scale * 10 + (c - '0'), kMaxColumns + 1LL);
  // Reached by "0" or "000", which are digits but no usable scale.
  if (scale < 1) throw JanUsageError(word + ": the scale must be a whole number of at least 1");
  if (scale > kMaxColumns) {
    throw JanUsageError(word + " is too large: the printer command counts at most " +
                        std::to_string(kMaxColumns) + " columns");
  }
  return static_cast<int>(scale);
}

std::string describeByte(char c) {
  // Without the cast, a byte above 0x7F could be negative where char is signed, and would print as
  // a long run of Fs.
  const auto byte = static_cast<unsigned char>(c);
  // The range leaves out the space and the control characters, which would be hard to see between
  // quotes; they are shown in hex, as are the bytes of non-ASCII text.
  if (byte >= 0x21 && byte < 0x7F) return std::string("'") + c + "'";
  char hex[16];
  std::snprintf(hex, sizeof hex, "byte 0x%02X", byte);
  return hex;
}

void checkCode(const JanRequest& request) {
  const std::string& code = request.code;
  const auto bad = std::find_if(code.begin(), code.end(), [](char c) { return c < '0' || c > '9'; });
  // Characters are checked before the length, so a typing slip is named by its place, counted from
  // 1: "49O9" with a letter O reports position 3.
  if (bad != code.end()) {
    throw JanUsageError("the code " + quoted(code) + " holds " + describeByte(*bad) + " at position " +
                        std::to_string(bad - code.begin() + 1) + ", which is not a digit");
  }
  // Only a run that does nothing but check can do without the last digit. With --png beside
  // --check, a code of 12 digits is refused, since a picture needs the whole code.
  const bool checkOnly =
      request.check && !request.modules && request.pngPath.empty() && request.svgPath.empty();
  const std::size_t n = code.size();
  if (n == 13 || n == 8) return;
  if (checkOnly && (n == 12 || n == 7)) return;
  std::string message = "the code " + quoted(code) + " has " + std::to_string(n) + " digits; ";
  if (checkOnly) {
    message += "--check takes 13 or 8 digits with the check digit, or 12 or 7 without it";
  } else {
    message += "a JAN code has 13 (JAN-13) or 8 (JAN-8), its check digit included";
  }
  throw JanUsageError(message);
}

void checkScale(const JanRequest& request) {
  // --scale sets both scales, so each limit is tested only when the output that uses it is asked
  // for. At 95 modules the printer limit is 65535 / 95 = 689, since 690 would need 65550 columns.
  // An SVG has no upper limit of its own here.
  if (writesPrinterCommand(request) && request.scale > maxPrinterScale(request.code)) {
    throw JanUsageError("--scale=" + std::to_string(request.scale) + " is too large for a " +
                        std::to_string(request.code.size()) +
                        "-digit code: the printer command counts at most " + std::to_string(kMaxColumns) +
                        " columns, " + std::to_string(maxPrinterScale(request.code)) + " per module");
  }
  if (!request.pngPath.empty() && request.pixelsPerModule > kMaxPngScale) {
    throw JanUsageError("--scale=" + std::to_string(request.pixelsPerModule) +
                        " is too large for --png: at most " + std::to_string(kMaxPngScale) +
                        " pixels per module");
  }
}

}  // namespace

const std::vector<JanOption>& janOptions() {
  // Built once, on the first call, and kept for the whole run, so references to the options stay
  // valid. The help texts are owned strings because some are put together from the limits.
  static const std::vector<JanOption> options = {
      {"--scale", "N",
       "printer columns per module (default 1; at most " +
           std::to_string(kMaxColumns / JANTPL::kJan13Modules) + " for 13 digits, " +
           std::to_string(kMaxColumns / JANTPL::kJan8Modules) +
           " for 8); for --png and --svg, pixels per module (default " +
           std::to_string(kDefaultPixelsPerModule) + "; at most " + std::to_string(kMaxPngScale) +
           " for --png)",
       [](JanRequest& r, const std::string& word, const std::string& value) {
         r.scale = r.pixelsPerModule = parseScale(word, value);
       }},
      {"--short", "", "bars only 6 dots high (dots 10 to 15 of the 24) in the printer command",
       [](JanRequest& r, const std::string&, const std::string&) { r.shortBars = true; }},
      {"--png", "FILE", "draw the code as a PNG: the bars, their quiet zones and the digits under them",
       [](JanRequest& r, const std::string&, const std::string& value) { r.pngPath = value; }},
      {"--svg", "FILE", "draw the code as an SVG, the same way",
       [](JanRequest& r, const std::string&, const std::string& value) { r.svgPath = value; }},
      {"--modules", "", "print the code's 95 (13 digits) or 67 (8 digits) modules as 1 (bar) and 0 (space)",
       [](JanRequest& r, const std::string&, const std::string&) { r.modules = true; }},
      {"--check", "",
       "print the check digit of CODE, given with it (13 or 8 digits) or without it (12 or 7), and whether "
       "the code's own last digit matches",
       [](JanRequest& r, const std::string&, const std::string&) { r.check = true; }},
      {"--strict", "",
       "refuse a code whose check digit is wrong (it is drawn as given, with a warning, otherwise)",
       [](JanRequest& r, const std::string&, const std::string&) { r.strict = true; }},
      {"--force", "", "write the printer command even when standard output is a terminal",
       [](JanRequest& r, const std::string&, const std::string&) { r.force = true; }},
      {"--help", "", "print this help",
       [](JanRequest& r, const std::string&, const std::string&) { r.help = true; }},
      {"--version", "", "print the version",
       [](JanRequest& r, const std::string&, const std::string&) { r.version = true; }},
  };
  return options;
}

JanRequest parseJanArguments(const std::vector<std::string>& words) {
  JanRequest request;
  std::vector<std::string> codes;
  for (const std::string& word : words) {
    // A lone "-" and an empty word count as codes, not options; checkCode() then refuses them.
    if (word.size() < 2 || word[0] != '-') {
      codes.push_back(word);
      continue;
    }
    // The split is at the first "=", so "--png=a=b.png" names the file "a=b.png". A value is never
    // taken from the next word.
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const bool hasValue = equals != std::string::npos;
    const std::string value = hasValue ? word.substr(equals + 1) : std::string();
    const auto& options = janOptions();
    const auto option =
        std::find_if(options.begin(), options.end(), [&name](const JanOption& o) { return o.name == name; });
    if (option == options.end()) {
      throw JanUsageError("unknown option " + word + " (regiscan-jan --help lists the options)");
    }
    // "--scale" and "--scale=" fail alike, as both leave the value empty.
    if (!option->valueName.empty() && value.empty()) {
      throw JanUsageError(name + " needs a value: " + name + "=" + std::string(option->valueName));
    }
    // The test is for the "=" itself, so "--force=" is refused even though nothing follows it.
    if (option->valueName.empty() && hasValue) throw JanUsageError(name + " takes no value: " + word);
    // Options apply in the order given, so a repeated one overrides the earlier value.
    option->apply(request, word, value);
  }
  // The code stays empty here, so the caller has to look at help and version before using it. A
  // faulty option still throws beside --help, because the loop has already run.
  if (request.help || request.version) return request;
  if (codes.empty()) throw JanUsageError("no code given (usage: regiscan-jan [OPTIONS] CODE)");
  if (codes.size() > 1) {
    throw JanUsageError("one code at a time, not " + std::to_string(codes.size()) + ": " + quoted(codes[0]) +
                        " " + quoted(codes[1]) + (codes.size() > 2 ? " ..." : ""));
  }
  request.code = codes.front();
  // Tested after the loop so that the order of --short and the output options does not matter.
  if (request.shortBars && !writesPrinterCommand(request)) {
    throw JanUsageError(
        "--short changes only the printer command, which --png, --svg, --modules and --check replace");
  }
  // The code comes first: the scale check works out its limit from the code's module count.
  checkCode(request);
  checkScale(request);
  return request;
}

bool writesPrinterCommand(const JanRequest& request) {
  // --short, --strict and --force are not outputs and leave the printer command in place.
  return !request.modules && !request.check && request.pngPath.empty() && request.svgPath.empty();
}

int maxPrinterScale(std::string_view code) {
  const std::size_t modules = JANTPL::modulePattern(code).size();
  // A code without a module pattern gives 0, which also avoids dividing by zero.
  return modules == 0 ? 0 : kMaxColumns / static_cast<int>(modules);
}

CheckReport checkReport(std::string_view code) {
  const std::string digit = JANTPL::checkDigit(code);
  CheckReport report;
  report.line = std::string(code) + ": check digit " + digit;
  // Without its own last digit there is nothing to compare, so matches keeps its default of true:
  // 490941128831 reports check digit 0 and the whole code 4909411288310.
  if (code.size() == 7 || code.size() == 12) {
    report.line += ", the whole code " + std::string(code) + digit;
  } else if (!code.empty() && code.back() == digit.front()) {
    report.line += ", matches";
  } else {
    report.matches = false;
    report.line += ", but the code ends in " + std::string(1, code.empty() ? ' ' : code.back());
  }
  return report;
}

std::string checkDigitWarning(const JanRequest& request) {
  const std::string& code = request.code;
  // --check prints its own verdict, so no warning is added even when a picture is drawn in the
  // same run.
  if (request.check || request.help || request.version || (code.size() != 13 && code.size() != 8)) return "";
  // The digit is worked out from the code without its last one, then compared with that last one:
  // 4909411288315 gets the warning with 0 as the right digit and 4909411288310 as the code.
  const std::string digit = JANTPL::checkDigit(code.substr(0, code.size() - 1));
  if (code.back() == digit.front()) return "";
  return "the check digit of " + code + " is wrong: it should be " + digit + " (" +
         code.substr(0, code.size() - 1) + digit + "); scanners will not read the code";
}

std::string janHelpText() {
  std::string text =
      "Usage: regiscan-jan [OPTIONS] CODE\n"
      "Writes the JAN (EAN-13 or EAN-8) bar code CODE, 13 or 8 digits with the check\n"
      "digit, to standard output as one ESC/P bit-image command (ESC * 33) for a 24-pin\n"
      "dot-matrix printer:\n"
      "  regiscan-jan 4909411288310 > /dev/usb/lp0\n"
      "\n";
  constexpr std::size_t kColumn = 15;
  for (const JanOption& o : janOptions()) {
    std::string left =
        "  " + std::string(o.name) + (o.valueName.empty() ? "" : "=" + std::string(o.valueName));
    // Pads the option to column 15: "  --scale=N" has 11 characters and gets 4 spaces. The
    // comparison comes before the subtraction because the sizes are unsigned; a name that reaches
    // the column still gets one space.
    text += left + std::string(kColumn > left.size() ? kColumn - left.size() : 1, ' ');
    text += wrapped(o.help, kColumn, kColumn) + "\n";
  }
  text +=
      "\n"
      "With --png, --svg, --modules or --check no printer command is written.\n"
      "A code whose check digit is wrong is drawn as given, with a warning.\n"
      "\nExit status:\n";
  for (const JanExitStatus& s : kJanExitStatuses)
    text += "  " + std::to_string(s.code) + "  " + std::string(s.meaning) + "\n";
  return text;
}

}  // namespace regiscan
