// The program as a user runs it: the built binary, its output, its files and its exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "barcode/jantpl.h"
#include "run_program.h"
#include "tests/support/shell_output.h"
#include "tests/support/tools.h"

namespace regiscan {
namespace {

using testing::dumpRow;
using testing::fileText;
using testing::ProgramResult;
using testing::runProgram;

std::string tempDir(const std::string& name) {
  std::string dir = ::testing::TempDir() + "/regiscan-" + name + "-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(Program, OnePassBillsOneItemOf168Yen) {
  ProgramResult r = runProgram("--display=none --passes=1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dumpRow(r.out, 10), std::string(32, ' ') + "173円頂戴いたします。");
  EXPECT_EQ(dumpRow(r.out, 12), std::string(30, ' ') + "1,000円お預りいたします。");
  EXPECT_EQ(dumpRow(r.out, 14), std::string(32, ' ') + "827円のお返しでございます。");
  EXPECT_EQ(dumpRow(r.out, 16), std::string(12, ' ') + "ありがとうございました。またお越しくださいませ★");
  // 25 lines, the blank ones empty.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 25);
  EXPECT_EQ(dumpRow(r.out, 11), "");
}

TEST(Program, TraceOfTheFirstPasses) {
  ProgramResult r = runProgram("--display=none --passes=2 --trace=-");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"pass\":1,\"column\":28,\"row\":9,\"itemIndex\":18,\"code\":\"4901002004392\",\"price\":168,"
            "\"runningTotal\":168,\"pauseCount\":0,\"notice\":4,\"noticeRow\":1}\n"
            "{\"pass\":2,\"column\":31,\"row\":2,\"itemIndex\":24,\"code\":\"4901411110417\",\"price\":213,"
            "\"runningTotal\":381,\"pauseCount\":0,\"notice\":8,\"noticeRow\":24}\n");
  ProgramResult slow = runProgram("--display=none --passes=2 --trace=- /5");
  EXPECT_NE(slow.out.find("\"pauseCount\":2316"), std::string::npos);
  EXPECT_NE(slow.out.find("\"pauseCount\":6512"), std::string::npos);
}

TEST(Program, RedirectedInputIsTheKeyboard) {
  ProgramResult one = runProgram("--display=none", "", "x");
  EXPECT_EQ(one.exitCode, 0);
  EXPECT_NE(dumpRow(one.out, 10).find("173"), std::string::npos);  // the first poll ended the show: one item
  ProgramResult none = runProgram("--display=none", "</dev/null");
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out.find("円"), std::string::npos);  // no payment screen
  EXPECT_NE(dumpRow(none.out, 10).find("いらっしゃいませ☆"), std::string::npos);
}

// The pass that the end of redirected input cuts short has its trace line, with what it reached.
TEST(Program, ThePassTheEndOfInputEndsIsTraced) {
  ProgramResult r = runProgram("--display=none --trace=-", "</dev/null");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"pass\":1,\"column\":28,\"row\":9,\"itemIndex\":18,\"code\":\"4901002004392\",\"price\":168,"
            "\"runningTotal\":168,\"pauseCount\":0,\"interrupted\":true}\n");
}

// Each poll takes one character with read(2): what follows the key is left for the next reader,
// from a pipe and from a file alike.
TEST(Program, RedirectedInputIsNotReadPastTheKey) {
  std::string program = testing::programPath();
  std::string pipe = "printf abc | (" + program + " --display=none >/dev/null 2>&1; cat)";
  std::string file =
      "printf abc >/tmp/regiscan-keys-$$; (" + program +
      " --display=none >/dev/null 2>&1; cat) </tmp/regiscan-keys-$$; rm -f /tmp/regiscan-keys-$$";
  for (const std::string& command : {pipe, file}) {
    EXPECT_EQ(testing::commandOutput(command), "bc") << command;
  }
}

