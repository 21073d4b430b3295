// The whole program on the terminal platform, run in a detached tmux session and read back with
// capture-pane.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/tmux_session.h"
#include "tests/support/tools.h"
#include "tests/support/wait.h"

namespace regiscan::terminal {
namespace {

using namespace std::chrono_literals;
using testing::fileText;
using testing::shellQuoted;
using testing::TmuxSession;
namespace fs = std::filesystem;

// The width in columns of a UTF-8 text as the C library (and so tmux) counts it.
int widthOf(const std::string& utf8) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  int width = 0;
  std::mbstate_t state{};
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    wchar_t wc;
    std::size_t n = std::mbrtowc(&wc, p, static_cast<std::size_t>(end - p), &state);
    if (n == 0 || n > static_cast<std::size_t>(end - p)) break;
    width += std::max(0, ::wcwidth(wc));
    p += n;
  }
  return width;
}

// The first and last column (from 1) that are not blank, 0 and 0 for a blank row.
std::pair<int, int> inkedColumns(const std::string& row) {
  std::size_t first = row.find_first_not_of(' ');
  if (first == std::string::npos) return {0, 0};
  std::size_t last = row.find_last_not_of(' ');
  std::size_t lastStart = last;
  while (lastStart > 0 && (static_cast<unsigned char>(row[lastStart]) & 0xC0) == 0x80) --lastStart;
  return {widthOf(row.substr(0, first)) + 1,
          widthOf(row.substr(0, lastStart)) + widthOf(row.substr(lastStart))};
}

bool allBlockElements(const std::string& row) {
  for (std::size_t i = 0; i < row.size();) {
    auto b = static_cast<unsigned char>(row[i]);
    if (b == ' ') {
      ++i;
      continue;
    }
    // U+2580 to U+259F are E2 96 80 to E2 96 9F.
    if (row.compare(i, 2, "\xE2\x96") != 0 || i + 2 >= row.size()) return false;
    auto third = static_cast<unsigned char>(row[i + 2]);
    if (third < 0x80 || third > 0x9F) return false;
    i += 3;
  }
  return true;
}

// An amount as the payment screen writes it: digits in groups of three, right-aligned in 23 columns.
std::string amountField(long long v) {
  std::string digits = std::to_string(v);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return std::string(23 - grouped.size(), ' ') + grouped;
}

class ShowInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    REGISCAN_NEED_TOOL("tmux");
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = fs::temp_directory_path() / ("regiscan-show-" + std::to_string(::getpid()) + "-" + name);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Runs the program in a pane after the shell words `setup`; afterwards the pane records its exit
  // status and `stty -a`, then runs `afterwards`.
  void run(int columns, int rows, const std::string& arguments, const std::string& setup = "",
           const std::string& afterwards = "sleep 600") {
    std::string program = REGISCAN_BINARY_DIR "/regiscan";
    // Cells drawn with every block element, which tmux passes on: not those of xterm's or mlterm's.
    std::string inner = "unset XTERM_VERSION MLTERM; " + setup + "echo $$ > " +
                        shellQuoted((dir_ / "pid").string()) + "; exec " + shellQuoted(program) + " " +
                        arguments;
    std::string command = "sh -c " + shellQuoted(inner) + "; echo $? > " +
                          shellQuoted((dir_ / "status").string()) + "; stty -a > " +
                          shellQuoted((dir_ / "stty").string()) + "; " + afterwards;
    tmux_.start(columns, rows, command);
  }

  std::vector<std::string> screen() { return tmux_.capture(); }
  std::string row(int r) {
    auto rows = screen();
    return r >= 1 && r <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r - 1)]
                                                        : std::string();
  }
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    return testing::waitFor(done, timeout);
  }
  bool ended() { return fs::exists(dir_ / "stty") && !fileText(dir_ / "stty").empty(); }

  // The terminal as a shell expects it: the normal screen, the cursor shown, cooked mode with echo.
  void expectTerminalRestored() {
    EXPECT_EQ(tmux_.display("#{alternate_on}"), "0");
    EXPECT_EQ(tmux_.display("#{cursor_flag}"), "1");
    EXPECT_EQ(tmux_.display("#{wrap_flag}"), "1");
    std::istringstream stty(fileText(dir_ / "stty"));
    std::vector<std::string> words;
    for (std::string w; stty >> w;) words.push_back(w);
    for (const char* mode : {"icanon", "echo", "isig", "icrnl"}) {
      EXPECT_NE(std::find(words.begin(), words.end(), mode), words.end()) << mode << " is off";
    }
  }

  TmuxSession tmux_;
  fs::path dir_;
};

