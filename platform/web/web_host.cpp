#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/pacer.h"
#include "platform/common/picture_layout.h"
#include "platform/web/web_keys.h"
#include "services/cursor_blink.h"
#include "services/monitor_image.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/text_dump.h"

// The browser's side, in platform/web/page.js (Module.web).
EM_JS(void, webPresent, (const std::uint8_t* rgba, int x, int y, int width, int height, int now),
      { Module.web.present(rgba, x, y, width, height, now); });
EM_JS(void, webTextRow, (int row, const char* text), { Module.web.textRow(row, UTF8ToString(text)); });
EM_JS(int, webTakeKey, (char* name, int size), { return Module.web.takeKey(name, size); });
EM_JS(int, webTakeClick, (), { return Module.web.takeClick(); });
EM_JS(int, webRestartWanted, (), { return Module.web.restartWanted(); });
EM_JS(int, webSoundWanted, (), { return Module.web.soundWanted(); });
EM_JS(void, webSound, (const std::int16_t* samples, int count, double first, double wallMs, double speed),
      { Module.web.sound(samples, count, first, wallMs, speed); });
EM_JS(void, webState, (const char* state, double machineSeconds),
      { Module.web.setState(UTF8ToString(state), machineSeconds); });
// The area the picture may take, when the page asks for it to be placed afresh: its width and height
// in the display's pixels, 1 for 4:3, and the address's scale rule (0 fit, 1 whole, 2 fixed) and
// fixed scale, in `area`; 0 when nothing is to be placed.
EM_JS(int, webPlaceWanted, (int* area), {
  const a = Module.web.takePlaceWanted();
  if (!a) return 0;
  for (let i = 0; i < 5; i++) HEAP32[(area >> 2) + i] = a[i];
  return 1;
});
EM_JS(void, webShowPlace, (int width, int height, int shrunk),
      { Module.web.showPlace(width, height, shrunk); });
// Resolves after `ms` milliseconds, or sooner for a key, a click or a change of the controls;
// while the page is hidden no timer runs and it resolves only when the page is shown again, with 1.
EM_ASYNC_JS(int, webSleep, (double ms), { return await Module.web.sleep(ms); });