TEST(Program, UsageErrorsExitWith2BeforeAnythingIsDrawn) {
  struct Case {
    const char* arguments;
    const char* mentions;
  };
  for (Case c : {Case{"--bogus", "--bogus"}, Case{"--passes=abc", "--passes"}, Case{"--speed=0", "--speed"},
                 Case{"--trace=/nonexistent/dir/t.jsonl", "/nonexistent/dir/t.jsonl"},
                 Case{"--audio-out=/nonexistent/a.wav", "/nonexistent/a.wav"},
                 Case{"--snapshot=/nonexistent/s.png", "/nonexistent/s.png"},
                 Case{"--frames=/proc/none", "/proc/none"}}) {
    ProgramResult r = runProgram(std::string("--display=none --passes=1 ") + c.arguments);
    EXPECT_EQ(r.exitCode, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.arguments;
  }
}

// With no display to be had, what asked for one is named; a malformed XSCREENSAVER_WINDOW is as
// malformed a --window-id is. One line each, nothing on standard output, exit 2.
TEST(Program, WhatCannotBeHadIsOneLineNamingWhatAskedForIt) {
  struct Case {
    const char* environment;
    const char* arguments;
    const char* line;  // how the one line begins
  };
  for (Case c : {Case{"XSCREENSAVER_WINDOW=garbage", "",
                      "regiscan: XSCREENSAVER_WINDOW: 'garbage' is not a window id\n"},
                 Case{"XSCREENSAVER_WINDOW=0", "", "regiscan: XSCREENSAVER_WINDOW: '0' is not a window id\n"},
                 Case{"XSCREENSAVER_WINDOW=0x400EE5", "", "regiscan: XSCREENSAVER_WINDOW: "},
                 Case{"", "--window-id 0x400EE5", "regiscan: --window-id: "},
                 Case{"", "--root", "regiscan: --root: "}}) {
    ProgramResult r = runProgram(
        std::string("--passes=1 ") + c.arguments, "</dev/null", "",
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") + c.environment + " ");
    EXPECT_EQ(r.exitCode, 2) << c.environment << c.arguments;
    EXPECT_EQ(r.err.rfind(c.line, 0), 0U) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "") << c.environment << c.arguments;
  }
}

// The text-plane dump is a format that tests and pipes read: UTF-8 whatever the locale's charset.
TEST(Program, TheDumpIsUtf8UnderAnEucJpLocale) {
  std::string locales = tempDir("locales");
  REGISCAN_NEED(
      std::system(("localedef -f EUC-JP -i ja_JP " + locales + "/ja_JP.eucJP >/dev/null 2>&1").c_str()) == 0,
      "localedef cannot make ja_JP.eucJP here (the package locales has its sources)");
  ProgramResult r = runProgram("--display=none --passes=1", "</dev/null", "",
                               "LOCPATH=" + locales + " LC_ALL=ja_JP.eucJP ");
  std::filesystem::remove_all(locales);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\u5186\u9802\u6234\u3044\u305F\u3057\u307E\u3059\u3002"), std::string::npos) << r.out;
}

TEST(Program, HelpAndVersion) {
  ProgramResult help = runProgram("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--display=auto|window|terminal|none"), std::string::npos);
  EXPECT_NE(help.out.find("/s"), std::string::npos);
  ProgramResult version = runProgram("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("regiscan 1.", 0), 0u);
}

TEST(Program, AFailingOutputEndsTheShowWithTheFileNamed) {
  ProgramResult r = runProgram("--display=none --passes=100000 --trace=/dev/full");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
  // A reader that goes away: the trace on a closed pipe ends the run with exit code 2.
  std::string codeFile = ::testing::TempDir() + "/regiscan-pipe-code-" + std::to_string(::getpid());
  std::string errFile = codeFile + ".err";
  std::string command = "(" + testing::programPath() +
                        " --display=none --passes=1000000 --trace=- </dev/null 2>" + errFile + "; echo $? >" +
                        codeFile + ") | head -c 10 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(fileText(codeFile), "2\n");
  EXPECT_NE(fileText(errFile).find("standard output"), std::string::npos);
  std::remove(codeFile.c_str());
  std::remove(errFile.c_str());
}

TEST(Program, SameCommandLineGivesTheSameFiles) {
  std::string a = tempDir("det-a"), b = tempDir("det-b");
  for (const std::string& d : {a, b}) {
    ProgramResult r = runProgram("--display=none --passes=4 --trace=" + d + "/t.jsonl --frames=" + d +
                                 "/frames --audio-out=" + d + "/s.wav --snapshot=" + d + "/end.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  for (const char* f :
       {"/t.jsonl", "/s.wav", "/end.png", "/frames/frame-000001.png", "/frames/frame-000004.png"}) {
    std::string x = fileText(a + f);
    EXPECT_FALSE(x.empty()) << f;
    EXPECT_EQ(x, fileText(b + f)) << f;
  }
  EXPECT_FALSE(std::filesystem::exists(a + "/frames/frame-000005.png"));
  std::filesystem::remove_all(a);
  std::filesystem::remove_all(b);
}

TEST(Program, AnOptionPathNeverSwitchesTheShow) {
  std::string d = tempDir("path");
  // "/s" and "/f" inside option values must not silence the show or change its beep.
  ProgramResult r =
      runProgram("--display=none --passes=1 --trace=" + d + "/s.jsonl --audio-out=" + d + "/f.wav");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string wav = fileText(d + "/f.wav");
  ASSERT_GT(wav.size(), 44u);
  bool sound = false;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) sound |= wav[i] != 0 || wav[i + 1] != 0;
  EXPECT_TRUE(sound);
  std::filesystem::remove_all(d);
}

// What a real bar-code reader finds on a frame: inverted to dark bars on light, with a light margin.
std::string decodeFrame(const std::string& png) {
  std::string command =
      "convert '" + png + "' -negate -bordercolor white -border 60 png:- | zbarimg -q --raw - 2>/dev/null";
  std::string out = testing::commandOutput(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(Program, ABarCodeReaderReadsWhatTheShowDraws) {
  REGISCAN_NEED_TOOL("zbarimg");
  REGISCAN_NEED_TOOL("convert");
  std::string d = tempDir("zbar");
  ProgramResult r = runProgram("--display=none --passes=100 /s --frames=" + d + " --trace=" + d + "/t.jsonl");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string trace = fileText(d + "/t.jsonl");
  std::regex codeField("\"pass\":([0-9]+),.*\"code\":\"([0-9]+)\"");
  int valid = 0, invalid = 0;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, codeField)) << line;
    int pass = std::stoi(m[1]);
    std::string code = m[2];
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", pass);
    std::string decoded = decodeFrame(d + name);
    bool checkDigitRight = JANTPL::checkDigit(code) == code.substr(code.size() - 1);
    if (checkDigitRight) {
      ++valid;
      EXPECT_EQ(decoded, code) << "pass " << pass;
    } else {
      ++invalid;
      EXPECT_TRUE(decoded.empty()) << "pass " << pass << ": " << code << " read as " << decoded;
    }
  }
  EXPECT_EQ(valid + invalid, 100);
  EXPECT_GT(invalid, 0);
  std::filesystem::remove_all(d);
}

