/*
 * Builds three texts in memory and returns them as strings: two man pages in roff markup and an
 * XML settings file. Each joins fixed prose, written directly as markup, to rows taken from the
 * tables that also drive the command line, so a new option or switch row reaches the man page
 * without a change here. Text from those tables goes through roff() or xml() on its way in, while
 * the fixed prose must not, since its escapes are already in place. The public functions share no
 * state and may be called in any order.
 */
#include "app/docs.h"

#include <string_view>

#include "app/faces.h"
#include "app/jan/jan_command.h"
#include "app/options.h"
#include "app/outputs.h"
#include "app/release.h"
#include "show/switches.h"

namespace regiscan {

namespace {

// Where the show runs, from the faces: "in a window, in a text terminal or headless".
std::string facesRun() {
  std::string text;
  std::span<const Face> all = faces();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The last face gets " or " without a comma and earlier ones ", ". Three faces read "A, B or
    // C", and a build with the headless face alone gives just "headless", with no separator.
    if (i > 0) text += i + 1 == all.size() ? " or " : ", ";
    text += all[i].manual;
  }
  return text;
}

// Text for a man page line: backslashes and hyphens escaped, a leading dot or quote protected.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    // One pass over the input, so the backslashes added here are never escaped again. A bare
    // backslash would start a roff escape, and a bare hyphen may be set as a typographic hyphen,
    // which breaks an option copied from the page: "--root" becomes "\-\-root".
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // A line that starts with a dot or an apostrophe is a request to roff and would vanish from the
  // page. The zero-width \& in front prevents that and prints nothing, so it does no harm when the
  // text follows ".B " either. Only the start of the text is looked at, so callers pass text meant
  // for a single line.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// Bold text for a man page.
std::string bold(std::string_view text) { return "\\fB" + roff(text) + "\\fR"; }

// The first output whose `flag` is set.
const OutputKind& outputWhere(bool OutputKind::*flag) {
  // The flag is a pointer to a bool member, so one search serves both standardOutput and folder.
  // When no row has the flag, the first row is returned to keep the reference valid, which needs a
  // table with at least one row.
  for (const OutputKind& kind : outputKinds()) {
    if (kind.*flag) return kind;
  }
  return outputKinds().front();
}

// Escapes text for an attribute in double quotes, which is why the quote is replaced and the
// apostrophe is not. Other bytes pass unchanged into a file that declares ISO-8859-1, so a label
// beyond ASCII would be read in that charset.
std::string xml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A manual page's title line: its name and section, the release's date and version, and the manual
// it belongs to.
std::string titleLine(const std::string& page, const std::string& manual) {
  // The date and version macros must be string literals, because they are joined to their
  // neighbours at compile time. The page argument stays unquoted so that "REGISCAN 6" becomes two
  // arguments of .TH, name and section; the manual's name is quoted because it contains a space.
  // Nothing is escaped here, so callers pass finished markup.
  return ".TH " + page + " \"" REGISCAN_RELEASE_DATE "\" \"regiscan " REGISCAN_VERSION "\" \"" + manual +
         "\"\n";
}

// An element of the settings file on one line, or its last attribute on the next when the line
// would pass 80 columns.
std::string control(const std::string& head, const std::string& last) {
  // The 1 is the joining space; the newline is not counted. A head of 50 characters and a last
  // attribute of 29 make exactly 80 and stay on one line, while one of 30 moves down.
  if (head.size() + 1 + last.size() <= 80) return head + " " + last + "\n";
  // The continuation is set 8 columns deeper than the element: 10 spaces under a boolean indented
  // by 2, 12 under an option indented by 4.
  std::size_t indent = head.find_first_not_of(' ') + 8;
  return head + "\n" + std::string(indent, ' ') + last + "\n";
}

}  // namespace

