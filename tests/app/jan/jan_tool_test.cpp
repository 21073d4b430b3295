// regiscan-jan as a user runs it: the built tool, what it writes, and what real readers make of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "barcode/jantpl.h"
#include "output/png_writer.h"
#include "tests/app/jan/jan_test_support.h"
#include "tests/barcode/bit_image_reader.h"
#include "tests/support/tools.h"

namespace regiscan {
namespace {

using jantest::catalogueCodes;
using jantest::fileText;
using jantest::runJan;
using jantest::TempFolder;
using jantest::ToolResult;
using jantest::zbarRead;
using jantest::ZintCode;

// The catalogue holds 31 codes, five of them with a wrong check digit.
TEST(JanTool, FixtureHoldsTheCatalogue) {
  // An unreadable fixture yields an empty list, and the loops over catalogueCodes() in the other
  // tests would then pass without checking anything. This count makes that failure visible.
  ASSERT_EQ(catalogueCodes().size(), 31u);
  int wrong = 0;
  for (const ZintCode& c : catalogueCodes()) wrong += c.checkDigitRight() ? 0 : 1;
  EXPECT_EQ(wrong, 5);
}

// Compares the tool's standard output byte for byte with what the JANTPL functions return for the
// same code and scale, so anything extra on standard output, even a line end, fails here.
TEST(JanTool, PrinterCommandIsTheLibrarysBitImage) {
  struct Case {
    const char* options;
    float scale;
    bool shortBars;
  };
  for (const ZintCode& c : catalogueCodes()) {
    // No option and --scale=1 expect the same bytes, which pins the printer command's default
    // scale to 1. The pictures have a different default, 3.
    for (Case k : {Case{"", 1, false}, Case{"--scale=1", 1, false}, Case{"--scale=3", 3, false},
                   Case{"--short", 1, true}, Case{"--scale=3 --short", 3, true}}) {
      ToolResult r = runJan(std::string(k.options) + " " + c.code);
      ASSERT_EQ(r.exitCode, 0) << c.code << " " << k.options << ": " << r.err;
      // A wrong check digit is drawn as given, with one line of warning naming the right digit.
      EXPECT_EQ(r.err, c.checkDigitRight() ? ""
                                           : "regiscan-jan: warning: the check digit of " + c.code +
                                                 " is wrong: it should be " + c.encoded.back() + " (" +
                                                 c.encoded + "); scanners will not read the code\n")
          << c.code;
      // The expected image is built from c.code and not c.encoded, because a wrong check digit has
      // to reach the printer unchanged.
      const std::string expected =
          k.shortBars ? JANTPL::janBitImageShort(c.code, k.scale) : JANTPL::janBitImage(c.code, k.scale);
      EXPECT_EQ(r.out, expected) << c.code << " " << k.options;
    }
    // The columns a printer would print are zint's modules.
    if (c.checkDigitRight()) {
      // The fixture's modules belong to c.encoded, so they can be compared only where that equals
      // the code that was passed in.
      EXPECT_EQ(JANTPL::testing::columnsAsModules(runJan(c.code).out, JANTPL::testing::kFullBar), c.modules);
      EXPECT_EQ(
          JANTPL::testing::columnsAsModules(runJan("--scale=3 " + c.code).out, JANTPL::testing::kFullBar, 3),
          c.modules);
    }
  }
}

// Pins the largest scale for each length of code from both sides: the last one that works and the
// first one that is refused. The column count has to fit in two bytes, at most 65535.
TEST(JanTool, LargestScalesFillTheCountBytes) {
  struct Case {
    const char* code;
    int scale;
    std::size_t columns;  // scale x 95 or scale x 67
  };
  // 689 x 95 = 65455 columns still fit, while 690 x 95 = 65550 would not. For 8 digits 978 x 67 =
  // 65526 fits and 979 x 67 = 65593 does not.
  for (Case c : {Case{"4909411288310", 689, 65455}, Case{"49259162", 978, 65526}}) {
    ToolResult r = runJan("--scale=" + std::to_string(c.scale) + " " + c.code);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(JANTPL::testing::headerCount(r.out), c.columns);
    // The command is 5 bytes of header and then 3 bytes for each column, so 65455 columns make
    // 196,370 bytes.
    EXPECT_EQ(r.out.size(), 5 + 3 * c.columns);
    // One step above the limit has to fail before a byte is written, and the message has to name
    // the largest scale that does fit, such as "689 per module".
    ToolResult over = runJan("--scale=" + std::to_string(c.scale + 1) + " " + c.code);
    EXPECT_EQ(over.exitCode, 2);
    EXPECT_EQ(over.out, "");
    EXPECT_NE(over.err.find("--scale=" + std::to_string(c.scale + 1) + " is too large"), std::string::npos)
        << over.err;
    EXPECT_NE(over.err.find(std::to_string(c.scale) + " per module"), std::string::npos) << over.err;
  }
}

TEST(JanTool, ModulesAreZintsForRightCodes) {
  for (const ZintCode& c : catalogueCodes()) {
    ToolResult r = runJan("--modules " + c.code);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (c.checkDigitRight()) {
      EXPECT_EQ(r.out, c.modules + "\n") << c.code;
    } else {
      // Only the last digit differs from what zint drew for the corrected code: 7 modules before the end
      // guard.
      ASSERT_EQ(r.out.size(), 96u);
      // 85 is where the last digit's cell starts: 3 modules of start guard, 6 x 7 of left digits,
      // 5 of centre guard and 5 x 7 of right digits. The cell covers modules 85 to 91 and the end
      // guard 92 to 94.
      EXPECT_EQ(r.out.substr(0, 85), c.modules.substr(0, 85)) << c.code;
      EXPECT_NE(r.out.substr(85, 7), c.modules.substr(85, 7)) << c.code;
      EXPECT_EQ(r.out.substr(92), "101\n");
    }
  }
}

// With --check the exit code carries the answer: 0 when the digit matches or there was none to
// compare, 1 when it differs. 2 stays reserved for usage errors and failed output.
TEST(JanTool, CheckTellsTheDigitAndWhetherItMatches) {
  struct Case {
    const char* code;
    int exitCode;
    const char* line;
  };
  for (Case c : {
           // Without its check digit a code has 12 or 7 digits, and the tool completes it. For
           // 4925916 the digits weighted 3, 1, 3, 1, 3, 1, 3 add up to 78, and 2 more reach the
           // next multiple of ten, hence 49259162.
           Case{"490941128831", 0, "490941128831: check digit 0, the whole code 4909411288310\n"},
           Case{"4909411288310", 0, "4909411288310: check digit 0, matches\n"},
           Case{"49259162", 0, "49259162: check digit 2, matches\n"},
           Case{"4925916", 0, "4925916: check digit 2, the whole code 49259162\n"},
           Case{"4989138052025", 1, "4989138052025: check digit 9, but the code ends in 5\n"},
           Case{"49259163", 1, "49259163: check digit 2, but the code ends in 3\n"},
       }) {
    ToolResult r = runJan(std::string("--check ") + c.code);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.code << ": " << r.err;
    EXPECT_EQ(r.out, c.line);
  }
  // Every catalogue code: the digit zint expects, and a mismatch exactly where zint corrected the code.
  for (const ZintCode& c : catalogueCodes()) {
    ToolResult r = runJan("--check " + c.code);
    EXPECT_EQ(r.exitCode, c.checkDigitRight() ? 0 : 1) << c.code;
    // 15 is the length of ": check digit " plus the digit itself. The rest of the line depends on
    // whether the digit matches, which the exit code has already settled.
    EXPECT_EQ(r.out.substr(0, c.code.size() + 15), c.code + ": check digit " + c.encoded.back()) << r.out;
  }
}

TEST(JanTool, UsageErrorsWriteNothingAndExitWith2) {
  struct Case {
    const char* arguments;
    const char* message;  // part of what follows "regiscan-jan: " on standard error
  };
  // The arguments are shell text, so '' reaches the tool as an empty code while an empty string
  // passes no argument at all. The quotes in '49259162 ' keep the trailing space. Positions in the
  // messages count from 1. The 20-digit scale is beyond 64 bits and must still be reported as too
  // large, not as something other than a number.
  for (Case c : {
           Case{"490941128831", "the code \"490941128831\" has 12 digits; a JAN code has 13 (JAN-13) or 8"},
           Case{"49094112883100", "has 14 digits"},
           Case{"4925916", "has 7 digits"},
           Case{"''", "the code \"\" has 0 digits"},
           Case{"49O9411288310", "holds 'O' at position 3, which is not a digit"},
           Case{"'49259162 '", "holds byte 0x20 at position 9, which is not a digit"},
           Case{"+4909411288310", "holds '+' at position 1"},
           Case{"--scale=0 4909411288310", "--scale=0: the scale must be a whole number of at least 1"},
           Case{"--scale=abc 4909411288310", "--scale=abc: the scale must be a whole number of at least 1"},
           Case{"--scale=1.5 4909411288310", "--scale=1.5: the scale must be"},
           Case{"--scale=-2 4909411288310", "--scale=-2: the scale must be"},
           Case{"--scale= 4909411288310", "--scale needs a value"},
           Case{"--scale 4909411288310", "--scale needs a value"},
           Case{"--scale=690 4909411288310", "--scale=690 is too large for a 13-digit code"},
           Case{"--scale=99999999999999999999 4909411288310", "--scale=99999999999999999999 is too large"},
           Case{"--scale=33 --png=/tmp/never.png 4909411288310", "--scale=33 is too large for --png"},
           Case{"--bogus 4909411288310", "unknown option --bogus"},
           Case{"-s 4909411288310", "unknown option -s"},
           Case{"--short=yes 4909411288310", "--short takes no value"},
           Case{"--png 4909411288310", "--png needs a value: --png=FILE"},
           Case{"", "no code given"},
           Case{"4909411288310 49259162", "one code at a time, not 2"},
           Case{"--check 49094112883",
                "has 11 digits; --check takes 13 or 8 digits with the check digit, or 12 or 7"},
           Case{"--check --modules 490941128831", "has 12 digits; a JAN code has 13"},
           Case{"--short --png=/tmp/never.png 4909411288310", "--short changes only the printer command"},
       }) {
    ToolResult r = runJan(c.arguments);
    EXPECT_EQ(r.exitCode, 2) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments;
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the tool's name.
    EXPECT_EQ(r.err.rfind("regiscan-jan: ", 0), 0u) << c.arguments << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
  }
  // Two rows above name this file in a --png option. A refused command line must not have created
  // it.
  EXPECT_FALSE(std::filesystem::exists("/tmp/never.png"));
}

TEST(JanTool, OutputsThatCannotBeWritten) {
  struct Case {
    const char* arguments;
    const char* redirections;
    const char* message;
  };
  // Writing to /dev/full fails with "No space left on device", which stands in for a full disk.
  // The last row spells one file in two ways, so comparing the option texts alone would not find
  // the clash.
  for (Case c : {
           Case{"4909411288310", ">/dev/full", "cannot write to standard output: No space left on device"},
           Case{"--modules 4909411288310", ">/dev/full", "cannot write to standard output"},
           Case{"--help", ">/dev/full", "cannot write to standard output"},
           Case{"--png=/nonexistent/dir/a.png 4909411288310", "",
                "--png: /nonexistent/dir/a.png: the folder /nonexistent/dir does not exist"},
           Case{"--svg=/nonexistent/dir/a.svg 4909411288310", "",
                "--svg: /nonexistent/dir/a.svg: the folder /nonexistent/dir does not exist"},
           Case{"--svg=a.svg --png=./a.svg 4909411288310", "",
                "--svg: a.svg: the same file as --png=./a.svg"},
       }) {
    ToolResult r = runJan(c.arguments, c.redirections);
    EXPECT_EQ(r.exitCode, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
  }
  // A reader that stops early: the rest of a 171,005-byte command meets a closed pipe.
  TempFolder folder("pipe");
  const std::string codeFile = folder.path() + "/code";
  const std::string errFile = folder.path() + "/err";
  // A pipeline's status is that of its last command, here head, so the subshell saves the tool's
  // own exit code in a file. The command is larger than a Linux pipe's usual 64 KiB buffer, so the
  // tool is still writing when head leaves.
  const std::string command = "(" + jantest::janPath() + " --scale=600 4909411288310 2>" + errFile +
                              "; echo $? >" + codeFile + ") | head -c 10 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Exit code 2 and a message show that the tool handled the failed write itself. Had SIGPIPE
  // ended it, the shell would have recorded 128 plus the signal's number and there would be no
  // message.
  EXPECT_EQ(fileText(codeFile), "2\n");
  EXPECT_NE(fileText(errFile).find("cannot write to standard output: Broken pipe"), std::string::npos)
      << fileText(errFile);
}

TEST(JanTool, HelpAndVersion) {
  ToolResult help = runJan("--help");
  EXPECT_EQ(help.exitCode, 0);
  // The help's lines are wrapped: its text is read with each line break and indent as one space.
  std::string text;
  // c is a copy, so turning a line end into a space leaves help.out as it was for the checks
  // below. A space is dropped at the start and after another space, so a phrase broken across two
  // indented lines can still be found whole.
  for (char c : help.out) {
    if (c == '\n') c = ' ';
    if (c != ' ' || text.empty() || text.back() != ' ') text += c;
  }
  for (const char* option :
       {"--scale=N", "--short", "--png=FILE", "--svg=FILE", "--modules", "--check", "--strict", "--force",
        "--help", "--version", "at most 689 for 13 digits, 978 for 8", "default 3; at most 32 for --png"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  // Measures each line without its line end, so 80 characters of text are allowed.
  for (std::size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
  }
  // --help wins over a code that is not one.
  EXPECT_EQ(runJan("--help 12").out, help.out);
  ToolResult version = runJan("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("regiscan-jan 1.", 0), 0u) << version.out;
}

// --strict refuses what is otherwise drawn with a warning; the right code passes either way.
TEST(JanTool, StrictRefusesAWrongCheckDigit) {
  struct Case {
    const char* arguments;
    int exitCode;
    const char* err;
    bool writes;
  };
  for (Case c : {
           Case{"--strict 4909411288311", 1,
                "regiscan-jan: the check digit of 4909411288311 is wrong: it should be 0 (4909411288310); "
                "scanners will not read the code (--strict)\n",
                false},
           Case{"--strict --modules 49259163", 1, "it should be 2 (49259162)", false},
           Case{"--modules 49259163", 0, "regiscan-jan: warning: the check digit of 49259163", true},
           Case{"--strict 4909411288310", 0, "", true},
           // --check says it on standard output, without a warning.
           Case{"--check 49259163", 1, "", true},
       }) {
    ToolResult r = runJan(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << ": " << r.err;
    // An empty err demands a silent standard error. Searching for an empty string would succeed on
    // whatever was written, so that case needs its own comparison.
    if (std::string(c.err).empty()) {
      EXPECT_EQ(r.err, "") << c.arguments;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.arguments << ": " << r.err;
    }
    EXPECT_EQ(!r.out.empty(), c.writes) << c.arguments;
  }
}

// The printer's bytes are refused on a terminal unless --force says so; what is text still goes.
TEST(JanTool, PrinterCommandIsRefusedOnATerminal) {
  REGISCAN_NEED_TOOL("script");
  TempFolder folder("tty");
  struct Case {
    const char* arguments;
    int exitCode;
    const char* shows;  // on the terminal
  };
  for (Case c : {Case{"4909411288310", 2, "standard output is a terminal"},
                 Case{"--force 4909411288310", 0, "\x1b*!_"}, Case{"--modules 4909411288310", 0, "10100"},
                 Case{"--check 4909411288310", 0, "matches"}}) {
    // script gives the tool a terminal as standard output and keeps what reached it.
    const std::string typescript = folder.path() + "/typescript";
    // -e makes script exit with the tool's exit code, and -c gives it the command to run. The
    // tool's standard error goes to the same terminal, so the refusal also ends up in the
    // typescript. script starts that file afresh for each row.
    const std::string command = "script -qec '" + jantest::janPath() + " " + c.arguments + "' " + typescript +
                                " >/dev/null 2>&1 </dev/null";
    int status = std::system(command.c_str());
    // std::system returns a wait status and not an exit code. A shell that did not exit normally
    // counts as -1, which no row expects.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << c.arguments;
    EXPECT_NE(fileText(typescript).find(c.shows), std::string::npos)
        << c.arguments << ": " << fileText(typescript);
  }
}

TEST(JanTool, ZbarReadsThePngOfEveryRightCode) {
  REGISCAN_NEED_TOOL("zbarimg");
  TempFolder folder("png");
  // No scale: 3 pixels a module. At 1 pixel a module zbarimg misses some codes, so that is not the default.
  for (const ZintCode& c : catalogueCodes()) {
    for (const std::string scale : {"", "--scale=2", "--scale=3"}) {
      // The scale is part of the file name, so a picture left from the previous scale cannot be
      // read in place of the new one.
      const std::string png = folder.path() + "/" + c.code + scale + ".png";
      ToolResult r = runJan(scale + " --png=" + png + " " + c.code);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      // Asking for a picture replaces the printer command: nothing goes to standard output.
      EXPECT_EQ(r.out, "");
      // A reader refuses a code whose check digit is wrong.
      EXPECT_EQ(zbarRead(png), c.checkDigitRight() ? c.code : "") << c.code << " " << scale;
    }
  }
  // The default is 3 pixels a module: 113 modules across an EAN-13 picture, 81 across an EAN-8 one.
  for (auto [code, modulesAcross] : {std::pair{"4909411288310", 113}, std::pair{"49259162", 81}}) {
    const std::string png = folder.path() + "/size.png";
    ASSERT_EQ(runJan(std::string("--png=") + png + " " + code).exitCode, 0);
    int width = 0, height = 0;
    readPng(png, width, height);
    EXPECT_EQ(width, 3 * modulesAcross) << code;
  }
}

TEST(JanTool, ZbarReadsTheRenderedSvgOfEveryRightCode) {
  REGISCAN_NEED_TOOL("zbarimg");
  REGISCAN_NEED_TOOL("rsvg-convert");
  TempFolder folder("svg");
  for (const ZintCode& c : catalogueCodes()) {
    const std::string svg = folder.path() + "/" + c.code + ".svg";
    const std::string png = folder.path() + "/" + c.code + ".png";
    ToolResult r = runJan("--scale=2 --svg=" + svg + " " + c.code);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string ignored;
    // zbarimg is given a PNG, so the SVG is rendered first. Standard error is merged into the
    // collected output so that a failure shows what the converter said.
    ASSERT_EQ(jantest::runShell("rsvg-convert -o '" + png + "' '" + svg + "' 2>&1", ignored), 0) << ignored;
    EXPECT_EQ(zbarRead(png), c.checkDigitRight() ? c.code : "") << c.code;
    if (testing::canCheckWith("xmllint")) {
      std::string complaints;
      EXPECT_EQ(jantest::runShell("xmllint --noout '" + svg + "' 2>&1", complaints), 0) << complaints;
    }
  }
}

TEST(JanTool, PicturesAndTextInOneRun) {
  TempFolder folder("both");
  ToolResult r = runJan("--png=" + folder.path() + "/a.png --svg=" + folder.path() +
                        "/a.svg --modules --check " + "49259162");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Index 1 relies on the fixture's order: its second code has to be 49259162. The modules come
  // before the check line, whatever else the run writes to files.
  EXPECT_EQ(r.out, catalogueCodes()[1].modules + "\n49259162: check digit 2, matches\n");
  // The first byte of a PNG signature is not text, so the comparison starts at the second.
  EXPECT_EQ(fileText(folder.path() + "/a.png").substr(1, 3), "PNG");
  EXPECT_NE(fileText(folder.path() + "/a.svg").find("<svg"), std::string::npos);
  // Nothing but the two pictures is left in the folder: no temporary files.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace regiscan
