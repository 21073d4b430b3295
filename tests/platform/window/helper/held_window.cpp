// The program as the window tests run it when they read its picture back from the X server: set
// to a machine time in seconds, REGISCAN_WINDOW_HOLD_AT holds the window's picture of that moment
// still for REGISCAN_WINDOW_HOLD_FOR seconds (3 unless given) and says so on standard error, as it
// says when the final screen is on view.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/window/window_host.h"

namespace regiscan::window {
namespace {

class HoldAt : public WindowWatcher {
 public:
  HoldAt(MachineTicks at, std::chrono::steady_clock::duration holdFor) : at_(at), holdFor_(holdFor) {}

  void looked(MachineTicks now, WindowHold& window) override {
    if (!at_ || now < *at_) return;
    at_.reset();
    window.showNow();
    std::fprintf(stderr, "regiscan: window held at %.6f s of machine time\n", secondsFromTicks(now));
    std::fflush(stderr);
    window.holdStill(holdFor_);
  }
  void finalScreenShown() override {
    std::fprintf(stderr, "regiscan: window shows the final screen\n");
    std::fflush(stderr);
  }

 private:
  std::optional<MachineTicks> at_;
  std::chrono::steady_clock::duration holdFor_;
};

}  // namespace
}  // namespace regiscan::window

int main(int argc, char** argv) {
  using namespace regiscan;
  using namespace regiscan::window;
  std::optional<HoldAt> hold;
  if (const char* at = std::getenv("REGISCAN_WINDOW_HOLD_AT")) {
    double seconds = 3.0;
    if (const char* holdFor = std::getenv("REGISCAN_WINDOW_HOLD_FOR"))
      seconds = std::strtod(holdFor, nullptr);
    hold.emplace(static_cast<MachineTicks>(std::strtod(at, nullptr) * kInputClockHz),
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(seconds)));
    watchWindowHosts(&*hold);
  }
  std::vector<std::string> words(argv + 1, argv + argc);
  endProgram(runProgram(words));
}