// A terminal size and where the machine's 80 x 25 (or, in 24 rows, 80 x 24) cells land in it.
struct SizeCase {
  const char* what;
  int columns, rows;
  int rowOffset, columnOffset;  // terminal row and column of machine row 1, column 1, less one
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.what; }

class ShowInTmuxSizes : public ShowInTmux, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ShowInTmuxSizes, GreetingCodesLabelsNoticesThenTheBillOnTheNormalScreen) {
  const SizeCase& c = GetParam();
  const int dy = c.rowOffset;
  const int dx = c.columnOffset;
  const fs::path trace = dir_ / "trace.jsonl";
  // A sound device every machine can open, so that no word of a missing one comes before the bill.
  run(c.columns, c.rows,
      "--display=terminal --graphics=cells --speed=0.1 --trace=" + shellQuoted(trace.string()),
      "export SDL_AUDIODRIVER=dummy; ");

  // The greeting at row 10, columns 21 to 38 (eight two-column characters and the star).
  ASSERT_TRUE(waitFor([&] {
    return row(10 + dy).find("\u3044\u3089\u3063\u3057\u3083\u3044\u307E\u305B\u2606") != std::string::npos;
  })) << "no greeting; row 10 is: "
      << row(10 + dy);
  EXPECT_EQ(row(10 + dy).substr(0, 21 + dx), std::string(20 + dx, ' ') + "\xE3");

