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
#include <utility>
#include <vector>

#include "output/png_writer.h"
#include "platform/common/pacer.h"
#include "platform/common/signal_flags.h"
#include "platform/common/sound_feed.h"
#include "platform/terminal/bell_schedule.h"
#include "platform/terminal/cell_painter.h"
#include "platform/terminal/cell_picture.h"
#include "platform/terminal/kitty_graphics.h"
#include "platform/terminal/sixel_encoder.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_layout.h"
#include "platform/terminal/terminal_session.h"
#include "services/monitor_image.h"

namespace regiscan {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A change of the picture is shown once the screen has kept still this long in machine time, or
// at the latest this long after it began: the show clears the text, writes a label, swaps the
// pages and writes a notice within about 10 ms, and painting each step would only cost bytes.
constexpr MachineTicks kSettle = ticksFromMicroseconds(12'000);
constexpr MachineTicks kLatest = ticksFromMicroseconds(60'000);
// The fastest the picture is repainted, in wall time, for cells and for whole images.
constexpr Clock::duration kCellsFrameInterval = 16ms;
constexpr Clock::duration kImageFrameInterval = 50ms;
// A sequence of input bytes cut short is taken as complete when nothing follows for this long.
constexpr Clock::duration kSequenceWait = 30ms;
// How long the terminal has to answer the graphics query.
constexpr Clock::duration kQueryWait = 300ms;
// While the terminal is too small the machine waits, looking at the terminal this often.
constexpr Clock::duration kSmallWaitStep = 100ms;
// Without throttling, how often the terminal's input is read, and the closest two bells come.
constexpr Clock::duration kUnthrottledReadEvery = 10ms;
constexpr Clock::duration kUnthrottledBellEvery = 200ms;
// At most this long for the last beep to play out before the sound device is closed.
constexpr Clock::duration kDrainLimit = 1s;
constexpr int kImageId = 1;
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
// White on black, so that what the terminal erases around the picture is black.
constexpr std::string_view kOnBlack = "\x1b[0;97;40m";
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
        pacer_(settings.speed, machine.now(), Clock::now()),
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
    if (graphics_ == Graphics::kitty) TerminalSession::setExtraRestore(kittyDeleteImage(kImageId));
    takeSize();
    machine_.tones().addSink(this);
    redraw();
  }

  ~TerminalHost() override {
    machine_.tones().removeSink(this);
    sound_.reset();
  }

  // --- MachineHost ---
  void timePassed(MachineTicks now) override {
    if (signalflags::pending() != 0) handleSignals();
    std::uint64_t version = machine_.screen().version();
    if (version != seenVersion_) {
      seenVersion_ = version;
      lastChange_ = now;
      if (!dirty_) firstChange_ = now;
      dirty_ = true;
    }
    if (pacer_.lookDue(now)) sync(now);
  }

  KeySource* keyboard() override { return keysFromTerminal_ ? this : nullptr; }

  void programEnded(Machine& machine, const ProgramEnd& end) override {
    if (end.cause == EndCause::signal) {
      // Ended from outside: the terminal put back as it was, the show's screen left behind, then
      // the sound dropped (a device slow to close must not keep the terminal raw).
      session_->leave();
      if (sound_) sound_->stop();
      sound_.reset();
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
    if (!unanswered_.empty()) {
      std::fputs(("this terminal did not answer for " + unanswered_ + "; try --graphics=cells\n").c_str(),
                 stderr);
    }
    drainSound();
  }

  bool wantsTextDump() const override { return false; }

  // --- KeySource ---
  std::optional<KeyResult> poll() override {
    if (heldKey_) return std::exchange(heldKey_, std::nullopt);
    if (std::optional<KeyResult> key = input_.takeKey()) return key;
    if (inputEnded_) return std::nullopt;
    return KeyResult{};
  }

  // --- ToneSink ---
  // The sound device opens at the first tone, where the machine keeps a pace; the bell stands in
  // elsewhere.
  void toneQueued(const ToneEvent& tone) override {
    if (!soundTried_ && pacer_.throttled()) {
      soundTried_ = true;
      std::string error;
      sound_ = SoundFeed::open(pacer_.speed(), error);
      if (!sound_) std::fputs("regiscan: no audio device; the terminal's bell stands in\n", stderr);
    }
    if (sound_) {
      sound_->toneQueued(tone);
    } else {
      bells_.toneQueued(tone);
    }
  }

  void tonesCut(MachineTicks at) override {
    if (sound_) sound_->tonesCut(at);
    bells_.tonesCut(at);
  }

 private:
  Graphics chooseGraphics() {
    const Graphics forced = settings_.graphics;
    if (forced == Graphics::cells) return forced;
    if (forced == Graphics::automatic &&
        behindMultiplexer(std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM"))) {
      return Graphics::cells;
    }
    if (!session_->canRead()) return forced == Graphics::automatic ? Graphics::cells : forced;
    std::vector<TerminalReply> replies = askGraphics();
    Graphics offered = graphicsFromReplies(replies);
    if (forced == Graphics::automatic) return offered;
    // A forced image mode is used as asked; a terminal that did not offer it is told of at the end,
    // as the screen may well have stayed blank. A terminal offering both answers for kitty first.
    if (forced == Graphics::sixel) {
      std::erase_if(replies,
                    [](const TerminalReply& r) { return r.kind != TerminalReply::Kind::primaryAttributes; });
      if (graphicsFromReplies(replies) != Graphics::sixel) unanswered_ = "sixel";
    } else if (offered != Graphics::kitty) {
      unanswered_ = "kitty";
    }
    return forced;
  }

  // The terminal's answers to the graphics query, as many as came in time.
  std::vector<TerminalReply> askGraphics() {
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
    return replies;
  }

  void sync(MachineTicks now) {
    if (!layout_.fits) waitWhileTooSmall();
    Clock::time_point wall = Clock::now();
    Clock::time_point due = pacer_.look(now, wall);
    ringBells(now, wall);
    if (sound_) sound_->keepUp(now, pacer_, wall);
    bool settled = dirty_ && (now - lastChange_ >= kSettle || now - firstChange_ >= kLatest);
    Clock::duration interval = graphics_ == Graphics::cells ? kCellsFrameInterval : kImageFrameInterval;
    if (settled && wall - lastPresent_ >= interval) {
      present();
      dirty_ = false;
      lastPresent_ = wall;
    }
    if (input_.midSequence() && wall - lastInput_ >= kSequenceWait) input_.endOfBurst();

    if (due > wall) {
      readUntil(due);
    } else if (wall - lastRead_ >= kUnthrottledReadEvery) {
      readUntil(Clock::time_point::min());
    }
  }

  // The rest of the sound plays out after the end, unless an ending signal comes.
  void drainSound() {
    if (!sound_) return;
    sound_->finish();
    Clock::time_point until = Clock::now() + std::min<Clock::duration>(sound_->playingFor(), kDrainLimit);
    while (Clock::now() < until && signalflags::pendingEnding() == 0) {
      std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), 10ms));
    }
    sound_.reset();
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
    for (int due = bells_.takeDue(now); due > 0; --due) {
      if (pacer_.throttled() || wall - lastBell_ >= kUnthrottledBellEvery) {
        session_->write("\a");
        lastBell_ = wall;
      }
    }
  }

