#include "platform/terminal/terminal_host.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/on_demand_sound.h"
#include "platform/common/pacer.h"
#include "platform/common/signal_flags.h"
#include "platform/common/standard_streams.h"
#include "platform/terminal/bell_schedule.h"
#include "platform/terminal/cell_picture.h"
#include "platform/terminal/locale_charset.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_picture.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_type.h"

namespace regiscan::terminal {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// While the terminal is too small the machine waits, looking at the terminal this often.
constexpr Clock::duration kSmallWaitStep = 100ms;
// Without throttling, the closest two bells come.
constexpr Clock::duration kUnthrottledBellEvery = 200ms;

bool signalIn(unsigned set, int sig) { return (set >> sig) & 1U; }

// What the terminal shows characters in, by the locale's charset: UTF-8; another that iconv
// converts to (and that is not plain ASCII); else ASCII.
Charset charsetOf(const std::string& codeset) {
  if (isUtf8Codeset(codeset)) return Charset::utf8;
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return Charset::ascii;
  try {
    LocaleCharset probe(codeset);
    return Charset::locale;
  } catch (const std::runtime_error&) {
    return Charset::ascii;
  }
}

// The terminal taken over for the show, by what its terminfo entry says it can do; throws
// std::runtime_error when standard output is not a terminal, before anything is written. What the
// terminal cannot show (a charset without Japanese characters, the console's font) is "?", as the
// manual says: nothing is said of it at run time.
std::unique_ptr<TerminalSession> takeOverTerminal(KeyOrigin keys, TerminalAbilities& abilities) {
  std::string why;
  if (!terminal::available(why)) throw std::runtime_error(why);
  abilities = terminalType(std::getenv("TERM")).abilities;
  return std::make_unique<TerminalSession>(keys, abilities);
}

// Whether the terminal is known to draw the block elements U+2580 to U+259F from its font, which
// may well draw them short of the cell: xterm (its forceBoxChars draws only the VT100
// line-drawing set itself) and mlterm do, as their environment says. kitty and VTE draw them
// themselves.
bool blocksFromFont(const char* term, const char* xtermVersion, const char* mltermVersion) {
  auto given = [](const char* v) { return v != nullptr && *v != '\0'; };
  if (given(term) && std::string_view(term).starts_with("xterm-kitty")) return false;
  return given(xtermVersion) || given(mltermVersion) ||
         (given(term) && std::string_view(term).starts_with("mlterm"));
}

// The block elements the cells are drawn with, by the charset and the terminal.
Blocks blocksFor(Charset charset, const TerminalAbilities& abilities) {
  if (charset != Charset::utf8) return Blocks::none;
  if (abilities.console) return Blocks::halves;
  return blocksFromFont(std::getenv("TERM"), std::getenv("XTERM_VERSION"), std::getenv("MLTERM"))
             ? Blocks::none
             : Blocks::all;
}

// The graphics to show the picture by: cells when asked for, behind a terminal multiplexer (which
// passes no images) or without the terminal's input to read its answer; else what the terminal
// offers, given way to cells while its image does not fit, or the image mode asked for. A forced
// image mode the terminal did not offer is named in `unanswered`, to be told of at the end, as the
// screen may well have stayed blank.
PictureGraphics chooseGraphics(Graphics forced, const TerminalSession& session, TerminalKeys& keys,
                               bool console, std::string& unanswered) {
  // The Linux console shows no images and would print the query's strings: it is not asked.
  if (forced == Graphics::cells || (forced == Graphics::automatic && console)) return {};
  if (forced == Graphics::automatic &&
      behindMultiplexer(std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM"))) {
    return {};
  }
  if (!session.canRead())
    return forced == Graphics::automatic ? PictureGraphics{} : PictureGraphics{forced, false, {}};
  std::vector<TerminalReply> replies = keys.askGraphics();
  TerminalSession::Size size = session.size();
  PixelSize cell = cellFromReplies(replies, size.columns, size.rows);
  Graphics offered = graphicsFromReplies(replies);
  const bool synchronized = synchronizedFromReplies(replies);
  TerminalSession::setSynchronized(synchronized);
  if (forced == Graphics::automatic) return {offered, true, cell, synchronized};
  // A terminal offering both answers for kitty first: sixel is offered when the primary
  // attributes alone say so.
  if (forced == Graphics::sixel) {
    std::erase_if(replies,
                  [](const TerminalReply& r) { return r.kind != TerminalReply::Kind::primaryAttributes; });
    if (graphicsFromReplies(replies) != Graphics::sixel) unanswered = "sixel";
  } else if (offered != Graphics::kitty) {
    unanswered = "kitty";
  }
  return {forced, false, cell, synchronized};
}

// The host that paces the machine to the wall clock, hears its tones and ends it: the picture and
// the keys are its parts.
class TerminalHost final : public MachineHost, public ToneSink {
 public:
  TerminalHost(Machine& machine, const HostSettings& settings, const terminal::TerminalSettings& own)
      : machine_(machine),
        keys_(settings.keys),
        codeset_(localeCodeset()),
        charset_(charsetOf(codeset_)),
        pacer_(settings.speed, machine.now(), Clock::now(), Pacer::kMostAheadKeyWoken),
        session_(takeOverTerminal(keys_, abilities_)),
        terminalKeys_(*session_, charset_, [this] { handleSignals(); }),
        picture_(*session_, charset_,
                 chooseGraphics(own.graphics, *session_, terminalKeys_, abilities_.console, unanswered_),
                 abilities_, blocksFor(charset_, abilities_), codeset_),
        // Without a sound device the terminal's bell stands in, as the manual says: an ending
        // that went as asked leaves standard error empty.
        sound_(pacer_, [](const std::string&) {}) {
    machine_.tones().addSink(this);
    // A device that stalls is told once the terminal is back as it was.
    sound_.whenLost([this](const std::string& why) { soundLost_ = why; });
    redraw();
  }

  ~TerminalHost() override {
    machine_.tones().removeSink(this);
    sound_.close();
  }

  // --- MachineHost ---
  void timePassed(MachineTicks now) override {
    if (signalflags::pending() != 0) handleSignals();
    picture_.look(machine_.screen(), now);
    if (pacer_.lookDue(now)) look(now);
  }

  KeySource* keyboard() override { return ownKeysCount(keys_) ? &terminalKeys_ : nullptr; }

  void programEnded(const ProgramEnd& end) override {
    if (end.cause == EndCause::signal) {
      // Ended from outside: the terminal put back as it was, the show's screen left behind, then
      // the sound dropped (a device slow to close must not keep the terminal raw).
      session_->leave();
      sound_.stop();
      sound_.close();
      tellSoundLost();
      return;
    }
    // The final text plane on the normal screen, so that the shell's prompt follows it where the
    // machine's cursor stands; what was said on standard error meanwhile comes after it.
    session_->leave(true);
    session_->write(picture_.finalText(machine_.screen()));
    session_->leave();
    if (!unanswered_.empty()) {
      std::fputs(
          ("regiscan: this terminal did not answer for " + unanswered_ + "; try --graphics=cells\n").c_str(),
          stderr);
    } else if (!picture_.pixelsShortLine().empty()) {
      std::fputs(("regiscan: " + picture_.pixelsShortLine() + "\n").c_str(), stderr);
    }
    // The rest of the sound plays out, unless an ending signal comes.
    sound_.drain();
    tellSoundLost();
  }

  // --- ToneSink ---
  // The sound device opens at the first tone, where the machine keeps a pace; the bell stands in
  // elsewhere.
  void toneQueued(const ToneEvent& tone) override {
    sound_.toneQueued(tone);
    if (!sound_.playing()) bells_.toneQueued(tone);
  }

  void tonesCut(MachineTicks at) override {
    sound_.tonesCut(at);
    bells_.tonesCut(at);
  }

 private:
  void tellSoundLost() {
    if (!soundLost_.empty()) std::fputs(("regiscan: " + soundLost_ + "\n").c_str(), stderr);
    soundLost_.clear();
  }
  void look(MachineTicks now) {
    if (!picture_.fits()) waitWhileTooSmall();
    Clock::time_point wall = Clock::now();
    // The sound is rendered as far as the machine has run, so the device stays fed while it runs
    // ahead of the wall clock and the host sleeps.
    sound_.keepUp(now, wall);
    // The host sleeps only when a paint or a bell is due, or the machine has run far enough ahead;
    // a key ends the sleep, and the machine goes on from the present to answer it.
    // The paint's frame interval is reckoned at the wall time the machine's picture is due.
    bool news = picture_.presentDue(now, std::max(wall, pacer_.wallOf(now))) || bells_.dueBy(now);
    std::optional<Clock::time_point> until = pacer_.wake(now, wall, news);
    if (terminalKeys_.look(wall, until.value_or(wall))) pacer_.keyCame(now, Clock::now());
    if (until) wall = Clock::now();
    ringBells(now, wall);
    picture_.presentIfDue(machine_.screen(), now, wall);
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
      picture_.takeSize();
      redraw();
    }
  }

  // Everything is painted afresh at the next chance, and the wall clock taken up from now.
  void redraw() {
    picture_.redraw(machine_.now());
    pacer_.restart(machine_.now(), Clock::now());
  }

  // Holds the machine while the terminal is too small to show the show, so that nothing is billed
  // unseen: until the terminal grows, a key comes, the input ends or an ending signal comes. The
  // key is kept for the next poll, and as any key ends the show, the machine is not held again.
  void waitWhileTooSmall() {
    bool waited = false;
    while (!picture_.fits() && terminalKeys_.mayHold() && signalflags::pendingEnding() == 0) {
      picture_.present(machine_.screen());
      waited = true;
      terminalKeys_.readUntil(Clock::now() + kSmallWaitStep);
      terminalKeys_.holdKey(ownKeysCount(keys_));
    }
    if (waited) redraw();
  }

  Machine& machine_;
  KeyOrigin keys_;
  std::string codeset_;  // the locale's charset
  Charset charset_;
  Pacer pacer_;
  TerminalAbilities abilities_;  // what the terminal's terminfo entry says it can do
  std::unique_ptr<TerminalSession> session_;
  std::string unanswered_;  // the forced image mode the terminal did not offer, if any
  TerminalKeys terminalKeys_;
  TerminalPicture picture_;
  OnDemandSound sound_;
  std::string soundLost_;  // why the device was given up, if it was
  BellSchedule bells_;
  Clock::time_point lastBell_;
};

}  // namespace

bool available(std::string& why) {
  if (!standardOutputIsTerminal()) {
    why = "standard output is not a terminal";
    return false;
  }
  TerminalType type = terminalType(std::getenv("TERM"));
  if (!type.usable) why = type.why;
  return type.usable;
}

std::unique_ptr<MachineHost> make(Machine& machine, const HostSettings& settings,
                                  const TerminalSettings& own) {
  return std::make_unique<TerminalHost>(machine, settings, own);
}

}  // namespace regiscan::terminal