  // Every run places its first code at column 28, row 9: bars on rows 10 to 15 from the cell at
  // pixel 224 (column 29) to the one at pixel 508 (column 64), the label at row 16 from column 29,
  // 20 columns wide, and the notice on row 1.
  ASSERT_TRUE(waitFor([&] { return inkedColumns(row(16 + dy)).first == 29 + dx && !row(1 + dy).empty(); }));
  // Read while the program is stopped, so that no frame is caught half painted.
  pid_t pid = std::stoi(fileText(dir_ / "pid"));
  ::kill(pid, SIGSTOP);
  // Stopped, and what it wrote last is on the screen: two looks in a row show the same.
  ASSERT_TRUE(waitFor([&] {
    std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    std::size_t state = stat.rfind(')');
    return state != std::string::npos && stat.compare(state, 3, ") T") == 0;
  })) << "the program did not stop";
  std::vector<std::string> shown = screen();
  ASSERT_TRUE(waitFor([&] {
    std::vector<std::string> again = screen();
    bool same = again == shown;
    shown = again;
    return same;
  }));
  // The machine's cursor is hidden during the show, and so is the terminal's.
  EXPECT_EQ(tmux_.display("#{cursor_flag}"), "0");
  ::kill(pid, SIGCONT);
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.rows));
  for (int r = 10; r <= 15; ++r) {
    const std::string& line = shown[static_cast<std::size_t>(r - 1 + dy)];
    EXPECT_TRUE(allBlockElements(line)) << "row " << r << ": " << line;
    EXPECT_EQ(inkedColumns(line), std::make_pair(29 + dx, 64 + dx)) << "row " << r << ": " << line;
  }
  const std::string& label = shown[static_cast<std::size_t>(15 + dy)];
  EXPECT_EQ(inkedColumns(label), std::make_pair(29 + dx, 48 + dx)) << label;
  EXPECT_NE(label.find("\u00A5"
                       "168"),
            std::string::npos)
      << label;
  EXPECT_EQ(inkedColumns(shown[static_cast<std::size_t>(dy)]).first, 1 + dx)
      << shown[static_cast<std::size_t>(dy)];
  // Nothing else: not above or below the picture, and no row scrolled in.
  for (int r = 1; r <= c.rows; ++r) {
    int machineRow = r - dy;
    if (machineRow == 1 || (machineRow >= 10 && machineRow <= 16)) continue;
    EXPECT_EQ(shown[static_cast<std::size_t>(r - 1)], "") << "row " << r;
  }

  tmux_.sendKeys("x");
  ASSERT_TRUE(waitFor([&] { return ended(); })) << "the program did not end after a key";
  EXPECT_EQ(fileText(dir_ / "status"), "0\n");

  // The amounts follow from the total of the last pass: the tax factor is 8,640,266 / 8,388,608.
  std::string lastPass;
  std::istringstream lines(fileText(trace));
  for (std::string l; std::getline(lines, l);) lastPass = l;
  std::size_t at = lastPass.find("\"runningTotal\":");
  ASSERT_NE(at, std::string::npos) << lastPass;
  long long total = std::stoll(lastPass.substr(at + 15));
  long long due = total * 8'640'266 / 8'388'608;
  long long received = due % 1000 == 0 ? due : due / 1000 * 1000 + 1000;

  // The bill on the normal screen, where the shell goes on: from its top row, in the columns where
  // the centred picture was.
  shown = screen();
  const std::string margin(static_cast<std::size_t>(12 + dx), ' ');
  EXPECT_EQ(shown[9], margin + amountField(due) + "\u5186\u9802\u6234\u3044\u305F\u3057\u307E\u3059\u3002");
  EXPECT_EQ(shown[11],
            margin + amountField(received) + "\u5186\u304A\u9810\u308A\u3044\u305F\u3057\u307E\u3059\u3002");
  EXPECT_EQ(shown[13], margin + amountField(received - due) +
                           "\u5186\u306E\u304A\u8FD4\u3057\u3067\u3054\u3056\u3044\u307E\u3059\u3002");
  EXPECT_EQ(shown[15],
            margin +
                "\u3042\u308A\u304C\u3068\u3046\u3054\u3056\u3044\u307E\u3057\u305F\u3002\u307E\u305F"
                "\u304A\u8D8A\u3057\u304F\u3060\u3055\u3044\u307E\u305B\u2605");
  // The figures end in column 35 of the picture.
  EXPECT_EQ(widthOf(margin + amountField(due)), 35 + dx);
  expectTerminalRestored();
}

// 80 x 25 is the machine's own; 80 x 24, every default terminal window, shows rows 1 to 24 (the
// show never writes row 25); larger terminals centre the picture.
INSTANTIATE_TEST_SUITE_P(Sizes, ShowInTmuxSizes,
                         ::testing::Values(SizeCase{"80x25", 80, 25, 0, 0}, SizeCase{"80x24", 80, 24, 0, 0},
                                           SizeCase{"120x40", 120, 40, 7, 20},
                                           SizeCase{"132x43", 132, 43, 9, 26}),
                         [](const auto& info) { return std::string(info.param.what); });

// When the signals come: as soon as the shell that starts the program is there (the program may
// not have taken the terminal yet), once the show is under way, or once the payment screen is
// complete (the program may be writing the bill on the normal screen, or gone).
enum class Moment { startUp, midShow, endOfShow };

struct SignalCase {
  const char* name;
  Moment moment;
  std::vector<int> signals;   // sent back to back, without waiting in between
  bool untilGone;             // `signals` sent over and over until the program has gone
  const char* ignored;        // the signal the shell ignores before it starts the program, if any
  std::vector<int> statuses;  // any of these exit statuses will do
};

// Names the case in test listings.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// A shell reports a program ended by signal s as the status 128 + s.
constexpr int killedBy(int sig) { return 128 + sig; }