// Assembles the page section by section. Requests count only at the start of a line, so every
// piece appended must end with a newline before the next one begins with a dot.
std::string manualPage() {
  // The page below its title line, which goes before it on the way out.
  std::string m =
      ".SH NAME\n"
      "regiscan \\- a supermarket checkout as a screen saver\n"
      ".SH SYNOPSIS\n"
      ".B regiscan\n"
      "[\\fISWITCHES\\fR] [\\fIOPTIONS\\fR]\n"
      ".SH DESCRIPTION\n"
      "Random groceries come down the counter: each item's JAN bar code is drawn at a\n"
      "random place on a 640 \\(mu 400 screen, the register beeps, the item's name and\n"
      "price appear under the code and a notice runs along the top or the bottom row.\n"
      "Any key ends the show with the bill: the amount with 3% tax, the money\n"
      "received, the change and a farewell.\n"
      "In a window the bill stays on view until a key or the window's close button\n"
      "ends the program.\n"
      "In a window of its own, F11 or Alt+Enter takes the window to the whole screen\n"
      "and back; neither is a key of the show.\n"
      "Every run plays the same sequence of items.\n"
      ".PP\n"
      "The show runs " +
      facesRun() +
      ".\n"
      "Words that begin with \\fB\\-\\-\\fR are options, and so are \\fB\\-root\\fR,\n"
      "\\fB\\-window\\-id\\fR, \\fB\\-h\\fR, \\fB\\-help\\fR and \\fB\\-?\\fR;\n"
      "all other words are searched for the switches.\n"
      "An option's value follows its name after \\fB=\\fR or as the next word.\n"
      ".SH SWITCHES\n"
      "Switches are found anywhere in the words that are not options, in any case.\n";
  // .TP takes the next line as the tag and what follows as its indented body, so each switch gives
  // one line of each.
  for (const auto& s : switchRules()) {
    m += ".TP\n.B " + roff(s.text) + "\n" + roff(switchHelp(s)) + "\n";
  }
  m += ".SH OPTIONS\n";
  for (const auto& o : optionTable()) {
    // Names in this table carry no dashes, so they are added here, already escaped.
    m += ".TP\n.B \\-\\-" + roff(o.name);
    // An empty value text means a flag, which is shown without "=".
    if (std::string value = valueText(o); !value.empty()) m += "=\\fI" + roff(value) + "\\fR";
    m += "\n" + roff(o.help);
    // Follows the same rule as helpText(), so both show a default for the same options; the
    // display row ends with "(default auto)".
    if (!o.defaultValue.empty()) m += " (default " + roff(o.defaultValue) + ")";
    m += "\n";
  }
  // From here to the exit statuses the page is mostly fixed prose that follows no table. A change
  // in how the program places its picture, handles outputs or uses a terminal has to be made here
  // by hand.
  m += ".SH PICTURE\n"
       "The window, the root window and XScreenSaver's, the web page and the Windows\n"
       "screen saver place the picture by one rule, centred on black.\n"
       "With \\fB\\-\\-scale=fit\\fR, the default, it is as large as fits: at whole columns\n"
       "(every bar exactly its width, the lines squeezed by at most a quarter) where those\n"
       "fill at least 90% of what fits, else at any scale, drawn sharp, each pixel a block\n"
       "of whole screen pixels with at most one blended pixel at its edges.\n"
       "With \\fB\\-\\-scale=whole\\fR it keeps square whole pixels, the largest whole\n"
       "scale that fits; with \\fB\\-\\-scale=\\fR\\fIN\\fR a window opens at N pixels a pixel\n"
       "and keeps that scale at any size.\n"
       "The terminal's graphics keep their own rule.\n";
  // The outputs named here are the rows that write to standard output and into a folder.
  m += ".SH OUTPUTS\n"
       "Every output is checked before anything is opened or drawn: its folder must be\n"
       "there and writable, it must not be a folder, and no two outputs may name one file\n"
       "(standard output counts, for " +
       bold("--" + std::string(outputWhere(&OutputKind::standardOutput).option) + "=-") +
       " and the text plane, and so does\n"
       "a name a frame of " +
       bold("--" + std::string(outputWhere(&OutputKind::folder).option)) +
       " takes).\n"
       "A snapshot, a frame and a recording appear whole: each is made under a temporary\n"
       "name beside the file and renamed over it (through a symbolic link, onto the file\n"
       "it names); a device or a FIFO is written in place.\n"
       "The trace and the sound go straight into their files, the trace pass by pass in a\n"
       "live show; on a FIFO they need its reader when the run starts.\n"
       "A snapshot, a frame or a recording on a FIFO waits for its reader, but an ending\n"
       "signal ends the wait.\n"
       "A WAV file holds at most 4 GiB, about 12 h 25 min of sound: there the sound stops,\n"
       "the file stays valid, and the run ends with exit status 2.\n"
       "Whatever ends the run (a key, the end of input, a signal, a failed output), every\n"
       "output is finished: whole trace lines, a WAV header that matches its samples, the\n"
       "recording complete, no temporary file left.\n";
  // This section stands in the page of every build, with or without the terminal face; the
  // sentence from facesRun() and the option rows are what follow the build. The two picture
  // heights come from 16 pixel lines a text row: 25 rows make 400, 24 make 384.
  m += ".SH TERMINAL\n"
       "In a terminal the show needs 80 x 24 characters.\n"
       "With \\fB\\-\\-graphics=auto\\fR it draws kitty graphics or sixel images where the\n"
       "terminal answers for them and its text area holds the picture (640 x 400 pixels, or\n"
       "640 x 384 in 24 rows), and character cells otherwise; a kitty image that does not fit\n"
       "is scaled by the terminal over the cells that hold it.\n"
       "What the terminal's terminfo entry does not list, the show does without: colours\n"
       "(then reverse video), erasing in the background colour (then every cell is written),\n"
       "the alternate screen and the hidden cursor.\n"
       "In xterm and mlterm, which draw block elements from the font, the cells use none; the Linux\n"
       "console gets the full and half blocks of its font, and shows the Japanese text as ?.\n"
       "Without a sound device the terminal's bell stands in for the beeper.\n"
       "A terminal that\n"
       ".B TERM\n"
       "names as dumb, or whose terminfo entry has no cursor addressing, cannot show the\n"
       "show, nor can one without\n"
       ".BR TERM ;\n"
       "use \\fB\\-\\-display=none\\fR there.\n"
       "The text is written in the charset of the locale: UTF-8, or another that the C\n"
       "library converts to (EUC-JP, Latin-1), with ? for what that charset lacks; nothing\n"
       "is said of it at run time.\n";
  // The line to add carries --root, as does the command element in xscreensaverSettings(); the two
  // should change together.
  m += ".SH XSCREENSAVER\n"
       "Inside XScreenSaver regiscan draws into the window named by the environment\n"
       "variable\n"
       ".B XSCREENSAVER_WINDOW\n"
       "or by \\fB\\-\\-root\\fR and \\fB\\-\\-window\\-id\\fR \\fIID\\fR, and ends at once on\n"
       "SIGTERM.\n"
       "Add the line\n"
       ".RS\n.B regiscan \\-\\-root \\-\\-silent\n.RE\n"
       "to the \\fBprograms\\fR list of \\fI~/.xscreensaver\\fR to find it in the list of\n"
       "screen savers, silent: a saver that beeps in an empty office is not welcome.\n"
       ".PP\n"
       "XScreenSaver's settings dialog reads the settings file \\fIregiscan.xml\\fR only\n"
       "from its own folder, \\fI/usr/share/xscreensaver/config\\fR.\n"
       "When regiscan is installed elsewhere (under \\fI~/.local\\fR, say), copy\n"
       "\\fIshare/xscreensaver/config/regiscan.xml\\fR from there into that folder.\n"
       ".SH EXIT STATUS\n";
  for (const auto& s : exitStatusTable())
    m += ".TP\n.B " + roff(exitCodeText(s)) + "\n" + roff(s.meaning) + "\n";
  // .PP closes the indented list of statuses, so this paragraph returns to the normal margin
  // instead of joining the last entry.
  m += ".PP\n"
       "A failed output comes first: the status is 2 when an output failed, whether a key, a signal,\n"
       "the embedding window going or a fatal error ended the run; an output that only waited for\n"
       "its reader when an ending signal came keeps what it wrote and is no failure.\n"
       ".SH SEE ALSO\n"
       ".BR regiscan\\-jan (1),\n"
       ".BR xscreensaver (1)\n";
  // The .TH line sets up the page and has to precede the first .SH, so it is put in front of the
  // finished body.
  return titleLine("REGISCAN 6", "Screen savers") + m;
}