  void handleSignals() {
    if (int sig = signalflags::pendingEnding()) {
      machine_.endBy(ProgramEnd::bySignal(sig));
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
      takeSize();
      redraw();
    }
  }

  // Everything is painted afresh at the next chance, and the wall clock taken up from now.
  void redraw() {
    painter_.invalidate();
    rowPainter_.invalidate();
    imageShown_ = false;
    sizeMessageShown_ = false;
    dirty_ = true;
    firstChange_ = lastChange_ = machine_.now() - kLatest;
    lastPresent_ = Clock::time_point{};
    pacer_.restart(machine_.now(), Clock::now());
  }

  // The terminal's size and where the picture goes in it.
  void takeSize() {
    size_ = session_->size();
    layout_ = layoutTerminal(graphics_, size_.columns, size_.rows, size_.width, size_.height);
    if (graphics_ == Graphics::cells) {
      painter_.setArea(1, layout_.shownRows, layout_.originRow - 1, layout_.originColumn - 1, true);
    } else if (layout_.cellsFrom > 0) {
      int row = layout_.originRow + layout_.imageRows;
      rowPainter_.setArea(layout_.cellsFrom, layout_.shownRows, row - layout_.cellsFrom,
                          layout_.originColumn - 1, false);
    }
  }

  // Holds the machine while the terminal is too small to show the show, so that nothing is billed
  // unseen: until the terminal grows, a key comes, the input ends or an ending signal comes. The
  // key is kept for the next poll, and as any key ends the show, the machine is not held again.
  void waitWhileTooSmall() {
    bool waited = false;
    while (!layout_.fits && !keyWhileSmall_ && !inputEnded_ && signalflags::pendingEnding() == 0) {
      present();
      waited = true;
      readUntil(Clock::now() + kSmallWaitStep);
      if (keysFromTerminal_) heldKey_ = input_.takeKey();
      keyWhileSmall_ = heldKey_.has_value();
    }
    if (waited) redraw();
  }