// Signals that end the show, one at a time, in bursts and at the edges of the show. In raw mode
// Ctrl-C is a key, so SIGINT only comes from kill.
const SignalCase kSignalCases[] = {
    {"Term", Moment::midShow, {SIGTERM}, false, nullptr, {killedBy(SIGTERM)}},
    {"Hup", Moment::midShow, {SIGHUP}, false, nullptr, {killedBy(SIGHUP)}},
    {"Quit", Moment::midShow, {SIGQUIT}, false, nullptr, {killedBy(SIGQUIT)}},
    {"Int", Moment::midShow, {SIGINT}, false, nullptr, {killedBy(SIGINT)}},
    {"BurstOfTen",
     Moment::midShow,
     {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGTERM, SIGHUP},
     false,
     nullptr,
     {killedBy(SIGTERM), killedBy(SIGHUP), killedBy(SIGQUIT), killedBy(SIGINT)}},
    // Signals keep coming while the terminal is put back and the sound device closed.
    {"HupAndTermUntilGone",
     Moment::midShow,
     {SIGHUP, SIGTERM},
     true,
     nullptr,
     {killedBy(SIGHUP), killedBy(SIGTERM)}},
    {"TermAtStartUp", Moment::startUp, {SIGTERM}, false, nullptr, {killedBy(SIGTERM)}},
    {"TermAtTheEnd", Moment::endOfShow, {SIGTERM}, false, nullptr, {0, killedBy(SIGTERM)}},
    // What a crash raises: put back from within the handler.
    {"SegvAsInACrash", Moment::midShow, {SIGSEGV}, false, nullptr, {killedBy(SIGSEGV)}},
    // Started by nohup: the hangup ends nothing, and the show ends by its key.
    {"HupIgnoredByTheCaller", Moment::midShow, {SIGHUP}, false, "HUP", {0}},
};

bool hasBlockElement(const std::string& row) {
  for (std::size_t at = row.find("\xE2\x96"); at != std::string::npos; at = row.find("\xE2\x96", at + 1)) {
    if (at + 2 < row.size() && static_cast<unsigned char>(row[at + 2]) <= 0x9F) return true;
  }
  return false;
}

// Whether one of the process's threads is the sound device's.
bool hasAudioThread(pid_t pid) {
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    if (fileText(task.path() / "comm").rfind("SDLAudio", 0) == 0) return true;
  }
  return false;
}

class SignalledShowInTmux : public ShowInTmux, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalledShowInTmux, LeavesAWorkingTerminal) {
  const SignalCase& c = GetParam();
  // A sound device that every machine can open, so that the way out has one to close; no core
  // file for SIGQUIT; an interactive shell afterwards, which only works on a cooked terminal.
  std::string setup = "export SDL_AUDIODRIVER=dummy; ulimit -c 0; ";
  if (c.ignored) setup += std::string("trap '' ") + c.ignored + "; ";
  run(80, 25, "--display=terminal --graphics=cells", setup, "PS1='$ ' exec sh -i");
  ASSERT_TRUE(waitFor([&] { return !fileText(dir_ / "pid").empty(); }));
  pid_t pid = std::stoi(fileText(dir_ / "pid"));
  if (c.moment != Moment::startUp) {
    ASSERT_TRUE(waitFor([&] { return hasBlockElement(row(10)) && (!row(1).empty() || !row(24).empty()); }))
        << "the show did not start";
#ifdef REGISCAN_TERMINAL_SDL2
    EXPECT_TRUE(hasAudioThread(pid)) << "no sound device was opened";
#endif
  }
  if (c.moment == Moment::endOfShow) {
    tmux_.sendKeys("x");
    // The last of the four payment lines.
    ASSERT_TRUE(waitFor([&] { return row(16).find("\u3042\u308A\u304C\u3068\u3046") != std::string::npos; }));
  }
  // A program already gone at the end of the show has nothing left to restore.
  bool gone = ::kill(pid, c.signals.front()) != 0;
  ASSERT_TRUE(!gone || c.moment == Moment::endOfShow) << std::strerror(errno);
  // A program that does not end is left to the wait below to report.
  constexpr std::size_t kMostSignals = 10'000'000;
  std::size_t sent = 1;
  for (; !gone && (sent < c.signals.size() || (c.untilGone && sent < kMostSignals)); ++sent) {
    gone = ::kill(pid, c.signals[sent % c.signals.size()]) != 0;
  }
  if (c.ignored) tmux_.sendKeys("x");
  ASSERT_TRUE(waitFor([&] { return ended(); })) << "the program did not end";

