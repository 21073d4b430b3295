#include "show/show.h"

#include <cmath>

#include "barcode/jantpl.h"
#include "services/half_width.h"
#include "services/numeric.h"
#include "services/text_dump.h"
#include "show/item_price.h"

namespace regiscan {

namespace {

// The show's own texts, written here in UTF-8 and turned into Shift-JIS once.
struct ShowTexts {
  std::string greeting = utf8ToSjis("いらっしゃいませ☆");
  std::string noticeTitle = utf8ToSjis("非常駐型スクリーンセーヴァー　regiscan ver 1.00");
  std::string noticeCredit = "regiscan version 1.00 - a checkout counter with JAN bar codes";
  std::string noticeQuit = utf8ToSjis("何かキーを押すと終了します。");
  std::string noticePrices =
      utf8ToSjis("値段は世田谷区内の某スーパーを参考にしていますが、正確かどうかわかりません。");
  std::string noticeDepartmentStore =
      utf8ToSjis("ＰＯＳレジの音は、世田谷区内の某デパートの地下食品売場のレジを参考にしました。");
  std::string noticeSupermarket =
      utf8ToSjis("ＰＯＳレジの音も世田谷区内の某スーパーのレジを参考にしました。");
  std::string amountDue = utf8ToSjis("円頂戴いたします。");
  std::string amountReceived = utf8ToSjis("円お預りいたします。");
  std::string change = utf8ToSjis("円のお返しでございます。");
  std::string farewell = utf8ToSjis("ありがとうございました。またお越しくださいませ★");
};

const ShowTexts& texts() {
  static const ShowTexts t;
  return t;
}

// A key seen at any poll of a pass leaves the scan cycle for the payment screen.
struct KeyPressed {};

std::string padRight(const std::string& text) { return text + std::string(kNoticeWidth - text.size(), ' '); }
std::string padLeft(const std::string& text) { return std::string(kNoticeWidth - text.size(), ' ') + text; }

class ScanCycle {
 public:
  ScanCycle(Machine& m, ShowState& s, ShowObserver* o) : m_(m), s_(s), observer_(o) {}

  [[noreturn]] void run() {
    for (int pass = 1;; ++pass) {
      record_ = PassRecord{};
      record_.pass = pass;
      try {
        onePass();
      } catch (const KeyPressed&) {
        if (observer_) observer_->passEnded(record_);
        showPayment(m_, s_.runningTotal, observer_);
      }
      if (observer_) observer_->passEnded(record_);
    }
  }

 private:
  // A key at the pass's last poll ends the show after a complete pass; anywhere else it cuts
  // the pass short.
  void poll(bool lastOfPass = false) {
    if (!m_.pollKey().empty()) {
      record_.interrupted = !lastOfPass;
      throw KeyPressed{};
    }
  }

  float random() { return m_.nextRandom(); }

  void onePass() {
    const Catalogue& cat = s_.catalogue;
    m_.clearGraphics();
    s_.column = floorSingle(random() * 39.0f + 1.0f);
    s_.row = floorSingle(random() * 14.0f + 2.0f);
    float originX = s_.column * 8.0f;
    float originY = s_.row * 16.0f;
    float penX = originX;
    float itemIndex = floorSingle(random() * static_cast<float>(cat.itemCount) + 1.0f);
    int item = roundToInt16(itemIndex);
    const std::string& code = cat.itemCodes[static_cast<std::size_t>(item)];
    const std::string& itemText = cat.itemTexts[static_cast<std::size_t>(item)];
    std::string barImage = JANTPL::janBitImage(code, 1.0f);
    float price = itemPrice(itemText);
    s_.runningTotal = addToRunningTotal(s_.runningTotal, price);
    record_.column = roundToInt16(s_.column);
    record_.row = roundToInt16(s_.row);
    record_.itemIndex = item;
    record_.code = code;
    record_.price = roundToInt32(price);
    record_.runningTotal = s_.runningTotal;

    std::string_view columns = std::string_view(barImage).substr(barImage.size() >= 5 ? 5 : barImage.size());
    float pauseCount = floorSingle(floorSingle(random() * 2000.0f) * s_.switches.pauseFactor);
    record_.pauseCount = roundToInt32(pauseCount);
    for (std::int32_t i = 0; i < *record_.pauseCount; ++i) poll();

    for (std::size_t pos = 0; pos < columns.size(); pos += 3) {
      auto byte = static_cast<std::uint8_t>(columns[pos]);
      if (byte == 0x00) {
        penX = penX + 3.0f;
      } else if (byte == 0xFF) {
        m_.fillBox(roundToInt16(penX), roundToInt16(originY), roundToInt16(penX + 2.0f),
                   roundToInt16(originY + 90.0f), kWhite);
        penX = penX + 3.0f;
      }
      poll();
    }

    if (s_.switches.silent != 1.0f) {
      if (s_.switches.altBeep == 0.0f) {
        m_.playTone(792, 2.0f);
        m_.playTone(660, 2.0f);
      } else {
        m_.playTone(660, 3.0f);
      }
    }

    m_.clearText();
    m_.setCursor(roundToInt16(s_.row + 7.0f), roundToInt16(s_.column + 1.0f), 0);
    m_.writeText(toHalfWidth(itemText), false);

    if (s_.pageFlag == 0.0f) {
      m_.selectScreen(std::nullopt, 1, 0);
      s_.pageFlag = 1.0f;
      m_.setCursor(1, 1);
      writeNotice(1, true);
    } else {
      m_.selectScreen(std::nullopt, 0, 1);
      s_.pageFlag = 0.0f;
      m_.setCursor(24, 1);
      writeNotice(24, false);
    }
    if (observer_) observer_->passShown(record_);
    poll(true);
  }