  // The picture of the text rows shown; with 24 rows, row 25 shows on row 24 when it holds text.
  void shownFrame(const Screen& screen, CellFrame& frame) const {
    pictureOfScreen(screen, charset_, frame);
    if (layout_.shownRows == kTextRows) return;
    bool row25Blank = true;
    for (int c = 1; c <= kTextColumns; ++c) row25Blank = row25Blank && frameCell(frame, kTextRows, c).blank();
    int from = machineRowShown(layout_, layout_.shownRows, row25Blank);
    for (int c = 1; c <= kTextColumns; ++c)
      frameCell(frame, layout_.shownRows, c) = frameCell(frame, from, c);
  }

  void presentSizeMessage() {
    if (sizeMessageShown_) return;
    std::string now = std::to_string(size_.columns) + " x " + std::to_string(size_.rows);
    std::string message = graphics_ == Graphics::cells
                              ? "regiscan needs 80 x 24 characters; this terminal is " + now
                              : "regiscan needs 80 x 24 characters and 640 x 384 pixels; this terminal is " +
                                    now + " (" + std::to_string(size_.width) + " x " +
                                    std::to_string(size_.height) + ")";
    // The last column is left alone, so that no terminal wraps or scrolls.
    std::size_t room = size_.columns > 1 ? static_cast<std::size_t>(size_.columns - 1) : 0;
    if (message.size() > room) message = "regiscan needs 80 x 24 (now " + now + ")";
    message.resize(std::min(message.size(), room));
    std::string out = std::string(kOnBlack) + "\x1b[2J\x1b[H" + message;
    if (graphics_ == Graphics::kitty) out = kittyDeleteImage(kImageId) + out;
    session_->write(out);
    sizeMessageShown_ = true;
    painter_.invalidate();
    rowPainter_.invalidate();
    imageShown_ = false;
  }

  void present() {
    if (!layout_.fits) {
      presentSizeMessage();
      return;
    }
    sizeMessageShown_ = false;
    std::string out;
    const Screen& screen = machine_.screen();
    if (graphics_ == Graphics::cells) {
      shownFrame(screen, frame_);
      painter_.paint(frame_, out);
      const Cursor& cursor = screen.cursor();
      painter_.placeCursor(std::min(cursor.row, layout_.shownRows), std::min(cursor.column, kTextColumns),
                           cursor.visible, out);
    } else {
      composeMonitorImage(screen, true, image_);
      image_.resize(static_cast<std::size_t>(layout_.imageLines) * kScreenWidth * 3);
      if (!imageShown_ || image_ != shownImage_) {
        if (!imageShown_) out = std::string(kOnBlack) + "\x1b[2J";
        out += "\x1b[" + std::to_string(layout_.originRow) + ";" + std::to_string(layout_.originColumn) + "H";
        out += graphics_ == Graphics::sixel
                   ? encodeSixel(image_, kScreenWidth, layout_.imageLines)
                   : kittyShowPng(encodePng(image_, kScreenWidth, layout_.imageLines), kImageId);
        shownImage_ = image_;
        imageShown_ = true;
        rowPainter_.cursorMoved();
      }
      if (layout_.cellsFrom > 0) {
        shownFrame(screen, frame_);
        rowPainter_.paint(frame_, out);
      }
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
  Graphics graphics_ = Graphics::cells;
  TerminalSession::Size size_;
  TerminalLayout layout_;
  std::string unanswered_;            // the forced image mode the terminal did not offer, if any
  std::optional<KeyResult> heldKey_;  // a key that came while the machine waited
  bool keyWhileSmall_ = false;
  Pacer pacer_;
  std::unique_ptr<SoundFeed> sound_;
  bool soundTried_ = false;
  BellSchedule bells_;
  TerminalInput input_;
  bool inputEnded_ = false;

  CellPainter painter_;
  CellPainter rowPainter_;  // the rows under a sixel image
  CellFrame frame_{};
  MonitorImage image_;
  MonitorImage shownImage_;
  bool imageShown_ = false;
  bool sizeMessageShown_ = false;

  std::uint64_t seenVersion_ = 0;
  bool dirty_ = true;
  MachineTicks firstChange_ = 0;
  MachineTicks lastChange_ = 0;
  Clock::time_point lastPresent_ = Clock::time_point{};
  Clock::time_point lastInput_;
  Clock::time_point lastRead_;
  Clock::time_point lastBell_;
};

}  // namespace

std::unique_ptr<MachineHost> makeTerminalHost(Machine& machine, const TerminalSettings& settings) {
  return std::make_unique<TerminalHost>(machine, settings);
}

}  // namespace regiscan

namespace regiscan::terminal {

bool available(std::string& why) {
  if (::isatty(STDOUT_FILENO)) return true;
  why = "standard output is not a terminal";
  return false;
}

std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings) {
  return makeTerminalHost(machine,
                          TerminalSettings{settings.speed, settings.terminal.graphics, settings.keys});
}

}  // namespace regiscan::terminal