  int status = std::stoi(fileText(dir_ / "status"));
  EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end()) << "status " << status;
  expectTerminalRestored();
  for (const std::string& line : screen())
    EXPECT_FALSE(hasBlockElement(line)) << "on the normal screen: " << line;

  tmux_.sendKeys("'echo ok' Enter");
  EXPECT_TRUE(waitFor(
      [&] {
        auto rows = screen();
        return std::find(rows.begin(), rows.end(), "ok") != rows.end();
      },
      5s))
      << "the shell does not answer";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledShowInTmux, ::testing::ValuesIn(kSignalCases),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// The number of passes the trace holds, and the running total of the last.
std::pair<int, long long> passesTraced(const fs::path& trace) {
  std::istringstream lines(fileText(trace));
  int passes = 0;
  long long total = 0;
  for (std::string l; std::getline(lines, l);) {
    ++passes;
    std::size_t at = l.find("\"runningTotal\":");
    if (at != std::string::npos) total = std::stoll(l.substr(at + 15));
  }
  return {passes, total};
}

// Lets as much time go by as a show not held would take for `passes` passes: a show of as many
// silent passes at the same pace, run headless to its end. On a busy machine it takes as much
// longer as the show under test would.
void aShowsTimeFor(int passes) {
  ASSERT_EQ(std::system((std::string(REGISCAN_BINARY_DIR) +
                         "/regiscan --display=none --speed=1 /s --passes=" + std::to_string(passes) +
                         " </dev/null >/dev/null 2>&1")
                            .c_str()),
            0);
}

TEST_F(ShowInTmux, ASmallTerminalGetsTheSizeMessageAndTheMachineWaitsUntilItGrows) {
  const fs::path trace = dir_ / "trace.jsonl";
  run(60, 20, "--display=terminal --graphics=cells /s --trace=" + shellQuoted(trace.string()));
  ASSERT_TRUE(waitFor([&] { return row(1).find("80 x 24") != std::string::npos; })) << row(1);
  // Held: no pass ends in the time 12 passes would take.
  int before = passesTraced(trace).first;
  aShowsTimeFor(12);
  EXPECT_EQ(passesTraced(trace).first, before) << "passes went on behind the size message";
  std::vector<std::string> shown = screen();
  ASSERT_EQ(shown.size(), 20U);
  EXPECT_EQ(shown[0], "regiscan needs 80 x 24 characters; this terminal is 60 x 20");
  EXPECT_LT(widthOf(shown[0]), 60);
  for (std::size_t r = 1; r < shown.size(); ++r) EXPECT_EQ(shown[r], "") << "row " << r + 1;

  // Grown, the show goes on from its start: the first code's label, at row 16 from column 29.
  tmux_.resize(80, 25);
  ASSERT_TRUE(waitFor([&] { return inkedColumns(row(16)).first == 29; })) << "no first code after the resize";
  // Too small again: the message, and the show waits again.
  tmux_.resize(79, 30);
  ASSERT_TRUE(waitFor([&] {
    return row(1) == "regiscan needs 80 x 24 characters; this terminal is 79 x 30";
  })) << row(1);
  before = passesTraced(trace).first;
  aShowsTimeFor(12);
  EXPECT_EQ(passesTraced(trace).first, before) << "passes went on behind the size message";

  // A key ends the show from the message, with the bill of the passes made: a few around the
  // moments the show could be seen, where the passes unseen would be 24 and more.
  tmux_.sendKeys("Enter");
  ASSERT_TRUE(waitFor([&] { return ended(); }));
  EXPECT_EQ(fileText(dir_ / "status"), "0\n");
  auto [passes, total] = passesTraced(trace);
  EXPECT_GE(passes, 1);
  EXPECT_LT(passes, 12);
  long long due = total * 8'640'266 / 8'388'608;
  EXPECT_EQ(row(10), std::string(12, ' ') + amountField(due) +
                         "\u5186\u9802\u6234\u3044\u305F\u3057\u307E\u3059\u3002");
  expectTerminalRestored();
}

