#include "platform/terminal/terminal_host.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/common/png_writer.h"
#include "platform/common/signal_flags.h"
#include "platform/terminal/audio_player.h"
#include "platform/terminal/cell_painter.h"
#include "platform/terminal/cell_picture.h"
#include "platform/terminal/kitty_graphics.h"
#include "platform/terminal/sixel_encoder.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_session.h"
#include "services/monitor_image.h"

namespace regiscan {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Machine time between two looks at the wall clock: the machine is held to it this closely.
constexpr MachineTicks kSyncQuantum = ticksFromMicroseconds(4'000);
// A change of the picture is shown once the screen has kept still this long in machine time, or
// at the latest this long after it began: the show clears the text, writes a label, swaps the
// pages and writes a notice within about 10 ms, and painting each step would only cost bytes.
constexpr MachineTicks kSettle = ticksFromMicroseconds(12'000);
constexpr MachineTicks kLatest = ticksFromMicroseconds(60'000);
// The fastest the picture is repainted, in wall time, for cells and for whole images.
constexpr Clock::duration kCellsFrameInterval = 16ms;
constexpr Clock::duration kImageFrameInterval = 50ms;
// A machine further behind the wall clock than this has been held up (a stopped process, a slow
// terminal): it goes on from where it is instead of racing to catch up.
constexpr Clock::duration kMaxLag = 250ms;
// A sequence of input bytes cut short is taken as complete when nothing follows for this long.
constexpr Clock::duration kSequenceWait = 30ms;
// How long the terminal has to answer the graphics query.
constexpr Clock::duration kQueryWait = 300ms;
// Without throttling, how often the terminal's input is read, and the closest two bells come.
constexpr Clock::duration kUnthrottledReadEvery = 10ms;
constexpr Clock::duration kUnthrottledBellEvery = 200ms;
// The service calls between two tones of one beep: the second request, and the wait of the first.
constexpr unsigned kCallsWithinBeep = 4;
constexpr int kImageId = 1;
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";

bool signalIn(unsigned set, int sig) { return (set >> sig) & 1U; }

bool containsUtf8(const char* value) {
  if (value == nullptr) return false;
  std::string v(value);
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
  return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

// Whether the terminal takes UTF-8, by the locale the environment names (the first of LC_ALL,
// LC_CTYPE and LANG that is set) or the one the C library makes of it.
bool utf8Locale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') {
      if (containsUtf8(v)) return true;
      break;
    }
  }
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  bool utf8 = std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

class TerminalHost final : public MachineHost, public KeySource, public ToneSink {
 public:
  TerminalHost(Machine& machine, const TerminalSettings& settings)
      : machine_(machine),
        settings_(settings),
        charset_(utf8Locale() ? Charset::utf8 : Charset::ascii),
        keysFromTerminal_(settings.keys == KeyOrigin::keyboard || settings.keys == KeyOrigin::redirected),
        input_(charset_) {
    if (!::isatty(STDOUT_FILENO)) throw std::runtime_error("standard output is not a terminal");
    if (charset_ == Charset::ascii) {
      // Said before the alternate screen comes up, so that it stays readable above the prompt.
      std::fputs(
          "regiscan: the locale is not UTF-8: the terminal shows ASCII, with \"?\" for what it cannot show\n",
          stderr);
    }
    session_ = std::make_unique<TerminalSession>(keysFromTerminal_);
    graphics_ = chooseGraphics();
    if (graphics_ == TerminalGraphics::kitty) TerminalSession::setExtraRestore(kittyDeleteImage(kImageId));
    size_ = session_->size();
    machine_.tones().addSink(this);
    machineStart_ = machine_.now();
    wallStart_ = Clock::now();
    redraw();
  }

  ~TerminalHost() override {
    machine_.tones().removeSink(this);
    audio_.reset();
  }

  // --- MachineHost ---
  void timePassed(MachineTicks now) override {
    ++callsSinceTone_;
    if (signalflags::pending() != 0) handleSignals();
    std::uint64_t version = machine_.screen().version();
    if (version != seenVersion_) {
      seenVersion_ = version;
      lastChange_ = now;
      if (!dirty_) firstChange_ = now;
      dirty_ = true;
    }
    if (now < nextSync_) return;
    nextSync_ = now + kSyncQuantum;
    sync(now);
  }

  KeySource* keyboard() override { return keysFromTerminal_ ? this : nullptr; }

  void programEnded(Machine& machine, const ProgramEnd& end) override {
    audio_.reset();
    if (end.cause == EndCause::signal) {
      // Ended from outside: the terminal put back as it was, the show's screen left behind.
      session_->leave();
      return;
    }
    CellFrame last;
    pictureOfScreen(machine.screen(), charset_, last);
    session_->leave();
    // The final text plane on the normal screen, so that the shell's prompt follows it where the
    // machine's cursor stands.
    const Cursor& cursor = machine.screen().cursor();
    int rows = std::clamp(cursor.row - 1, 0, kTextRows);
    for (int row = kTextRows; row > rows; --row) {
      if (!lineOfText(last, row).empty()) {
        rows = row;
        break;
      }
    }
    std::string text;
    for (int row = 1; row <= rows; ++row) text += lineOfText(last, row) + "\r\n";
    session_->write(text);
  }

  bool wantsTextDump() const override { return false; }

  // --- KeySource ---
  std::optional<KeyResult> poll() override {
    if (std::optional<KeyResult> key = input_.takeKey()) return key;
    if (inputEnded_) return std::nullopt;
    return KeyResult{};
  }

  // --- ToneSink ---
  void toneQueued(const ToneEvent& tone) override {
    // Sound on the device only where machine time is wall time; the bell stands in elsewhere.
    if (!audioTried_ && !settings_.silent && settings_.speed == 1.0) {
      audioTried_ = true;
      audio_ = openAudioPlayer();
      if (!audio_) std::fputs("regiscan: no audio device; the terminal's bell stands in\n", stderr);
    }
    if (audio_) {
      audio_->sink().toneQueued(tone);
      return;
    }
    if (settings_.silent) return;
    // One bell per beep. The beeps of the show follow each other without a gap, so a beep is told
    // by how it is asked for: its tones come in one go, with no other service call between them
    // than the requests themselves.
    if (callsSinceTone_ > kCallsWithinBeep) bells_.push_back(tone.start);
    callsSinceTone_ = 0;
  }

  void tonesCut(MachineTicks at) override {
    if (audio_) audio_->sink().tonesCut(at);
    while (!bells_.empty() && bells_.back() >= at) bells_.pop_back();
  }

 private:
  TerminalGraphics chooseGraphics() {
    if (settings_.graphics != TerminalGraphics::automatic) return settings_.graphics;
    if (behindMultiplexer(std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM"))) {
      return TerminalGraphics::cells;
    }
    if (!session_->canRead()) return TerminalGraphics::cells;
    session_->write(kGraphicsQuery);
    std::vector<TerminalReply> replies;
    Clock::time_point deadline = Clock::now() + kQueryWait;
    std::string bytes;
    while (!queryAnswered(replies) && Clock::now() < deadline) {
      if (!session_->wait(deadline, bytes)) break;
      input_.feed(bytes);
      bytes.clear();
      while (std::optional<TerminalReply> reply = input_.takeReply()) replies.push_back(*reply);
    }
    return graphicsFromReplies(replies);
  }

  void sync(MachineTicks now) {
    Clock::time_point wall = Clock::now();
    ringBells(now, wall);
    if (audio_) audio_->keepUp(now);
    bool settled = dirty_ && (now - lastChange_ >= kSettle || now - firstChange_ >= kLatest);
    Clock::duration interval =
        graphics_ == TerminalGraphics::cells ? kCellsFrameInterval : kImageFrameInterval;
    if (settled && wall - lastPresent_ >= interval) {
      present();
      dirty_ = false;
      lastPresent_ = wall;
    }
    if (input_.midSequence() && wall - lastInput_ >= kSequenceWait) input_.endOfBurst();

    if (settings_.speed <= 0.0) {
      if (wall - lastRead_ >= kUnthrottledReadEvery) readUntil(Clock::time_point::min());
      return;
    }
    Clock::time_point target =
        wallStart_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                         secondsFromTicks(now - machineStart_) / settings_.speed));
    if (target > wall) {
      readUntil(target);
    } else {
      if (wall - target > kMaxLag) wallStart_ += wall - target;
      if (wall - lastRead_ >= kUnthrottledReadEvery) readUntil(Clock::time_point::min());
    }
  }

  // Reads the terminal's input until `deadline` (only what waits, for time_point::min()).
  void readUntil(Clock::time_point deadline) {
    std::string bytes;
    do {
      if (inputEnded_) {
        if (deadline != Clock::time_point::min()) std::this_thread::sleep_until(deadline);
        break;
      }
      if (!session_->wait(deadline, bytes)) inputEnded_ = true;
      if (!bytes.empty()) {
        input_.feed(bytes);
        bytes.clear();
        lastInput_ = Clock::now();
        while (input_.takeReply()) {
        }
      }
      if (signalflags::pending() != 0) handleSignals();
      if (signalflags::pendingEnding() != 0) break;
    } while (deadline != Clock::time_point::min() && Clock::now() < deadline);
    lastRead_ = Clock::now();
  }

  void ringBells(MachineTicks now, Clock::time_point wall) {
    while (!bells_.empty() && bells_.front() <= now) {
      bells_.pop_front();
      if (settings_.speed > 0.0 || wall - lastBell_ >= kUnthrottledBellEvery) {
        session_->write("\a");
        lastBell_ = wall;
      }
    }
  }

  void handleSignals() {
    if (int sig = signalflags::pendingEnding()) {
      machine_.endBy({128 + sig, EndCause::signal, sig});
      return;
    }
    unsigned set = TerminalSession::takeSignals();
    if (signalIn(set, SIGTSTP)) {
      session_->leave();
      std::raise(SIGSTOP);
      session_->enter();
      redraw();
    }
    if (signalIn(set, SIGCONT)) {
      session_->enter();
      redraw();
    }
    if (signalIn(set, SIGWINCH)) {
      size_ = session_->size();
      redraw();
    }
  }

  // Everything is painted afresh at the next chance, and the wall clock taken up from now.
  void redraw() {
    painter_.invalidate();
    imageShown_ = false;
    sizeMessageShown_ = false;
    dirty_ = true;
    firstChange_ = lastChange_ = machine_.now() - kLatest;
    lastPresent_ = Clock::time_point{};
    machineStart_ = machine_.now();
    wallStart_ = Clock::now();
  }

  bool tooSmall() const {
    if (size_.columns < kTextColumns || size_.rows < kTextRows) return true;
    // An image needs its pixels; a terminal that does not tell its size in pixels is given the benefit.
    bool image = graphics_ != TerminalGraphics::cells;
    return image && size_.width > 0 && size_.height > 0 &&
           (size_.width < kScreenWidth || size_.height < kScreenHeight);
  }

  void present() {
    std::string out;
    if (tooSmall()) {
      if (sizeMessageShown_) return;
      std::string now = std::to_string(size_.columns) + " x " + std::to_string(size_.rows);
      std::string message =
          graphics_ == TerminalGraphics::cells
              ? "regiscan needs 80 x 25 characters; this terminal is " + now
              : "regiscan needs 80 x 25 characters and 640 x 400 pixels; this terminal is " + now + " (" +
                    std::to_string(size_.width) + " x " + std::to_string(size_.height) + ")";
      // The last column is left alone, so that no terminal wraps or scrolls.
      std::size_t room = size_.columns > 1 ? static_cast<std::size_t>(size_.columns - 1) : 0;
      if (message.size() > room) message = "regiscan needs 80 x 25 (now " + now + ")";
      message.resize(std::min(message.size(), room));
      out = "\x1b[0m\x1b[2J\x1b[H" + message;
      if (graphics_ == TerminalGraphics::kitty) out = kittyDeleteImage(kImageId) + out;
      session_->write(out);
      sizeMessageShown_ = true;
      painter_.invalidate();
      imageShown_ = false;
      return;
    }
    sizeMessageShown_ = false;
    const Screen& screen = machine_.screen();
    if (graphics_ == TerminalGraphics::cells) {
      pictureOfScreen(screen, charset_, frame_);
      painter_.paint(frame_, out);
      const Cursor& cursor = screen.cursor();
      painter_.placeCursor(cursor.row, std::min(cursor.column, kTextColumns), cursor.visible, out);
    } else {
      composeMonitorImage(screen, true, image_);
      if (imageShown_ && image_ == shownImage_) return;
      if (!imageShown_) out = "\x1b[0m\x1b[2J";
      out += "\x1b[H";
      out += graphics_ == TerminalGraphics::sixel
                 ? encodeSixel(image_, kScreenWidth, kScreenHeight)
                 : kittyShowPng(encodePng(image_, kScreenWidth, kScreenHeight), kImageId);
      shownImage_ = image_;
      imageShown_ = true;
    }
    if (out.empty()) return;
    // A synchronized update (ignored where unknown): the terminal shows the new frame whole, as
    // the machine's page swap brings the new code into view at once.
    session_->write(std::string(kBeginUpdate) + out + std::string(kEndUpdate));
  }

  Machine& machine_;
  TerminalSettings settings_;
  Charset charset_;
  bool keysFromTerminal_;
  std::unique_ptr<TerminalSession> session_;
  TerminalGraphics graphics_ = TerminalGraphics::cells;
  TerminalSession::Size size_;
  std::unique_ptr<AudioPlayer> audio_;
  bool audioTried_ = false;
  TerminalInput input_;
  bool inputEnded_ = false;

  CellPainter painter_;
  CellFrame frame_{};
  MonitorImage image_;
  MonitorImage shownImage_;
  bool imageShown_ = false;
  bool sizeMessageShown_ = false;

  std::uint64_t seenVersion_ = 0;
  bool dirty_ = true;
  MachineTicks firstChange_ = 0;
  MachineTicks lastChange_ = 0;
  MachineTicks nextSync_ = 0;
  MachineTicks machineStart_ = 0;
  Clock::time_point wallStart_;
  Clock::time_point lastPresent_ = Clock::time_point{};
  Clock::time_point lastInput_;
  Clock::time_point lastRead_;
  Clock::time_point lastBell_;

  std::deque<MachineTicks> bells_;
  unsigned callsSinceTone_ = kCallsWithinBeep + 1;
};

}  // namespace

std::unique_ptr<MachineHost> makeTerminalHost(Machine& machine, const TerminalSettings& settings) {
  return std::make_unique<TerminalHost>(machine, settings);
}

}  // namespace regiscan