  void writeNotice(int row, bool endLine) {
    int notice = roundToInt16(floorSingle(random() * 10.0f) + 1.0f);
    record_.notice = notice;
    record_.noticeRow = row;
    m_.writeText(s_.notices[static_cast<std::size_t>(notice)], endLine);
  }

  Machine& m_;
  ShowState& s_;
  ShowObserver* observer_;
  PassRecord record_;
};

}  // namespace

Switches readSwitches(std::string_view commandLine) {
  std::size_t first = commandLine.find_first_not_of(' ');
  std::string text(first == std::string_view::npos ? std::string_view{} : commandLine.substr(first));
  // Only ASCII letters are lowered: the bytes of double-byte characters stay as they are.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto has = [&text](const char* s) { return text.find(s) != std::string::npos; };
  Switches s;
  if (has("/s")) s.silent = 1.0f;
  if (has("/f")) s.altBeep = 1.0f;
  if (has("/1")) s.pauseFactor = 1.2f;
  if (has("/2")) s.pauseFactor = 1.5f;
  if (has("/3")) s.pauseFactor = 2.0f;
  if (has("/4")) s.pauseFactor = 3.0f;
  if (has("/5")) s.pauseFactor = 4.0f;
  return s;
}

std::array<std::string, kNoticeCount + 1> buildNotices(float altBeep) {
  const ShowTexts& t = texts();
  const std::string& sound = altBeep == 1.0f ? t.noticeSupermarket : t.noticeDepartmentStore;
  const std::array<const std::string*, 5> five = {&t.noticeTitle, &t.noticeCredit, &t.noticeQuit,
                                                  &t.noticePrices, &sound};
  std::array<std::string, kNoticeCount + 1> notices;
  for (std::size_t i = 0; i < five.size(); ++i) {
    notices[i + 1] = padRight(*five[i]);
    notices[i + 6] = padLeft(*five[i]);
  }
  return notices;
}

std::int32_t addToRunningTotal(std::int32_t runningTotal, float price) {
  return roundToInt32(addInt32AndSingle(runningTotal, price));
}

void runShow(Machine& machine, std::string_view commandLine, ShowObserver* observer) {
  ShowState state;
  state.runningTotal = 0;
  state.switches = readSwitches(commandLine);
  machine.clearAll();
  machine.setCursor(10, 21);
  machine.writeText(texts().greeting, true);
  state.notices = buildNotices(state.switches.altBeep);
  loadCatalogue(state.catalogue);
  state.column = 1.0f;
  state.row = 1.0f;
  machine.selectScreen(kGraphicsMode, 0, 1);
  machine.setCursor(std::nullopt, std::nullopt, 0);
  state.pageFlag = 0.0f;
  ScanCycle(machine, state, observer).run();
}

void showPayment(Machine& m, std::int32_t runningTotal, ShowObserver* observer) {
  const ShowTexts& t = texts();
  m.selectScreen(std::nullopt, 1, 0);
  m.clearAll();
  m.selectScreen(std::nullopt, 0, 0);
  m.clearAll();
  double due = floorDouble(static_cast<double>(runningTotal) * kTaxFactor);
  m.setCursor(10, 13);
  m.writeAmount(due, t.amountDue);
  std::int32_t taxedTotal = roundToInt32(due);
  // Rounding up past the largest 32-bit amount is an overflow, not a wrap.
  std::int32_t amountReceived = taxedTotal % 1000 == 0
                                    ? taxedTotal
                                    : roundToInt32(static_cast<double>(taxedTotal / 1000) * 1000.0 + 1000.0);
  m.countTo(1000);
  m.setCursor(12, 13);
  m.writeAmount(amountReceived, t.amountReceived);
  m.setCursor(14, 13);
  m.writeAmount(
      static_cast<double>(amountReceived) - floorDouble(static_cast<double>(runningTotal) * kTaxFactor),
      t.change);
  m.setCursor(16, 13);
  m.writeText(t.farewell, true);
  m.setCursor(23, 1);
  if (observer) observer->paymentShown();
  m.endProgram();
}

}  // namespace regiscan