struct QuietCase {
  const char* what;
  const char* locale;  // LC_ALL for the program
  bool byKey;          // ended by a key, else by SIGTERM
  const char* audio;   // SDL_AUDIODRIVER: none, or a device that plays into nothing
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.what; }

class QuietEnding : public ShowInTmux, public ::testing::WithParamInterface<QuietCase> {};

// Without a sound device the terminal's bell stands in, as the manual says; an ending that went as
// asked (a key, SIGTERM), in a UTF-8 locale or a plain one, with a sound device or none, says
// nothing on standard error, and nothing follows the bill on the screen.
TEST_P(QuietEnding, LeavesStandardErrorEmpty) {
  const QuietCase& c = GetParam();
  const fs::path errors = dir_ / "errors";
  run(80, 24, "--display=terminal --graphics=cells 2>" + shellQuoted(errors.string()),
      std::string("export SDL_AUDIODRIVER=") + c.audio + " LC_ALL=" + c.locale + "; ");
  ASSERT_TRUE(waitFor([&] { return !row(16).empty(); })) << "the show did not start";
  if (c.byKey) {
    tmux_.sendKeys("x");
  } else {
    ASSERT_EQ(::kill(std::stoi(fileText(dir_ / "pid")), SIGTERM), 0);
  }
  ASSERT_TRUE(waitFor([&] { return ended(); })) << "the program did not end";
  EXPECT_EQ(fileText(dir_ / "status"), c.byKey ? "0\n" : "143\n");
  EXPECT_EQ(fileText(errors), "");
  if (c.byKey) {
    std::vector<std::string> shown = screen();
    std::size_t last = shown.size();
    while (last > 0 && shown[last - 1].empty()) --last;
    ASSERT_GT(last, 0U);
    // The thanks, the bill's last line (in a plain locale the Japanese text is "?").
    EXPECT_NE(shown[last - 1].find(std::string(c.locale) == "C" ? "? ? ?" : "\u3042\u308A\u304C"),
              std::string::npos)
        << shown[last - 1];
  }
  expectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Endings, QuietEnding,
                         ::testing::Values(QuietCase{"Key", "C.UTF-8", true, "none"},
                                           QuietCase{"Sigterm", "C.UTF-8", false, "none"},
                                           QuietCase{"KeyInPlainLocale", "C", true, "none"},
                                           QuietCase{"SigtermWithASoundDevice", "C.UTF-8", false, "dummy"}),
                         [](const auto& info) { return std::string(info.param.what); });

// The background colour of every character of captured rows (escapes kept), as the SGR code
// that set it: 49 for the default. Attributes carry from row to row as the capture writes them.
std::vector<std::vector<int>> backgrounds(const std::vector<std::string>& rows) {
  std::vector<std::vector<int>> out;
  int background = 49;
  for (const std::string& row : rows) {
    std::vector<int>& cells = out.emplace_back();
    for (std::size_t i = 0; i < row.size();) {
      if (row.compare(i, 2, "\x1b[") == 0) {
        std::size_t end = row.find_first_not_of("0123456789;:", i + 2);
        if (end == std::string::npos) break;
        if (row[end] == 'm') {
          std::vector<int> codes;
          std::istringstream parameters(row.substr(i + 2, end - i - 2));
          for (std::string p; std::getline(parameters, p, ';');)
            codes.push_back(p.empty() ? 0 : std::stoi(p));
          if (codes.empty()) codes.push_back(0);
          for (std::size_t k = 0; k < codes.size(); ++k) {
            int n = codes[k];
            if (n == 0 || n == 49) background = 49;
            if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) background = n;
            if (n == 38 || n == 48) {
              if (n == 48) background = 48;
              k += k + 1 < codes.size() && codes[k + 1] == 5 ? 2 : 4;
            }
          }
        }
        i = end + 1;
        continue;
      }
      auto b = static_cast<unsigned char>(row[i]);
      std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      for (int w = std::max(1, widthOf(row.substr(i, n))); w > 0; --w) cells.push_back(background);
      i += n;
    }
  }
  return out;
}