namespace regiscan::web {

namespace {

// Unthrottled, the page draws at most this often; throttled, the browser's next frame takes
// whatever changed meanwhile.
constexpr double kFrameMs = 1000.0 / 60.0;
// Unthrottled or behind, the machine still lets the page have its turn this often.
constexpr double kLongestSliceMs =
    std::chrono::duration<double, std::milli>(Pacer::kUnthrottledFrame).count();
// The cursor blinks on and off every so often on the final screen.
constexpr double kBlinkHalfPeriodMs =
    std::chrono::duration<double, std::milli>(CursorBlink::kHalfPeriod).count();
// A machine held for a key sleeps this long at a time; a key, a click or the controls wake it.
constexpr double kHeldSleepMs = 60'000.0;
// Sound is handed to the page at every sleep, and at least after this much machine time.
constexpr MachineTicks kLongestSoundPiece = ticksFromMicroseconds(60'000);

// The page's clock (milliseconds since the page began) as the pacer's wall time, and back.
Pacer::Wall wallAt(double ms) {
  return Pacer::Wall(
      std::chrono::duration_cast<Pacer::Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}
double msOf(Pacer::Wall wall) {
  return std::chrono::duration<double, std::milli>(wall.time_since_epoch()).count();
}

// The beeper heard through the page: the renderer's samples handed over as machine time passes,
// with the page time at which they are due. Nothing is rendered while the page cannot sound (before
// the first gesture, hidden, silent); once it can, rendering begins where the machine is, with the
// tones from there on: where nothing sounds there (a gesture before the first tone) its samples are
// those of a renderer that ran from the start, and a tone that sounds there ramps in as any tone
// starts.
class WebSound : public ToneSink {
 public:
  explicit WebSound(double speed) : speed_(speed) {}
  void toneQueued(const ToneEvent& tone) override {
    // Played this fast the tone would be heard above half the sample rate: beyond hearing, and a
    // square wave sampled so would only alias.
    if (tone.pitchHz() * speed_ >= kSampleRate / 2.0) return;
    if (renderer_) renderer_->toneQueued(tone);
    // Kept for a renderer that begins before the tone ends; the ones over by now are not.
    std::erase_if(tones_, [&](const ToneEvent& t) { return t.end <= tone.queued; });
    if (tone.divisor != 0) tones_.push_back(tone);
  }
  void tonesCut(MachineTicks at) override {
    if (renderer_) renderer_->tonesCut(at);
    std::erase_if(tones_, [at](const ToneEvent& t) { return t.start >= at; });
    for (ToneEvent& t : tones_) t.end = std::min(t.end, at);
  }
  // Hands over the sound up to machine time `until`, due when the pacer says; silence is not
  // handed over.
  void feed(MachineTicks until, const Pacer& pacer) {
    if (!webSoundWanted()) {
      renderer_.reset();
      return;
    }
    if (!renderer_) begin(until);
    if (renderer_->skipSilenceUntil(until)) return;
    samples_.clear();
    std::int64_t first = renderer_->samplesRendered();
    double wallMs = msOf(pacer.wallOf(tickAtSample(first)));
    renderer_->renderUntil(until, samples_);
    if (std::any_of(samples_.begin(), samples_.end(), [](std::int16_t s) { return s != 0; }))
      webSound(samples_.data(), static_cast<int>(samples_.size()), static_cast<double>(first), wallMs,
               pacer.speed());
  }
  // The machine time at which the sound heard so far is over.
  MachineTicks soundEnd(MachineTicks now) const {
    return renderer_ ? std::max(now, renderer_->soundEnd()) : now;
  }

 private:
  // Begins rendering at `at` with the tones that sound from there on.
  void begin(MachineTicks at) {
    renderer_.emplace();
    for (ToneEvent t : tones_) {
      if (t.end <= at) continue;
      t.start = std::max(t.start, at);
      renderer_->toneQueued(t);
    }
    renderer_->skipSilenceUntil(at);
  }

  double speed_;
  std::optional<SoundRenderer> renderer_;
  std::vector<ToneEvent> tones_;  // the tones that may sound after now, for a renderer that begins
  std::vector<std::int16_t> samples_;
};

// Places the picture where the page asks for it, by the rule every face follows.
void placeIfWanted() {
  int area[5] = {};
  if (!webPlaceWanted(area)) return;
  constexpr PictureScale::Rule kRules[] = {PictureScale::Rule::fit, PictureScale::Rule::whole,
                                           PictureScale::Rule::fixed};
  const PictureScale scale{kRules[area[3] >= 0 && area[3] <= 2 ? area[3] : 0], area[4]};
  const PictureRect place = placePicture(area[0], area[1], area[2] != 0, scale);
  webShowPlace(place.width, place.height, place.shrunk() ? 1 : 0);
}

class WebShowHost final : public WebHost, public KeySource {
 public:
  WebShowHost(Machine& machine, const WebSettings& settings)
      : machine_(machine),
        settings_(settings),
        // The machine's sleeps end at once when a key comes, and it then goes on from the present:
        // it may run further ahead between changes and wake less often.
        pacer_(settings.speed, machine.now(), wallAt(emscripten_get_now()), Pacer::kMostAheadKeyWoken),
        sound_(settings.speed) {
    if (pacer_.throttled()) machine_.tones().addSink(&sound_);
    lastSlice_ = emscripten_get_now();
    placeIfWanted();
    // Keys pressed before the run began (while the page loaded) are the run's.
    takeKeys();
    webState("running", 0.0);
  }
  ~WebShowHost() override { machine_.tones().removeSink(&sound_); }

  void timePassed(MachineTicks now) override {
    if (pacer_.lookDue(now)) look(now);
  }
  KeySource* keyboard() override { return settings_.scriptedKeys ? nullptr : this; }
  void programEnded(const ProgramEnd& end) override;

  // Keys reach the page only while the machine sleeps, and are taken then: between sleeps the
  // source is quiet whenever none is waiting, and the machine does not ask it.
  std::optional<KeyResult> poll() override {
    if (keys_.empty()) return KeyResult{};
    KeyResult key = std::move(keys_.front());
    keys_.pop_front();
    setQuiet(keys_.empty());
    return key;
  }

  void waitForKey() override {
    present(emscripten_get_now(), true);
    webState("held", secondsFromTicks(machine_.now()));
    while (keys_.empty()) sleepFor(kHeldSleepMs);
    webState("running", secondsFromTicks(machine_.now()));
    pacer_.restart(machine_.now(), wallAt(emscripten_get_now()));
  }

 private:
  // Takes the keys pressed on the page, the ones that give a key result, into keys_.
  void takeKeys() {
    char name[64];
    while (int taken = webTakeKey(name, sizeof name)) {
      KeyResult key = webKeyResult(name, taken == 2);
      if (!key.empty()) keys_.push_back(std::move(key));
    }
    setQuiet(keys_.empty());
  }
  // Gives the browser its turn for up to `ms` milliseconds (0: just a turn). A page hidden
  // meanwhile held the machine where it was, and it goes on from there without catching up; a key
  // that came meanwhile is answered from the present, however far ahead the machine had run.
  void sleepFor(double ms) {
    bool wasHidden = webSleep(std::max(0.0, std::ceil(ms))) != 0;
    lastSlice_ = emscripten_get_now();
    placeIfWanted();
    if (webRestartWanted()) throw RunRestarted{};
    if (wasHidden) pacer_.restart(machine_.now(), wallAt(lastSlice_));
    takeKeys();
    if (!keys_.empty()) pacer_.keyCame(machine_.now(), wallAt(lastSlice_));
  }
  void feedSound(MachineTicks now) {
    if (pacer_.throttled()) sound_.feed(now, pacer_);
    fedUntil_ = now;
  }
  void look(MachineTicks now);
  void present(double wallMs, bool force, bool cursorLit = false);

  Machine& machine_;
  WebSettings settings_;
  Pacer pacer_;
  WebSound sound_;
  MachineTicks fedUntil_ = 0;
  double lastSlice_ = 0.0;
  double lastPresent_ = -1e9;
  std::uint64_t presentedVersion_ = 0;
  bool presentedLit_ = false;
  MonitorComposer composer_;
  std::vector<std::uint8_t> rgba_;  // what the page was given last, as red, green, blue, alpha
  std::array<TextCell, kTextRows * kTextColumns> shownText_{};  // the text plane the mirror shows
  bool mirrorShown_ = false;                                    // once it shows any
  std::deque<KeyResult> keys_;
};

void WebShowHost::look(MachineTicks now) {
  double wall = emscripten_get_now();
  bool changed = machine_.screen().version() != presentedVersion_;
  std::optional<Pacer::Wall> until = pacer_.wake(now, wallAt(wall), changed);
  // A tone queued from now on starts one tone-clock period later at the soonest, so the sound up
  // to now is final (unless the program ends and cuts it, which only cuts what comes later).
  if (until || now - fedUntil_ >= kLongestSoundPiece) feedSound(now);
  if (until) {
    sleepFor(msOf(*until) - wall);
    wall = emscripten_get_now();
  } else if (wall - lastSlice_ >= kLongestSliceMs) {
    // Unthrottled or behind, the machine still lets the page have its turn now and then.
    sleepFor(0);
    wall = emscripten_get_now();
  }
  if (changed) present(wall, false);
}

void WebShowHost::present(double wallMs, bool force, bool cursorLit) {
  const Screen& screen = machine_.screen();
  bool lit = screen.cursor().visible && cursorLit;
  bool changed = screen.version() != presentedVersion_ || lit != presentedLit_;
  if (!changed && !force) return;
  if (!force && !pacer_.throttled() && wallMs < lastPresent_ + kFrameMs) return;
  // Only the pixels that changed are turned into the page's RGBA; the first compose changes all.
  MonitorComposer::Changes changes = composer_.compose(screen, lit);
  const MonitorImage& image = composer_.image();
  rgba_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 4, 0xFF);
  // The page puts the one rectangle around all the changed pixels: the browser spends far more on
  // each put than on the pixels it copies, so the bars that went and the bars that came, with the
  // lines between them, cost less as one put than as two. rgba_ always holds the whole picture.
  int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const MonitorComposer::LineChange& c = changes.lines[static_cast<std::size_t>(y)];
    if (!c.changed()) continue;
    left = std::min<int>(left, c.first);
    right = std::max<int>(right, c.last);
    top = std::min(top, y);
    bottom = y;
    const std::uint8_t* from = image.data() + 3 * (y * kScreenWidth + c.first);
    std::uint8_t* to = rgba_.data() + 4 * (y * kScreenWidth + c.first);
    for (int x = c.first; x <= c.last; ++x, from += 3, to += 4) {
      // One four-byte store a pixel, alpha opaque: the page's memory is little-endian.
      std::uint32_t pixel = from[0] | from[1] << 8 | from[2] << 16 | 0xFF000000u;
      std::memcpy(to, &pixel, 4);
    }
  }
  // The page's text mirror is given only the rows whose text changed.
  for (int row = 1; row <= kTextRows; ++row) {
    bool same = true;
    for (int column = 1; column <= kTextColumns && same; ++column) {
      const TextCell& now = screen.cell(row, column);
      TextCell& was = shownText_[static_cast<std::size_t>((row - 1) * kTextColumns + column - 1)];
      same = now.code == was.code && now.kind == was.kind;
    }
    if (same && mirrorShown_) continue;
    for (int column = 1; column <= kTextColumns; ++column)
      shownText_[static_cast<std::size_t>((row - 1) * kTextColumns + column - 1)] = screen.cell(row, column);
    webTextRow(row - 1, textRowUtf8(screen, row).c_str());
  }
  mirrorShown_ = true;
  // A change of the screen that shows nowhere costs the page nothing; the page puts only the
  // changed rectangle, at its next frame unless it must show it now.
  if (force || right >= left) {
    webPresent(rgba_.data(), left, top, std::max(0, right - left + 1), std::max(0, bottom - top + 1),
               force ? 1 : 0);
  }
  presentedVersion_ = screen.version();
  presentedLit_ = lit;
  lastPresent_ = wallMs;
}

void WebShowHost::programEnded(const ProgramEnd&) {
  MachineTicks now = machine_.now();
  feedSound(sound_.soundEnd(now));
  // The final screen stays, its cursor blinking, until a key or a click asks for a new run.
  double blinkStart = emscripten_get_now();
  present(blinkStart, true, true);
  // Only a key or a click that comes after the final screen appeared leaves it.
  takeKeys();
  keys_.clear();
  webTakeClick();
  webState("ended", secondsFromTicks(now));
  for (;;) {
    double wall = emscripten_get_now();
    double phase = (wall - blinkStart) / kBlinkHalfPeriodMs;
    present(wall, false, static_cast<long long>(phase) % 2 == 0);
    if (!keys_.empty() || webTakeClick()) return;
    sleepFor((std::floor(phase) + 1.0 - phase) * kBlinkHalfPeriodMs);
  }
}

}  // namespace

std::unique_ptr<WebHost> WebHost::make(Machine& machine, const WebSettings& settings) {
  return std::make_unique<WebShowHost>(machine, settings);
}

}  // namespace regiscan::web
