// regiscan's option table, assembled from its own options, the outputs' rows and the faces' rows,
// and the command line and --help read with it.

#include <string>
#include <vector>

#include "app/faces.h"
#include "app/messages.h"
#include "app/options.h"
#include "app/outputs.h"
#include "show/switches.h"

namespace regiscan {

namespace {

// The help of --display: the faces' words, "a window, the terminal, or nowhere (headless)".
std::string_view displayHelp() {
  static const std::string help = [] {
    std::string text = "where to show: ";
    std::span<const Face> all = faces();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i > 0) text += i + 1 == all.size() ? (all.size() > 2 ? ", or " : " or ") : ", ";
      text += all[i].help;
    }
    return text;
  }();
  return help;
}

// --display, then the program's own options, the outputs', the faces' and the rest of the
// program's.
std::vector<OptionInfo> assembled() {
  std::vector<OptionInfo> table;
  table.push_back(OptionInfo{
      "display", "", "auto", displayHelp(), displayChoices(),
      [](Options& o, const std::string&, std::size_t c) { o.display = c == 0 ? nullptr : &faces()[c - 1]; }});
  for (const OptionInfo& o : programOptionsBefore()) table.push_back(o);
  for (const OutputKind& kind : outputKinds())
    table.push_back(outputRow(kind.option, kind.valueName, kind.help));
  for (const Face& face : faces()) {
    for (const FaceOption& option : face.options) table.push_back(optionRow(option));
  }
  for (const OptionInfo& o : programOptionsAfter()) table.push_back(o);
  return table;
}

}  // namespace

std::span<const OptionInfo> optionTable() {
  static const std::vector<OptionInfo> table = assembled();
  return table;
}

Options parseCommandLine(const std::vector<std::string>& words) {
  Options o = parseOptions(words, optionTable());
  if (RunOutputs::writesStandardOutput(o.outputs) && o.display && o.display->live) {
    throw UsageError("--trace=-: writing the trace to standard output needs --display=none");
  }
  return o;
}

namespace {

constexpr std::size_t kHelpColumns = 80;
constexpr std::size_t kHelpIndent = 22;
constexpr std::size_t kExitStatusIndent = 9;

// A name in the first column and its help after it; a name too long for the first column puts
// its help on the next line.
std::string helpLine(const std::string& left, std::string_view help, std::size_t indent = kHelpIndent) {
  std::string line = left;
  if (left.size() < indent) {
    line += std::string(indent - left.size(), ' ');
  } else {
    line += "\n" + std::string(indent, ' ');
  }
  return line + wrapped(help, indent, indent, kHelpColumns) + "\n";
}

}  // namespace

std::string helpText() {
  std::string text =
      "Usage: regiscan [SWITCHES] [OPTIONS]\n"
      "A supermarket checkout as a screen saver: random groceries, their JAN bar codes,\n"
      "the register's beep, and the bill when a key is pressed.\n\n"
      "Switches (anywhere in the other words, any case):\n";
  for (const auto& s : switchRules()) text += helpLine("  " + std::string(s.text), switchHelp(s));
  text += "\nOptions (a value after = or as the next word):\n";
  for (const auto& o : optionTable()) {
    std::string value = valueText(o);
    std::string help(o.help);
    if (!o.defaultValue.empty()) help += " (default " + std::string(o.defaultValue) + ")";
    text += helpLine("  --" + std::string(o.name) + (value.empty() ? "" : "=" + value), help);
  }
  text += "\nExit status:\n";
  for (const auto& s : exitStatusTable())
    text += helpLine("  " + exitCodeText(s), s.meaning, kExitStatusIndent);
  return text;
}

}  // namespace regiscan
