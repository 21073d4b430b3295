/*
 * Runs the whole show on a Machine with scripted keyboards and checks what it draws, sounds,
 * records and bills. runShow and showPayment end by throwing ProgramEnd, so a test has to supply a
 * key that stops the scan cycle and catch the exception before it reads the results. Pass records
 * arrive through a ShowObserver, tones through a sink, and the final picture is read from the
 * Machine's screen. The first tests check the command line switches, the notices and the running
 * total without a Machine.
 */
#include "show/show.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/code_page_932.h"
#include "services/numeric.h"
#include "services/text_dump.h"
#include "services/tones.h"

namespace regiscan {
namespace {

// Both switches are floats holding 0 or 1. A pause factor of 0 means no pause, since the number of
// polls is a product with it.
struct SwitchCase {
  const char* commandLine;
  float silent, altBeep, pauseFactor;
};

class Switch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switch, IsFoundAsASubstringInAnyCase) {
  const SwitchCase& c = GetParam();
  Switches s = readSwitches(c.commandLine);
  EXPECT_EQ(s.silent, c.silent);
  EXPECT_EQ(s.altBeep, c.altBeep);
  EXPECT_EQ(s.pauseFactor, c.pauseFactor);
}

// "/15" contains "/1" but not "/5", so it gives 1.2. When two pause switches are present the
// higher digit wins in either order: "/5 /1" gives 4 and "/1/4" gives 3. A letter or digit without
// its slash does nothing.
INSTANTIATE_TEST_SUITE_P(CommandLines, Switch,
                         ::testing::Values(SwitchCase{"", 0, 0, 0}, SwitchCase{"/S /F /5", 1, 1, 4},
                                           SwitchCase{"/5 /1", 0, 0, 4}, SwitchCase{"/1/4", 0, 0, 3},
                                           SwitchCase{"/15", 0, 0, 1.2f}, SwitchCase{"/silent", 1, 0, 0},
                                           SwitchCase{"   /f", 0, 1, 0}, SwitchCase{"x/2y", 0, 0, 1.5f},
                                           SwitchCase{"/3", 0, 0, 2}, SwitchCase{"s f 1", 0, 0, 0}));

TEST(Switch, PauseFactorOfSlashOneIsTheSingleValueOf1Point2) {
  // Widened to double, the single nearest 1.2 shows its rounding error; a factor held as a double
  // 1.2 would fail here.
  EXPECT_EQ(static_cast<double>(readSwitches("/1").pauseFactor), 1.2000000476837158);
}

TEST(Notices, AreTenEntriesOf78BytesLeftThenRightAligned) {
  for (float altBeep : {0.0f, 1.0f}) {
    auto n = buildNotices(altBeep);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(n[static_cast<std::size_t>(i)].size(), 78u) << i;
    // Entries 6 to 10 repeat the texts of 1 to 5, pushed to the right edge, so entry i + 5 must
    // equal entry i once the padding is removed.
    for (int i = 1; i <= 5; ++i) {
      const std::string& left = n[static_cast<std::size_t>(i)];
      const std::string& right = n[static_cast<std::size_t>(i + 5)];
      EXPECT_NE(left.front(), ' ');
      EXPECT_NE(right.back(), ' ');
      // Searching bytes for 0x20 is sound in Shift-JIS because trail bytes start at 0x40; a blank
      // found is never half of a character.
      std::size_t l = left.find_last_not_of(' ') + 1;
      std::size_t r = right.find_first_not_of(' ');
      EXPECT_EQ(left.substr(0, l), right.substr(r));
    }
  }
  auto plain = buildNotices(0.0f);
  EXPECT_EQ(plain[5].find(' '), std::string::npos);  // 78 bytes of text, no blank
  EXPECT_EQ(plain[1].substr(0, 47).size(), 47u);
  EXPECT_EQ(plain[1].find_last_not_of(' ') + 1, 47u);
  EXPECT_EQ(plain[4].find_last_not_of(' ') + 1, 76u);
  EXPECT_EQ(plain[3].find_last_not_of(' ') + 1, 28u);
  // The alternative beep changes the fifth text to 31 two-byte characters, 62 bytes. Its
  // right-aligned copy therefore starts at byte 78 - 62 = 16.
  auto alt = buildNotices(1.0f);
  EXPECT_EQ(alt[5].find_last_not_of(' ') + 1, 62u);
  EXPECT_EQ(sjisToUtf8(alt[5].substr(0, 62)),
            "ＰＯＳレジの音も世田谷区内の某スーパーのレジを参考にしました。");
  EXPECT_EQ(sjisToUtf8(alt[10].substr(16)), "ＰＯＳレジの音も世田谷区内の某スーパーのレジを参考にしました。");
  EXPECT_EQ(sjisToUtf8(plain[1].substr(0, 47)), "非常駐型スクリーンセーヴァー　regiscan ver 1.00");
}

TEST(RunningTotal, IsASingleSumBelow2To24AndExactAbove) {
  // The true sum is 16777217 = 2^24 + 1, which a single can't hold, so it rounds to 2^24. From a
  // total of 2^24 on the addition is exact, as the next line shows with an odd result.
  EXPECT_EQ(addToRunningTotal(16777112, 105.0f), 16777216);
  EXPECT_EQ(addToRunningTotal(16777216, 105.0f), 16777321);
  EXPECT_EQ(addToRunningTotal(0, 168.0f), 168);
  // The sum, 2147484580, passes the 32-bit maximum of 2147483647 and must be an error, not a
  // wrapped negative total.
  EXPECT_THROW(addToRunningTotal(2147483600, 980.0f), FatalError);
}

// A keyboard that presses a key at a chosen poll.
class KeyAtPoll : public KeySource {
 public:
  explicit KeyAtPoll(long long poll) : keyAt_(poll) {}
  // Polls count from 1 and the key is reported once; later polls find nothing again.
  std::optional<KeyResult> poll() override { return ++polls_ == keyAt_ ? KeyResult("k") : KeyResult(); }
  long long polls() const { return polls_; }