// A recording of 20 passes: one frame per pass plus the bill, each lasting its machine time,
// every frame the same picture as the --frames PNG of its pass.
TEST(Program, RecordingHoldsEveryPassAndTheBill) {
  REGISCAN_NEED_TOOL("convert");
  REGISCAN_NEED_TOOL("identify");
  std::string d = tempDir("record");
  ProgramResult r = runProgram("--display=none --passes=20 --record=" + d + "/show.gif --frames=" + d +
                               " --snapshot=" + d + "/end.png");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto size = std::filesystem::file_size(d + "/show.gif");
  EXPECT_LT(size, 150u * 1024u);
  std::istringstream delays(testing::commandOutput("identify -format '%T ' " + d + "/show.gif"));
  std::vector<int> cs;
  for (int v; delays >> v;) cs.push_back(v);
  ASSERT_EQ(cs.size(), 21u);
  // A beeping pass takes 132 periods of the tone clock: 0.22 s.
  for (int i = 1; i < 19; ++i) EXPECT_EQ(cs[static_cast<std::size_t>(i)], 22) << "frame " << i + 1;
  EXPECT_EQ(cs[20], 500);  // the bill stays five seconds before the loop starts again
  ASSERT_EQ(std::system(("convert " + d + "/show.gif -coalesce " + d + "/c-%02d.png").c_str()), 0);
  for (int i = 1; i <= 20; ++i) {
    char name[64], frame[64];
    std::snprintf(name, sizeof name, "/c-%02d.png", i - 1);
    std::snprintf(frame, sizeof frame, "/frame-%06d.png", i);
    std::string command = "compare -metric AE " + d + name + " " + d + frame + " null: 2>&1";
    EXPECT_EQ(testing::commandOutput(command), "0") << "frame " << i;
  }
  std::filesystem::remove_all(d);
}

}  // namespace
}  // namespace regiscan

