#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/common/pacer.h"
#include "platform/web/page_keys.h"
#include "services/monitor_image.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/text_dump.h"

// The page's side, in platform/web/page.js.
EM_JS(void, pagePresent, (const std::uint8_t* rgba, const char* mirror),
      { Module.page.present(rgba, mirror); });
EM_JS(int, pageTakeKey, (char* name, int size), { return Module.page.takeKey(name, size); });
EM_JS(int, pageTakeClick, (), { return Module.page.takeClick(); });
EM_JS(int, pageRestartWanted, (), { return Module.page.restartWanted(); });
EM_JS(void, pageSound, (const std::int16_t* samples, int count, double first, double wallMs, double speed),
      { Module.page.sound(samples, count, first, wallMs, speed); });
EM_JS(void, pageState, (const char* state, double machineSeconds),
      { Module.page.setState(UTF8ToString(state), machineSeconds); });

namespace regiscan {

namespace {

// The page draws at most this often; the show changes its picture far more often while it draws.
constexpr double kFrameMs = 1000.0 / 60.0;
// Unthrottled or behind, the machine still lets the page have its turn this often.
constexpr double kLongestSliceMs = 16.0;
// The cursor blinks on and off every so often on the final screen.
constexpr double kBlinkHalfPeriodMs = 400.0;
// While the machine is held, it looks for a key this often.
constexpr int kHeldLookMs = 50;

// The page's clock (milliseconds since the page began) as the pacer's wall time, and back.
Pacer::Wall wallAt(double ms) {
  return Pacer::Wall(
      std::chrono::duration_cast<Pacer::Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}
double msOf(Pacer::Wall wall) {
  return std::chrono::duration<double, std::milli>(wall.time_since_epoch()).count();
}

// The beeper heard through the page: the renderer's samples handed over as machine time passes,
// with the page time at which they are due.
class PageSound : public ToneSink {
 public:
  void toneQueued(const ToneEvent& tone) override { renderer_.toneQueued(tone); }
  void tonesCut(MachineTicks at) override { renderer_.tonesCut(at); }
  // Hands over the sound up to machine time `until`, whose first sample is due at page time
  // `wallMs`; silence is not handed over.
  void feed(MachineTicks until, double wallMs, double speed) {
    samples_.clear();
    auto first = static_cast<double>(renderer_.samplesRendered());
    renderer_.renderUntil(until, samples_);
    if (std::any_of(samples_.begin(), samples_.end(), [](std::int16_t s) { return s != 0; }))
      pageSound(samples_.data(), static_cast<int>(samples_.size()), first, wallMs, speed);
  }
  MachineTicks renderedUntil() const { return tickAtSample(renderer_.samplesRendered()); }
  MachineTicks soundEnd() const { return renderer_.soundEnd(); }

 private:
  SoundRenderer renderer_;
  std::vector<std::int16_t> samples_;
};

class PageHost final : public WebHost, public KeySource {
 public:
  PageHost(Machine& machine, const WebSettings& settings)
      : machine_(machine),
        settings_(settings),
        pacer_(settings.speed, machine.now(), wallAt(emscripten_get_now())) {
    if (pacer_.throttled()) machine_.tones().addSink(&sound_);
    lastSlice_ = emscripten_get_now();
    pageState("running", 0.0);
  }
  ~PageHost() override { machine_.tones().removeSink(&sound_); }

  void timePassed(MachineTicks now) override {
    if (pacer_.lookDue(now)) service(now);
  }
  KeySource* keyboard() override { return settings_.scriptedKeys ? nullptr : this; }
  void programEnded(Machine& machine, const ProgramEnd& end) override;
  bool wantsTextDump() const override { return false; }

  std::optional<KeyResult> poll() override {
    takeKeys();
    if (keys_.empty()) return KeyResult{};
    KeyResult key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }

  void waitForKey() override {
    present(emscripten_get_now(), true);
    pageState("held", secondsFromTicks(machine_.now()));
    for (takeKeys(); keys_.empty(); takeKeys()) {
      if (pageRestartWanted()) throw RunRestarted{};
      emscripten_sleep(kHeldLookMs);
    }
    pageState("running", secondsFromTicks(machine_.now()));
    pacer_.restart(machine_.now(), wallAt(emscripten_get_now()));
  }

 private:
  // Takes the keys pressed on the page, the ones that give a key result, into keys_.
  void takeKeys() {
    char name[64];
    while (int taken = pageTakeKey(name, sizeof name)) {
      KeyResult key = pageKeyResult(name, taken == 2);
      if (!key.empty()) keys_.push_back(std::move(key));
    }
  }
  double wallOf(MachineTicks t) const { return msOf(pacer_.wallOf(t)); }
  // Gives the page's event loop its turn for `ms` milliseconds (0: just a turn).
  void yieldFor(double ms) {
    emscripten_sleep(static_cast<unsigned>(std::max(0.0, std::ceil(ms))));
    lastSlice_ = emscripten_get_now();
    if (pageRestartWanted()) throw RunRestarted{};
  }
  void service(MachineTicks now);
  void present(double wallMs, bool force, bool cursorLit = false);

  Machine& machine_;
  WebSettings settings_;
  Pacer pacer_;
  PageSound sound_;
  double lastSlice_ = 0.0;
  double lastPresent_ = -1e9;
  std::uint64_t presentedVersion_ = 0;
  bool presentedLit_ = false;
  MonitorComposer composer_;
  std::vector<std::uint8_t> rgba_;  // what the page was given last, as red, green, blue, alpha
  std::string mirror_;
  std::deque<KeyResult> keys_;
};

void PageHost::service(MachineTicks now) {
  double wall = emscripten_get_now();
  double due = msOf(pacer_.look(now, wallAt(wall)));
  present(wall, false);
  if (pacer_.throttled()) {
    // A tone queued from now on starts one tone-clock period later at the soonest, so the sound up
    // to now is final (unless the program ends and cuts it, which only cuts what comes later).
    sound_.feed(now, wallOf(sound_.renderedUntil()), pacer_.speed());
  }
  // Unthrottled or behind, the machine still lets the page have its turn now and then.
  if (due > wall) {
    yieldFor(due - wall);
  } else if (wall - lastSlice_ >= kLongestSliceMs) {
    yieldFor(0);
  }
}

void PageHost::present(double wallMs, bool force, bool cursorLit) {
  const Screen& screen = machine_.screen();
  bool lit = screen.cursor().visible && cursorLit;
  bool changed = screen.version() != presentedVersion_ || lit != presentedLit_;
  if (!changed && !force) return;
  if (!force && wallMs < lastPresent_ + kFrameMs) return;
  // Only the pixels that changed are turned into the page's RGBA; the first compose changes all.
  MonitorComposer::Changes changes = composer_.compose(screen, lit);
  const MonitorImage& image = composer_.image();
  rgba_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 4, 0xFF);
  for (int y = 0; y < kScreenHeight; ++y) {
    const MonitorComposer::LineChange& c = changes.lines[static_cast<std::size_t>(y)];
    for (int x = c.first; x <= c.last; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * kScreenWidth + x);
      rgba_[4 * i] = image[3 * i];
      rgba_[4 * i + 1] = image[3 * i + 1];
      rgba_[4 * i + 2] = image[3 * i + 2];
    }
  }
  // The page's text mirror is set only when the text changed: setting it costs the page a layout.
  std::string mirror = textPlaneDump(screen);
  bool textChanged = mirror != mirror_;
  if (textChanged) mirror_ = std::move(mirror);
  // A change of the screen that shows nowhere costs the page nothing.
  if (force || textChanged || changes.any())
    pagePresent(rgba_.data(), textChanged ? mirror_.c_str() : nullptr);
  presentedVersion_ = screen.version();
  presentedLit_ = lit;
  lastPresent_ = wallMs;
}

void PageHost::programEnded(Machine& machine, const ProgramEnd&) {
  MachineTicks now = machine.now();
  if (pacer_.throttled())
    sound_.feed(std::max(now, sound_.soundEnd()), wallOf(sound_.renderedUntil()), pacer_.speed());
  // The final screen stays, its cursor blinking, until a key or a click asks for a new run.
  double blinkStart = emscripten_get_now();
  present(blinkStart, true, true);
  // Only a key or a click that comes after the final screen appeared leaves it.
  takeKeys();
  keys_.clear();
  pageTakeClick();
  pageState("ended", secondsFromTicks(now));
  for (;;) {
    double wall = emscripten_get_now();
    double phase = (wall - blinkStart) / kBlinkHalfPeriodMs;
    present(wall, false, static_cast<long long>(phase) % 2 == 0);
    takeKeys();
    if (!keys_.empty() || pageTakeClick() || pageRestartWanted()) return;
    double untilFlip = (std::floor(phase) + 1.0 - phase) * kBlinkHalfPeriodMs;
    emscripten_sleep(static_cast<unsigned>(std::clamp(untilFlip, 1.0, 100.0)));
  }
}

}  // namespace

std::unique_ptr<WebHost> WebHost::make(Machine& machine, const WebSettings& settings) {
  return std::make_unique<PageHost>(machine, settings);
}

}  // namespace regiscan