 private:
  long long keyAt_;
  long long polls_ = 0;
};

// A keyboard pressed at the last poll of pass N, as --passes does.
class KeyAfterPass : public KeySource, public ShowObserver {
 public:
  // With 0 passes the key is never armed, because passes are numbered from 1; the object then
  // serves as a plain recorder.
  explicit KeyAfterPass(int passes) : passes_(passes) {}
  std::optional<KeyResult> poll() override { return armed_ ? KeyResult("k") : KeyResult(); }
  void passShown(const PassRecord& r) override {
    // The key is armed while the observer is told of pass N, so the next poll finds it.
    // FirstPasses relies on that pass still counting as uninterrupted.
    armed_ = r.pass == passes_;
    shown.push_back(r);
  }
  // An interrupted pass is reported here but not to passShown, so the two lists can differ in
  // length.
  void passEnded(const PassRecord& r) override { ended.push_back(r); }
  void paymentShown() override { payment = true; }
  std::vector<PassRecord> shown, ended;
  bool payment = false;

 private:
  int passes_;
  bool armed_ = false;
};

// Holds the results by value, since the machine, keyboard and recorder are gone when runPasses
// returns.
struct ShowRun {
  std::vector<PassRecord> passes;
  std::vector<ToneEvent> tones;
  std::string dump;
  MachineTicks end = 0;
  bool payment = false;
};

// One object is both keyboard and observer: runShow tells it about each pass, and the Machine
// polls it for the key that ends the run. The recorder is attached before the show starts so that
// no tone is missed.
ShowRun runPasses(int passes, const std::string& commandLine) {
  KeyAfterPass keys(passes);
  Machine m(keys);
  ToneRecorder tones;
  m.tones().addSink(&tones);
  m.openScreen();
  try {
    runShow(m, commandLine, &keys);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode(), 0);
  }
  return {keys.ended, tones.tones, textPlaneDump(m.screen()), m.now(), keys.payment};
}

// A pass as its record must read; its pause comes from the run's switches.
struct ExpectedPass {
  // The running total includes the pass itself: 168 after the first, then 168 + 213 = 381.
  int pass, column, row, itemIndex;
  const char* code;
  int price, runningTotal, notice, noticeRow;
};

// The first two passes of every run: the first draws of the random numbers place them and choose
// their items and notices; the catalogue gives the items' codes and prices.
constexpr ExpectedPass kFirstPasses[] = {
    {1, 28, 9, 18, "4901002004392", 168, 168, 4, 1},
    {2, 31, 2, 24, "4901411110417", 213, 381, 8, 24},
};

struct PauseCase {
  const char* what;
  const char* switches;
  // The pauses of the first two passes: floor(579 x pauseFactor) and floor(1628 x pauseFactor)
  // polls.
  int pauseCounts[2];
};

class FirstPasses : public ::testing::TestWithParam<PauseCase> {};

