#include "show/show.h"

#include <cmath>
#include <vector>

#include "barcode/jantpl.h"
#include "services/code_page_932.h"
#include "services/half_width.h"
#include "services/numeric.h"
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

std::string padRight(const std::string& text) { return text + std::string(kNoticeWidth - text.size(), ' '); }
std::string padLeft(const std::string& text) { return std::string(kNoticeWidth - text.size(), ' ') + text; }

// What scanning a catalogue item always gives: its bars, its price and its label. Each is a pure
// function of the item, made the first time the item comes and kept for the rest of the show.
struct ItemOnFile {
  bool made = false;
  int pollsBeforeBars = 0;  // one for each module before the first dark one
  // A dark module each: pixels right of the code's left edge, and the key polls to the next.
  std::vector<Stroke> bars;
  float price = 0.0f;
  CellText label;  // the item text in half-width form
};

// A dark module is a bar 3 pixels wide; the pen moves on by as much for each module.
constexpr int kBarWidth = 3;

// Where a pass puts its item.
struct Placement {
  float originX = 0.0f;
  float originY = 0.0f;
  int item = 0;
};

class ScanCycle {
 public:
  ScanCycle(Machine& m, ShowState& s, ShowObserver* o) : m_(m), s_(s), observer_(o) {
    for (std::size_t n = 1; n < s_.notices.size(); ++n) notices_[n] = CellText(s_.notices[n]);
  }

  [[noreturn]] void run() {
    for (int pass = 1;; ++pass) {
      PassRecord record;
      record.pass = pass;
      bool keyCame = false;
      try {
        keyCame = onePass(record);
      } catch (const ProgramEnd& end) {
        // The end of redirected input ends the program within the pass: the pass is over too,
        // cut short where it got to.
        if (observer_ && end.cause == EndCause::inputEnded) {
          record.interrupted = true;
          observer_->passEnded(record);
        }
        throw;
      }
      if (observer_) observer_->passEnded(record);
      if (keyCame) showPayment(m_, s_.runningTotal, observer_);
    }
  }

 private:
  // The steps of a pass, in order; the record is filled in here alone. True when a key came: at the
  // last poll the pass is complete, anywhere before it the pass is cut short.
  bool onePass(PassRecord& record) {
    const Placement at = placeItem();
    const ItemOnFile& item = billItem(at);
    record.reached = PassPart::item;
    record.column = roundToInt16(s_.column);
    record.row = roundToInt16(s_.row);
    record.itemIndex = at.item;
    record.code = s_.catalogue.itemCodes[static_cast<std::size_t>(at.item)];
    record.price = roundToInt32(item.price);
    record.runningTotal = s_.runningTotal;

    record.pauseCount = pauseLength();
    record.reached = PassPart::pause;
    bool completed = pause(record.pauseCount) && drawCode(at, item);
    if (completed) {
      beep();
      writeLabel(item);
      record.noticeRow = swapPages();
      record.notice = writeNotice(record.noticeRow);
      record.reached = PassPart::notice;
      if (observer_) observer_->passShown(record);
      if (m_.keyPressed()) return true;
    }
    record.interrupted = !completed;
    return !completed;
  }

  float random() { return m_.nextRandom(); }

  // Clears the page drawn on and draws the item's place on the counter and the item.
  Placement placeItem() {
    m_.clearGraphics();
    s_.column = floorSingle(random() * 39.0f + 1.0f);
    s_.row = floorSingle(random() * 14.0f + 2.0f);
    float itemIndex = floorSingle(random() * static_cast<float>(s_.catalogue.itemCount) + 1.0f);
    return Placement{s_.column * 8.0f, s_.row * 16.0f, roundToInt16(itemIndex)};
  }

  // Adds the item's price to the running total.
  const ItemOnFile& billItem(const Placement& at) {
    const ItemOnFile& item = itemOnFile(at.item);
    s_.runningTotal = addToRunningTotal(s_.runningTotal, item.price);
    return item;
  }

  // The number of key polls the pause before the code takes.
  int pauseLength() {
    return roundToInt32(floorSingle(floorSingle(random() * 2000.0f) * s_.switches.pauseFactor));
  }

