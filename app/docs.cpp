#include "app/docs.h"

#include <string_view>

#include "app/options.h"

namespace regiscan {

namespace {

// Text for a man page line: backslashes and hyphens escaped, a leading dot or quote protected.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string xml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

const SwitchInfo& switchNamed(std::string_view name) {
  for (const auto& s : switchTable()) {
    if (s.name == name) return s;
  }
  return switchTable().front();
}

}  // namespace

std::string manualPage() {
  std::string m =
      ".TH REGISCAN 6 \"2026\" \"regiscan 1.0\" \"Screen savers\"\n"
      ".SH NAME\n"
      "regiscan \\- a supermarket checkout as a screen saver\n"
      ".SH SYNOPSIS\n"
      ".B regiscan\n"
      "[\\fISWITCHES\\fR] [\\fIOPTIONS\\fR]\n"
      ".SH DESCRIPTION\n"
      "Random groceries come down the counter: each item's JAN bar code is drawn at a random place on a\n"
      "640 \\(mu 400 screen, the register beeps, the item's name and price appear under the code and a\n"
      "notice runs along the top or the bottom row.\n"
      "Any key ends the show with the bill: the amount with 3% tax, the money received, the change and a\n"
      "farewell.\n"
      "Every run plays the same sequence of items.\n"
      ".PP\n"
      "The show runs in a window, in a text terminal or headless.\n"
      "Words that begin with \\fB\\-\\-\\fR are options; all other words are searched for the switches.\n"
      ".SH SWITCHES\n"
      "Switches are found anywhere in the words that are not options, in any case.\n";
  for (const auto& s : switchTable()) {
    m += ".TP\n.B " + roff(s.name) + "\n" + roff(s.help) + "\n";
  }
  m += ".SH OPTIONS\n";
  for (const auto& o : optionTable()) {
    m += ".TP\n.B \\-\\-" + roff(o.name);
    if (!o.valueName.empty()) m += "=\\fI" + roff(o.valueName) + "\\fR";
    m += "\n" + roff(o.help);
    if (!o.defaultValue.empty()) m += " (default " + roff(o.defaultValue) + ")";
    m += "\n";
  }
  m +=
      ".SH XSCREENSAVER\n"
      "Inside XScreenSaver regiscan draws into the window named by the environment variable\n"
      ".B XSCREENSAVER_WINDOW\n"
      "or by \\fB\\-root\\fR and \\fB\\-window\\-id\\fR \\fIID\\fR, and ends at once on SIGTERM.\n"
      "Add the line\n"
      ".RS\n.B regiscan \\-\\-root /s\n.RE\n"
      "to the \\fBprograms\\fR list of \\fI~/.xscreensaver\\fR to find it in the list of screen savers,\n"
      "silent: a saver that beeps in an empty office is not welcome.\n"
      ".SH EXIT STATUS\n"
      "0 after the bill or at the end of redirected input; 2 for a usage error or an output that cannot be\n"
      "written; 255 after a fatal error (\"Overflow\" after some ten million items).\n"
      ".SH SEE ALSO\n"
      ".BR regiscan\\-jan (1),\n"
      ".BR xscreensaver (1)\n";
  return m;
}

std::string xscreensaverSettings() {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<screensaver name=\"regiscan\" _label=\"Regiscan\">\n"
      "  <command arg=\"--root\"/>\n"
      "  <boolean id=\"silent\" _label=\"" + xml(switchNamed("/s").help) + "\" arg-set=\"/s\"/>\n"
      "  <boolean id=\"altbeep\" _label=\"" + xml(switchNamed("/f").help) + "\" arg-set=\"/f\"/>\n"
      "  <select id=\"pause\">\n"
      "    <option id=\"pause0\" _label=\"No pause between items\"/>\n";
  for (const char* name : {"/1", "/2", "/3", "/4", "/5"}) {
    std::string id = std::string("pause") + (name + 1);
    x += "    <option id=\"" + id + "\" _label=\"" + xml(switchNamed(name).help) + "\" arg-set=\"" + name + "\"/>\n";
  }
  x +=
      "  </select>\n"
      "  <_description>\n"
      "A supermarket checkout: random groceries, their JAN bar codes, the register's beep and a notice\n"
      "line; a key shows the bill with 3% tax, the money received and the change.\n"
      "Add it to your list as \"regiscan --root /s\" to keep it silent.\n"
      "  </_description>\n"
      "</screensaver>\n";
  return x;
}

}  // namespace regiscan