TEST_P(FirstPasses, AreTheSameInEveryRunButForThePause) {
  const PauseCase& c = GetParam();
  ShowRun run = runPasses(2, c.switches);
  // Stops the test here if a pass is missing, since the loop below indexes both records.
  ASSERT_EQ(run.passes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const PassRecord& got = run.passes[i];
    const ExpectedPass& want = kFirstPasses[i];
    SCOPED_TRACE("pass " + std::to_string(want.pass));
    EXPECT_EQ(got.pass, want.pass);
    EXPECT_EQ(got.column, want.column);
    EXPECT_EQ(got.row, want.row);
    EXPECT_EQ(got.itemIndex, want.itemIndex);  // the pause draws no extra random numbers
    EXPECT_EQ(got.code, want.code);
    EXPECT_EQ(got.price, want.price);
    EXPECT_EQ(got.runningTotal, want.runningTotal);
    EXPECT_EQ(got.pauseCount, c.pauseCounts[i]);
    EXPECT_EQ(got.notice, want.notice);
    EXPECT_EQ(got.noticeRow, want.noticeRow);
    EXPECT_FALSE(got.interrupted);
  }
  EXPECT_TRUE(run.payment);
}

// With "/1" the products are 694.8 and 1953.6, cut to 694 and 1953; rounding to nearest would give
// 695 and 1954. The other factors, 4 and 2, give whole numbers.
INSTANTIATE_TEST_SUITE_P(Switches, FirstPasses,
                         ::testing::Values(PauseCase{"noPause", "", {0, 0}},
                                           PauseCase{"pause5", "/5", {2316, 6512}},
                                           PauseCase{"pause1", "/1", {694, 1953}},
                                           PauseCase{"pause3", "/3", {1158, 3256}}),
                         [](const auto& info) { return std::string(info.param.what); });

// An ordinary pass sounds two tones back to back, so two passes make four. "/f" replaces the pair
// with one longer tone, and "/s" wins over "/f".
TEST(ScanCycle, BeepFollowsTheSwitches) {
  ShowRun plain = runPasses(2, "");
  ASSERT_EQ(plain.tones.size(), 4u);
  EXPECT_EQ(plain.tones[0].divisor, 3103);
  EXPECT_EQ(plain.tones[1].divisor, 3723);
  EXPECT_EQ(plain.tones[1].start, plain.tones[0].end);
  ShowRun alt = runPasses(2, "/f");
  ASSERT_EQ(alt.tones.size(), 2u);
  EXPECT_EQ(alt.tones[0].periods, 99);
  EXPECT_EQ(alt.tones[0].divisor, 3723);
  EXPECT_TRUE(runPasses(3, "/s /f").tones.empty());
}

TEST(ScanCycle, MachineTimeOfAPassFollowsThePaceModel) {
  // About 0.13 s a pass when silent, the pace of the tones (132 periods) when beeping.
  double silent = secondsFromTicks(runPasses(41, "/s").end - runPasses(1, "/s").end) / 40.0;
  EXPECT_GT(silent, 0.10);
  EXPECT_LT(silent, 0.16);
  double beeping = secondsFromTicks(runPasses(41, "").end - runPasses(1, "").end) / 40.0;
  // 132 periods are the two 66-period tones of one beep; a pass can't run faster than its sound
  // for long, because the queue holds the show back.
  EXPECT_NEAR(beeping, 132.0 / kToneClockHz, 0.01);
}

TEST(ScanCycle, KeyDuringTheDrawingSkipsTheRestButBillsTheItem) {
  KeyAtPoll keys(10);  // the tenth module of the first code
  Machine m(keys);
  ToneRecorder tones;
  m.tones().addSink(&tones);
  // This observer only records: the Machine polls the other object, and 0 passes never arms this
  // one.
  KeyAfterPass observer(0);
  m.openScreen();
  EXPECT_THROW(runShow(m, "", &observer), ProgramEnd);
  ASSERT_EQ(observer.ended.size(), 1u);
  EXPECT_TRUE(observer.ended[0].interrupted);
  // The record still reaches the pause part although the drawing was cut short; the empty lists
  // below show that the frame and the beep were left out.
  EXPECT_EQ(observer.ended[0].reached, PassPart::pause);
  EXPECT_TRUE(observer.shown.empty());
  EXPECT_TRUE(tones.tones.empty());
  // Billed: 168 yen with tax is 173.
  EXPECT_NE(textPlaneDump(m.screen()).find("173"), std::string::npos);
}