// Has the same shape as manualPage(), but draws on janOptions() and kJanExitStatuses, so the two
// programs' options never mix.
std::string janManualPage() {
  // The page below its title line, which goes before it on the way out.
  std::string m =
      ".SH NAME\n"
      "regiscan\\-jan \\- JAN bar codes for a dot-matrix printer, as PNG or as SVG\n"
      ".SH SYNOPSIS\n"
      ".B regiscan\\-jan\n"
      "[\\fIOPTIONS\\fR] \\fICODE\\fR\n"
      ".SH DESCRIPTION\n"
      "Writes the JAN (EAN\\-13 or EAN\\-8) bar code \\fICODE\\fR, 13 or 8 digits with the\n"
      "check digit, to standard output as one ESC/P bit\\-image command (ESC * 33) for a\n"
      "24\\-pin dot\\-matrix printer, or draws it as a PNG or an SVG with its quiet zones and\n"
      "digits.\n"
      "A code whose check digit is wrong is still drawn as given, with a warning that names\n"
      "the right digit (the checkout show's catalogue holds five such codes); \\fB\\-\\-strict\\fR\n"
      "refuses it.\n"
      "The printer command is not written to a terminal unless \\fB\\-\\-force\\fR is given.\n"
      ".SH OPTIONS\n";
  for (const JanOption& o : janOptions()) {
    // These names already include their dashes, unlike those of optionTable(), so no prefix is
    // added: "--scale" with the value name "N" comes out as "\-\-scale=\fIN\fR".
    m += ".TP\n.B " + roff(o.name);
    if (!o.valueName.empty()) m += "=\\fI" + roff(o.valueName) + "\\fR";
    m += "\n" + roff(o.help) + "\n";
  }
  // The example code has a correct check digit: its odd places sum to 20 and its even places to
  // 30, and 20 + 3 x 30 = 110 needs 0 to reach a multiple of ten. A replacement must pass the same
  // sum, or the example would print a warning.
  m += ".SH EXAMPLES\n"
       ".TP\n.B regiscan\\-jan 4909411288310 > /dev/usb/lp0\n"
       "prints the code on the printer.\n"
       ".TP\n.B regiscan\\-jan \\-\\-png=code.png \\-\\-scale=4 4909411288310\n"
       "draws it four pixels to a module.\n"
       ".SH EXIT STATUS\n";
  // The status is a plain number without hyphens or dots, so only its meaning needs roff().
  for (const JanExitStatus& s : kJanExitStatuses) {
    m += ".TP\n.B " + std::to_string(s.code) + "\n" + roff(s.meaning) + "\n";
  }
  m += ".SH SEE ALSO\n"
       ".BR regiscan (6)\n";
  // The hyphen is escaped by hand because titleLine() copies the name as it is.
  return titleLine("REGISCAN\\-JAN 1", "User Commands") + m;
}

