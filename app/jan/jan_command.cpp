#include "app/jan/jan_command.h"

#include <algorithm>
#include <cstdio>

#include "barcode/jantpl.h"

namespace regiscan {

namespace {

// The most columns the two count bytes of the bit-image string can announce.
constexpr int kMaxColumns = 65535;

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A scale is written in decimal digits only; anything above the largest count stays above it.
int parseScale(const std::string& word, const std::string& value) {
  if (value.empty() || !allDigits(value)) {
    throw JanUsageError(word + ": the scale must be a whole number of at least 1");
  }
  long long scale = 0;
  for (char c : value) scale = std::min<long long>(scale * 10 + (c - '0'), kMaxColumns + 1LL);
  if (scale < 1) throw JanUsageError(word + ": the scale must be a whole number of at least 1");
  if (scale > kMaxColumns) {
    throw JanUsageError(word + " is too large: the printer command counts at most " +
                        std::to_string(kMaxColumns) + " columns");
  }
  return static_cast<int>(scale);
}

std::string describeByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x21 && byte < 0x7F) return std::string("'") + c + "'";
  char hex[16];
  std::snprintf(hex, sizeof hex, "byte 0x%02X", byte);
  return hex;
}

void checkCode(const JanRequest& request) {
  const std::string& code = request.code;
  const auto bad = std::find_if(code.begin(), code.end(), [](char c) { return c < '0' || c > '9'; });
  if (bad != code.end()) {
    throw JanUsageError("the code " + quoted(code) + " holds " + describeByte(*bad) + " at position " +
                        std::to_string(bad - code.begin() + 1) + ", which is not a digit");
  }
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

JanRequest parseJanArguments(const std::vector<std::string>& words) {
  JanRequest request;
  std::vector<std::string> codes;
  for (const std::string& word : words) {
    if (word.size() < 2 || word[0] != '-') {
      codes.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const bool hasValue = equals != std::string::npos;
    const std::string value = hasValue ? word.substr(equals + 1) : std::string();
    if (name == "--scale" || name == "--png" || name == "--svg") {
      if (!hasValue || value.empty()) {
        throw JanUsageError(name + " needs a value: " + name + (name == "--scale" ? "=N" : "=FILE"));
      }
      if (name == "--scale") request.scale = request.pixelsPerModule = parseScale(word, value);
      if (name == "--png") request.pngPath = value;
      if (name == "--svg") request.svgPath = value;
      continue;
    }
    bool* flag = name == "--short"     ? &request.shortBars
                 : name == "--modules" ? &request.modules
                 : name == "--check"   ? &request.check
                 : name == "--help"    ? &request.help
                 : name == "--version" ? &request.version
                                       : nullptr;
    if (!flag) throw JanUsageError("unknown option " + word + " (regiscan-jan --help lists the options)");
    if (hasValue) throw JanUsageError(name + " takes no value: " + word);
    *flag = true;
  }
  if (request.help || request.version) return request;
  if (codes.empty()) throw JanUsageError("no code given (usage: regiscan-jan [OPTIONS] CODE)");
  if (codes.size() > 1) {
    throw JanUsageError("one code at a time, not " + std::to_string(codes.size()) + ": " + quoted(codes[0]) +
                        " " + quoted(codes[1]) + (codes.size() > 2 ? " ..." : ""));
  }
  request.code = codes.front();
  if (request.shortBars && !writesPrinterCommand(request)) {
    throw JanUsageError(
        "--short changes only the printer command, which --png, --svg, --modules and --check replace");
  }
  checkCode(request);
  checkScale(request);
  return request;
}

bool writesPrinterCommand(const JanRequest& request) {
  return !request.modules && !request.check && request.pngPath.empty() && request.svgPath.empty();
}

int maxPrinterScale(std::string_view code) {
  const std::size_t modules = JANTPL::modulePattern(code).size();
  return modules == 0 ? 0 : kMaxColumns / static_cast<int>(modules);
}

CheckReport checkReport(std::string_view code) {
  const std::string digit = JANTPL::checkDigit(code);
  CheckReport report;
  report.line = std::string(code) + ": check digit " + digit;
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

std::string janHelpText() {
  std::string text =
      "Usage: regiscan-jan [OPTIONS] CODE\n"
      "Writes the JAN (EAN-13 or EAN-8) bar code CODE, 13 or 8 digits with the check digit, to\n"
      "standard output as one ESC/P bit-image command (ESC * 33) for a 24-pin dot-matrix printer:\n"
      "  regiscan-jan 4909411288310 > /dev/usb/lp0\n"
      "\n";
  text += "  --scale=N    printer columns per module (default 1; at most " +
          std::to_string(kMaxColumns / JANTPL::kJan13Modules) + " for 13 digits, " +
          std::to_string(kMaxColumns / JANTPL::kJan8Modules) + " for 8);\n";
  text += "               for --png and --svg, pixels per module (default " +
          std::to_string(kDefaultPixelsPerModule) + "; at most " + std::to_string(kMaxPngScale) +
          " for --png)\n";
  text +=
      "  --short      bars only 6 dots high (dots 10 to 15 of the 24) in the printer command\n"
      "  --png=FILE   draw the code as a PNG: the bars, their quiet zones and the digits under them\n"
      "  --svg=FILE   draw the code as an SVG, the same way\n"
      "  --modules    print the code's 95 (13 digits) or 67 (8 digits) modules as 1 (bar) and 0 (space)\n"
      "  --check      print the check digit of CODE, given with it (13 or 8 digits) or without it\n"
      "               (12 or 7), and whether the code's own last digit matches\n"
      "  --help       print this help\n"
      "  --version    print the version\n"
      "\n"
      "With --png, --svg, --modules or --check no printer command is written.\n"
      "Exit codes: 0 done; 1 the code's check digit is wrong (--check); 2 a usage error or an\n"
      "output that cannot be written.\n";
  return text;
}

}  // namespace regiscan