  // The pause, a key poll at a time; false when a key came.
  bool pause(int polls) { return !m_.keyPressedIn(polls); }

  // The code a module at a time, a bar 3 pixels wide and 91 high for a dark one, a key poll after
  // each; false when a key came. The pen moves by whole pixels, so it is counted in integers.
  bool drawCode(const Placement& at, const ItemOnFile& item) {
    const int left = roundToInt16(at.originX);
    const int top = roundToInt16(at.originY);
    const int bottom = roundToInt16(at.originY + 90.0f);
    if (m_.keyPressedIn(item.pollsBeforeBars)) return false;
    return !m_.fillStrokesPolling(left, top, bottom, kBarWidth, item.bars, kWhite);
  }

  void beep() {
    if (s_.switches.silent == 1.0f) return;
    if (s_.switches.altBeep == 0.0f) {
      m_.playTone(792, 2.0f);
      m_.playTone(660, 2.0f);
    } else {
      m_.playTone(660, 3.0f);
    }
  }

  // The label under the code, after the text plane is cleared.
  void writeLabel(const ItemOnFile& item) {
    m_.clearText();
    m_.setCursor(roundToInt16(s_.row + 7.0f), roundToInt16(s_.column + 1.0f), 0);
    m_.writeText(item.label, false);
  }

  // Shows the page just drawn and draws on the other one; returns the row the notice goes to.
  int swapPages() {
    if (s_.pageFlag == 0.0f) {
      m_.selectScreen(std::nullopt, 1, 0);
      s_.pageFlag = 1.0f;
      m_.setCursor(1, 1);
      return 1;
    }
    m_.selectScreen(std::nullopt, 0, 1);
    s_.pageFlag = 0.0f;
    m_.setCursor(24, 1);
    return 24;
  }

  // A notice drawn at random, written at the cursor; the top one ends its line. Returns its number.
  int writeNotice(int row) {
    int notice = roundToInt16(floorSingle(random() * 10.0f) + 1.0f);
    m_.writeText(notices_[static_cast<std::size_t>(notice)], row == 1);
    return notice;
  }

  const ItemOnFile& itemOnFile(int index) {
    ItemOnFile& item = items_[static_cast<std::size_t>(index)];
    if (!item.made) {
      const std::string& text = s_.catalogue.itemTexts[static_cast<std::size_t>(index)];
      std::string image = JANTPL::janBitImage(s_.catalogue.itemCodes[static_cast<std::size_t>(index)], 1.0f);
      // The bars are read from the printer's bit image on purpose, as the checkout draws them: the
      // first byte of each 3-byte column after the 5-byte header, 0xFF a bar, 0x00 a space. Keep it
      // so rather than asking the library for its modules.
      int pen = 0;
      for (std::size_t pos = 5; pos < image.size(); pos += 3) {
        auto module = static_cast<std::uint8_t>(image[pos]);
        if (module == 0xFF) item.bars.push_back(Stroke{static_cast<std::int16_t>(pen), 0});
        if (module == 0xFF || module == 0x00) pen += kBarWidth;
        if (item.bars.empty()) {
          ++item.pollsBeforeBars;
        } else {
          ++item.bars.back().polls;
        }
      }
      item.price = itemPrice(text);
      item.label = CellText(toHalfWidth(text));
      item.made = true;
    }
    return item;
  }

  Machine& m_;
  ShowState& s_;
  ShowObserver* observer_;
  std::array<ItemOnFile, kCatalogueSize> items_;
  std::array<CellText, kNoticeCount + 1> notices_;  // the notices' texts, entries 1 to 10
};

}  // namespace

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

ShowEnd playToEnd(Machine& machine, std::string_view commandLine, ShowObserver* observer, bool waitForKey) {
  ShowEnd result;
  try {
    try {
      machine.openScreen();
      runShow(machine, commandLine, observer);
    } catch (const FatalError& fatal) {
      result.fatalMessage = fatal.what();
      machine.reportFatalError(fatal.what(), waitForKey);
      result.end = {EndCause::fatalError};
    }
  } catch (const ProgramEnd& end) {
    result.end = end;
  }
  return result;
}

}  // namespace regiscan
