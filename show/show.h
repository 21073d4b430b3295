#pragma once
// The checkout show: start-up and switches, the notices, the scan cycle and the payment screen.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/machine.h"
#include "show/catalogue.h"
#include "show/switches.h"

namespace regiscan {

inline constexpr int kNoticeCount = 10;
inline constexpr std::size_t kNoticeWidth = 78;
// The single-precision value of 1.03 carried over into double precision.
inline constexpr double kTaxFactor = static_cast<double>(1.03f);

// The parts of a pass record in the order a pass fills them in.
enum class PassPart : std::uint8_t { none, item, pause, notice };

// What one pass of the scan cycle reached: the parts up to `reached` are filled in, the later ones
// stay 0 because a key ended the pass before them.
struct PassRecord {
  int pass = 0;
  PassPart reached = PassPart::none;
  // The item placed and billed.
  int column = 0;
  int row = 0;
  int itemIndex = 0;
  std::string code;
  int price = 0;
  std::int32_t runningTotal = 0;
  // The pause drawn before the code.
  int pauseCount = 0;
  // The notice written when the pages swapped.
  int notice = 0;
  int noticeRow = 0;
  bool interrupted = false;
  bool has(PassPart part) const { return reached >= part; }
};

// Hears the show as it goes; every call is optional.
class ShowObserver {
 public:
  virtual ~ShowObserver() = default;
  // Pass `record.pass` is on view with its label and notice, just before its last key poll.
  virtual void passShown(const PassRecord&) {}
  // The pass is over: completed, or cut short by a key (`interrupted`).
  virtual void passEnded(const PassRecord&) {}
  // The payment lines are written, just before the program ends.
  virtual void paymentShown() {}
};

// The program-wide values of the show.
struct ShowState {
  std::int32_t runningTotal = 0;
  Switches switches;
  std::array<std::string, kNoticeCount + 1> notices;  // entries 1 to 10
  Catalogue catalogue;
  float column = 1.0f;
  float row = 1.0f;
  float pageFlag = 0.0f;
};

// The ten notice lines of 78 bytes each, in Shift-JIS; entries 5 and 10 follow `altBeep`.
std::array<std::string, kNoticeCount + 1> buildNotices(float altBeep);

// runningTotal + price as the number rules add them: a single sum below 2^24, exact above.
std::int32_t addToRunningTotal(std::int32_t runningTotal, float price);

// The whole show: start-up, the scan cycle until a key, the payment screen, the end.
// Ends by throwing ProgramEnd (or FatalError); never returns.
[[noreturn]] void runShow(Machine& machine, std::string_view commandLine, ShowObserver* observer = nullptr);

// What a whole run of the show came to: how it ended, and a fatal error's message.
struct ShowEnd {
  ProgramEnd end;
  std::string fatalMessage;  // empty unless end.cause is fatalError
};

// Opens the screen and plays the show to its end, whichever it is: the bill, the end of the
// input, an ending reported by the host, or a fatal error, whose report waits for a key when
// `waitForKey` (someone can type one). The machine has cut the tones and closed the screen.
ShowEnd playToEnd(Machine& machine, std::string_view commandLine, ShowObserver* observer, bool waitForKey);

// The payment screen for `runningTotal`, then endProgram.
[[noreturn]] void showPayment(Machine& machine, std::int32_t runningTotal, ShowObserver* observer = nullptr);

}  // namespace regiscan