namespace regiscan {
namespace {

// A given --speed paces the headless show as it paces a live one: the machine time of the run in
// wall time, and nothing else changed.
TEST(Program, AGivenSpeedPacesTheHeadlessShow) {
  std::string dir = tempDir("speed");
  auto started = std::chrono::steady_clock::now();
  ProgramResult paced = runProgram("--display=none --speed=1 --passes=3 --trace=" + dir +
                                   "/paced.jsonl --audio-out=" + dir + "/a.wav");
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(paced.exitCode, 0) << paced.err;
  ProgramResult unpaced = runProgram("--display=none --passes=3 --trace=" + dir + "/unpaced.jsonl");
  ASSERT_EQ(unpaced.exitCode, 0) << unpaced.err;
  EXPECT_EQ(fileText(dir + "/paced.jsonl"), fileText(dir + "/unpaced.jsonl"));
  EXPECT_EQ(paced.out, unpaced.out);
  // The sound runs on the machine clock from the start to the end: its length is the machine time.
  double machine = static_cast<double>(std::filesystem::file_size(dir + "/a.wav") - 44) / 2 / 48000;
  ASSERT_GT(machine, 0.3);
  // Paced, the run cannot take less wall time than its machine time (unpaced three passes take a
  // few milliseconds); how much longer it takes is the machine's load, not the program's.
  EXPECT_GE(wall, machine * 0.95) << "machine time " << machine << " s";
  std::filesystem::remove_all(dir);
}

// A line feed or another control byte in a file's name is escaped in a message, so that every
// message stays one line: refused before the show, and failing as the outputs are written.
TEST(Program, MessagesAreOneLineEachWhateverTheNames) {
  std::string dir = tempDir("names");
  std::string odd = dir + "/a\nb\tc";
  std::filesystem::create_directories(odd);
  std::filesystem::create_symlink("/dev/full", odd + "/t");
  std::filesystem::create_symlink("/dev/full", odd + "/w");
  std::string shown = dir + "/a\\x0ab\\x09c";
  struct Case {
    std::string arguments;
    std::vector<std::string> lines;
  };
  for (const Case& c : {
           Case{"--snapshot='" + odd + "/x/s.png'",
                {"regiscan: --snapshot: " + shown + "/x/s.png: the folder " + shown + "/x does not exist",
                 "Try 'regiscan --help' for more information."}},
           Case{"--trace='" + odd + "/t' --snapshot='" + odd + "/w'",
                {"regiscan: --trace: " + shown + "/t: cannot write: No space left on device",
                 "regiscan: --snapshot: " + shown + "/w: cannot write: No space left on device"}},
       }) {
    ProgramResult r = runProgram("--display=none --passes=2 " + c.arguments);
    EXPECT_EQ(r.exitCode, 2);
    std::vector<std::string> lines;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << r.err;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace regiscan