// GNU screen's terminfo entry has no bce: it erases in the default colour (white in xterm). The
// show writes every cell instead, so that its background is black on every row and column.
TEST_F(ShowInTmux, UnderGnuScreenTheBackgroundIsBlackOnEveryRow) {
  REGISCAN_NEED_TOOL("screen");
  const fs::path screens = dir_ / "screens";
  fs::create_directories(screens);
  fs::permissions(screens, fs::perms::owner_all);
  std::ofstream(dir_ / "screenrc") << "startup_message off\nhardstatus off\n";
  std::string inner = "unset XTERM_VERSION MLTERM; export SDL_AUDIODRIVER=dummy; " +
                      shellQuoted(std::string(REGISCAN_BINARY_DIR "/regiscan")) +
                      " --display=terminal --speed=0.2 /s; echo $? > " +
                      shellQuoted((dir_ / "status").string()) + "; sleep 600";
  tmux_.start(80, 25,
              "SCREENDIR=" + shellQuoted(screens.string()) + " screen -c " +
                  shellQuoted((dir_ / "screenrc").string()) + " -U sh -c " + shellQuoted(inner));
  // The first code's bars, and the notice row above them.
  ASSERT_TRUE(waitFor([&] { return hasBlockElement(row(10)) && !row(1).empty(); })) << row(10);
  std::vector<std::vector<int>> shown;
  ASSERT_TRUE(waitFor([&] {
    shown = backgrounds(tmux_.capture(true));
    if (shown.size() != 25U) return false;
    for (const std::vector<int>& cells : shown) {
      if (cells.size() != 80U || std::count(cells.begin(), cells.end(), 40) != 80) return false;
    }
    return true;
  })) << "not black on every cell";
  tmux_.sendKeys("x");
  ASSERT_TRUE(waitFor([&] { return fileText(dir_ / "status") == "0\n"; })) << "the program did not end";
}

// The SGR parameters of the captured rows (escapes kept), each one number.
std::vector<int> sgrCodes(const std::vector<std::string>& rows) {
  std::vector<int> codes;
  for (const std::string& row : rows) {
    for (std::size_t at = row.find("\x1b["); at != std::string::npos; at = row.find("\x1b[", at + 2)) {
      std::size_t end = row.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos || row[end] != 'm') continue;
      std::istringstream parameters(row.substr(at + 2, end - at - 2));
      for (std::string p; std::getline(parameters, p, ';');) codes.push_back(p.empty() ? 0 : std::stoi(p));
    }
  }
  return codes;
}

// xterm-mono's entry has no colours: tmux shows the code in reverse video and no cell in colour
// (tmux itself writes 39 and 49, the default colours).
TEST_F(ShowInTmux, AMonochromeTerminalShowsTheCodeInReverseVideoWithoutColours) {
  run(80, 25, "--display=terminal --graphics=cells /s", "export TERM=xterm-mono; ");
  ASSERT_TRUE(waitFor([&] { return hasBlockElement(row(10)) && !row(1).empty(); })) << row(10);
  std::vector<int> codes = sgrCodes(tmux_.capture(true));
  EXPECT_NE(std::find(codes.begin(), codes.end(), 7), codes.end()) << "no reverse video";
  for (int code : codes) {
    bool colour = (code >= 30 && code <= 38) || (code >= 40 && code <= 48) || code >= 90;
    EXPECT_FALSE(colour) << "colour code " << code;
  }
  tmux_.sendKeys("x");
  ASSERT_TRUE(waitFor([&] { return ended(); })) << "the program did not end after a key";
  expectTerminalRestored();
}

TEST_F(ShowInTmux, AForcedImageModeTheTerminalDoesNotAnswerForIsToldOfAtTheEnd) {
  // tmux does not answer the kitty graphics query.
  run(80, 25, "--display=terminal --graphics=kitty --passes=2 /s");
  ASSERT_TRUE(waitFor([&] { return ended(); }));
  EXPECT_EQ(fileText(dir_ / "status"), "0\n");
  std::vector<std::string> shown = screen();
  EXPECT_NE(std::find(shown.begin(), shown.end(),
                      "regiscan: this terminal did not answer for kitty; try --graphics=cells"),
            shown.end());
}

}  // namespace
}  // namespace regiscan::terminal