// Walks the option table twice: first for options that spell a switch, then for face options that
// have labels for their choices. Options that are neither do not appear in the dialog. An arg-set
// attribute is what a control adds to the command line when chosen; a control left at its default
// adds nothing to the fixed --root.
std::string xscreensaverSettings() {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n\n"
      "<screensaver name=\"regiscan\" _label=\"Regiscan\">\n\n"
      "  <command arg=\"--root\"/>\n\n";
  // The switches spelled as options: a flag is a check box, one with choices a menu.
  for (const auto& o : optionTable()) {
    if (o.spells.empty()) continue;
    std::string id(o.name);
    if (o.choices.empty()) {
      // The rule supplies the label and is used without a test, so a flag's spells must be the
      // text of a known switch.
      const SwitchRule* rule = switchRule(o.spells);
      x += control("  <boolean id=\"" + id + "\" _label=\"" + xml(switchLabel(*rule)) + "\"",
                   "arg-set=\"--" + id + "\"/>") +
           "\n";
      continue;
    }
    // The first entry has no arg-set: choosing it leaves the option out. Its id is the option's
    // name followed by 0, so a choice spelled "0" would produce the same id twice.
    x += "  <select id=\"" + id + "\">\n    <option id=\"" + id + "0\" _label=\"No " + id +
         " between items\"/>\n";
    for (std::string_view choice : o.choices) {
      // A switch with choices is looked up by its stem joined to the choice, so every choice in
      // the row needs a switch rule of that joined spelling.
      const SwitchRule* rule = switchRule(std::string(o.spells) + std::string(choice));
      // Name and choice go into the attributes unescaped, unlike the label, so they must be free
      // of quotes, ampersands and angle brackets.
      std::string arg = "--" + id + "=" + std::string(choice);
      x += control(
          "    <option id=\"" + id + std::string(choice) + "\" _label=\"" + xml(switchLabel(*rule)) + "\"",
          "arg-set=\"" + arg + "\"/>");
    }
    x += "  </select>\n\n";
  }
  // The faces' choices that the settings offer: a menu, its first entry the default.
  for (const auto& o : optionTable()) {
    if (!o.face || o.face->choiceLabels.empty()) continue;
    std::string id(o.name);
    x += "  <select id=\"" + id + "\">\n";
    // Labels pair with choices by position, so both lists must keep the same order. The shorter
    // one sets the length: three choices with two labels give two entries, and the third choice
    // stays available on the command line only.
    for (std::size_t i = 0; i < o.choices.size() && i < o.face->choiceLabels.size(); ++i) {
      std::string choice(o.choices[i]);
      std::string head =
          "    <option id=\"" + id + "-" + choice + "\" _label=\"" + xml(o.face->choiceLabels[i]) + "\"";
      // Entry 0 adds no argument, so the program's own default applies. The option's default must
      // therefore stay first in its choices, or this entry would start something other than its
      // label says.
      x += i == 0 ? head + "/>\n" : control(head, "arg-set=\"--" + id + "=" + choice + "\"/>");
    }
    x += "  </select>\n\n";
  }
  // This text does not pass through xml(), so an ampersand or angle bracket added to it has to be
  // written as an entity.
  x += "  <_description>\n"
       "A supermarket checkout: random groceries come down the counter, each with\n"
       "its JAN bar code drawn at a random place, its name and price, the register's\n"
       "beep, and a notice running along the top or the bottom row. Every run plays\n"
       "the same sequence of items.\n"
       "  </_description>\n"
       "</screensaver>\n";
  return x;
}

}  // namespace regiscan