TEST(ScanCycle, FirstFrameShowsTheCodeAtItsPlaceWithTheLabelBelow) {
  // The frame has to be examined inside passShown, while the code is on view; after runShow has
  // ended, the payment text has taken its place.
  struct Capture : KeyAfterPass {
    Capture() : KeyAfterPass(1) {}
    Machine* m = nullptr;
    std::vector<int> barColumns;
    std::string label;
    void passShown(const PassRecord& r) override {
      // The base call arms the key after pass 1; without it the show would not end.
      KeyAfterPass::passShown(r);
      const Screen& s = m->screen();
      // Pixels are read from the page being shown, which need not be the one being drawn on.
      int page = s.showPage();
      for (int x = 0; x < kScreenWidth; ++x)
        if (s.pixel(page, x, 144) == kWhite) barColumns.push_back(x);
      // Row 9 x 16 = 144 is the top line of the bars and 234 the bottom one, so the lines just
      // outside, 143 and 235, must be dark.
      EXPECT_EQ(s.pixel(page, 224, 143), 0);
      EXPECT_EQ(s.pixel(page, 224, 234), kWhite);
      EXPECT_EQ(s.pixel(page, 224, 235), 0);
      // The label is 20 bytes wide and starts at the code's column: 4 for the name, 12 blanks and
      // 4 for the price.
      label = s.rowBytes(16).substr(28, 20);
    }
  } capture;
  Machine m(capture);
  // The observer needs the machine and the machine needs its keyboard, so the pointer can be set
  // only once both exist, and before the show runs.
  capture.m = &m;
  m.openScreen();
  EXPECT_THROW(runShow(m, "", &capture), ProgramEnd);
  ASSERT_FALSE(capture.barColumns.empty());
  EXPECT_EQ(capture.barColumns.front(), 224);       // column 28 x 8
  // 95 x 3 = 285 pixels, so the last one lies 284 to the right of the first.
  EXPECT_EQ(capture.barColumns.back(), 224 + 284);  // 95 modules of 3 pixels
  EXPECT_EQ(sjisToUtf8(capture.label), "ｾｷﾊﾝ            ¥168");
}

struct PaymentCase {
  std::int32_t total;
  const char* due;
  const char* received;
  const char* change;
};

class Payment : public ::testing::TestWithParam<PaymentCase> {};

TEST_P(Payment, WritesTheBillFromColumn13WithTheFiguresEndingInColumn35) {
  const PaymentCase& c = GetParam();
  NoKeys keys;
  Machine m(keys);
  m.openScreen();
  // Graphics are switched on and drawn first, so that graphicsOn() being false afterwards is the
  // work of showPayment.
  m.selectScreen(kGraphicsMode, 0, 1);
  m.fillBox(0, 0, 100, 100, kWhite);
  EXPECT_THROW(showPayment(m, c.total), ProgramEnd);
  const Screen& s = m.screen();
  // Columns 1 to 12 must be blank. The figure is right-aligned in the 23 columns from 13 to 35, so
  // removing the leading blanks leaves the number, and a figure ending too early would keep a
  // trailing blank and fail.
  auto figure = [&](int row) {
    std::string bytes = s.rowBytes(row);
    EXPECT_EQ(bytes.substr(0, 12), std::string(12, ' '));
    std::string field = bytes.substr(12, 23);
    return field.substr(field.find_first_not_of(' '));
  };
  EXPECT_EQ(figure(10), c.due);
  EXPECT_EQ(figure(12), c.received);
  EXPECT_EQ(figure(14), c.change);
  // Byte offset 35 is column 36, directly after the figure; each character of these texts takes
  // two bytes, so 18 bytes hold nine.
  EXPECT_EQ(sjisToUtf8(s.rowBytes(10).substr(35, 18)), "円頂戴いたします。");
  EXPECT_EQ(sjisToUtf8(s.rowBytes(12).substr(35, 20)), "円お預りいたします。");
  EXPECT_EQ(sjisToUtf8(s.rowBytes(14).substr(35, 24)), "円のお返しでございます。");
  EXPECT_EQ(sjisToUtf8(s.rowBytes(16).substr(12, 48)), "ありがとうございました。またお越しくださいませ★");
  EXPECT_FALSE(s.graphicsOn());
  EXPECT_EQ(s.cursor().row, 23);
  EXPECT_EQ(s.cursor().column, 1);
  EXPECT_TRUE(s.cursor().visible);
}

// The amount due is the total times 1.03 with the fraction cut off, the amount received is the
// next full thousand, and the change is the difference: 168 gives 173.04, so 173, 1,000 and 827.
// The single nearest 1.03 is slightly smaller, so 100,000 gives 102,999.997 and thus 102,999;
// rounding the product back to a single would make it 103,000. An amount due of exactly 3,000 is
// not raised to 4,000, and a total of 0 gives 0 throughout.
INSTANTIATE_TEST_SUITE_P(
    Totals, Payment,
    ::testing::Values(PaymentCase{48, "49", "1,000", "951"}, PaymentCase{100, "102", "1,000", "898"},
                      PaymentCase{168, "173", "1,000", "827"}, PaymentCase{1000, "1,029", "2,000", "971"},
                      PaymentCase{100000, "102,999", "103,000", "1"}, PaymentCase{0, "0", "0", "0"},
                      // 2,913 x 1.03 (as a single) = 3,000.39: due exactly 3,000
                      PaymentCase{2913, "3,000", "3,000", "0"},
                      PaymentCase{12345, "12,715", "13,000", "285"}));

}  // namespace
}  // namespace regiscan
