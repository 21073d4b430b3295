/*
 * Writes the files a run can leave behind: a trace, page pictures, a last snapshot, sound and an
 * animation. A table describes each kind and how to open it. RunOutputs opens those the settings
 * name, starts them once all are open, hands them the events of the show and finishes them at the
 * end. Its calls into an output go through guarded, which marks a failed output so that later
 * events pass it by. A stalled output is given up and the show goes on, while other failures are
 * thrown as OutputError. Pictures are composed only when an output asks for one.
 */
#include "app/outputs.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/messages.h"
#include "output/animation_writer.h"
#include "output/file_system.h"
#include "output/png_writer.h"
#include "output/wav_writer.h"
#include "services/sound.h"

namespace regiscan {

namespace {

// Reads errno itself, so the failing call's code must still be there when this is called.
std::string errorText(const std::string& path, const char* what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

// Six digits with leading zeros keep the names in pass order when sorted as text: pass 12 gives
// frame-000012.png. From pass 1000000 on the number just grows wider, which the 32 bytes still
// hold.
std::string framePath(const std::string& dir, int pass) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06d.png", pass);
  return dir + name;
}

// How long the last frame of a recording (the bill) shows before it loops.
constexpr double kRecordingFinalSeconds = 5.0;

}  // namespace

// Appends one JSON object without a line end. Parts the pass did not have are left out, not
// written as null, so a pass 7 with no parts and no interruption gives {"pass":7}.
void appendTraceLine(std::string& out, const PassRecord& r) {
  // Put together in a buffer on the stack and appended in a few pieces: the trace of a long run
  // has millions of lines. Each piece holds at most six fields of 11 characters with their names.
  char piece[160];
  char* p = piece;
  auto text = [&p](std::string_view s) { p = std::copy(s.begin(), s.end(), p); };
  auto field = [&p, &text](std::string_view name, long long value) {
    text(name);
    // The limit of 24 is room for one long long, at most 20 characters, and not the end of piece.
    // A new field therefore has to be counted against the 160 bytes: with numbers of 11
    // characters, the stretch from the quote after the code to the closing brace already takes up
    // to 138.
    p = std::to_chars(p, p + 24, value).ptr;
  };
  auto flush = [&] {
    out.append(piece, p);
    p = piece;
  };
  field("{\"pass\":", r.pass);
  if (r.has(PassPart::item)) {
    field(",\"column\":", r.column);
    field(",\"row\":", r.row);
    field(",\"itemIndex\":", r.itemIndex);
    text(",\"code\":\"");
    // The code goes straight into out, since its length is not bounded by piece. What has gathered
    // in piece must be appended first, or the code would land before it.
    flush();
    out += r.code;
    text("\"");
    field(",\"price\":", r.price);
    field(",\"runningTotal\":", r.runningTotal);
  }
  if (r.has(PassPart::pause)) field(",\"pauseCount\":", r.pauseCount);
  if (r.has(PassPart::notice)) {
    field(",\"notice\":", r.notice);
    field(",\"noticeRow\":", r.noticeRow);
  }
  if (r.interrupted) text(",\"interrupted\":true");
  text("}");
  flush();
}

std::string traceLine(const PassRecord& r) {
  std::string line;
  appendTraceLine(line, r);
  return line;
}

TraceWriter::TraceWriter(const std::string& path, bool everyLine)
    : file_(path, OutputFile::Mode::streamed, true), everyLine_(everyLine) {}

// From here on a reader that stops taking lines shows up in flush as OutputStalled instead of
// holding up the show.
void TraceWriter::start(bool withoutWaiting) {
  file_.start();
  if (withoutWaiting) file_.writeWithoutWaiting(kStallLimit);
}

// Tries to write the lines still buffered, but drops errors, because an exception leaving a
// destructor ends the program. It does not commit; close does that and reports what goes wrong.
TraceWriter::~TraceWriter() {
  try {
    flush();
  } catch (...) {
  }
}

void TraceWriter::write(const PassRecord& record) {
  appendTraceLine(buffer_, record);
  buffer_ += '\n';
  // Without everyLine the lines gather until there are 65536 bytes, which saves a write per pass.
  // The line end is added first, so the buffer holds whole lines at each flush, as the repair in
  // flush expects.
  if (everyLine_ || buffer_.size() >= 1 << 16) flush();
}

// The buffered lines have to be written before the commit. flush throws errors of its own kinds,
// so only those of commit are translated here.
void TraceWriter::close() {
  flush();
  try {
    file_.commit();
  } catch (const OutputCutShort& e) {
    // The true marks an output that was cut short, which RunOutputs::finish tells apart from a
    // real failure.
    throw OutputError(e.what(), true);
  } catch (const std::runtime_error& e) {
    throw OutputError(e.what());
  }
}

void TraceWriter::flush() {
  if (buffer_.empty()) return;
  // The size before this write. The file ends with a whole line here, so this is the point to
  // count from when a write breaks off.
  std::uint64_t whole = file_.size();
  // The buffer keeps its room for the lines to come.
  std::string lines;
  if (file_.tryWrite(buffer_.data(), buffer_.size())) {
    buffer_.clear();
    return;
  }
  // This empties buffer_ on failure, so that the destructor's flush does not write the same lines
  // a second time.
  lines.swap(buffer_);
  // Read before the truncation below, so the message tells why the write failed.
  std::string cause = file_.error();
  // Take back a partly written line so the file ends with a whole one.
  std::uint64_t written = file_.size() - whole;
  std::size_t lastEnd =
      written == 0 ? std::string::npos : lines.rfind('\n', static_cast<std::size_t>(written - 1));
  // If 3 bytes of "A", line end, "BB", line end were written, the last line end among them is at
  // index 1, so 2 bytes are kept and the lone B goes. With nothing written, written - 1 would wrap
  // round and find a line end that never reached the file; hence the separate case above.
  std::uint64_t keep = lastEnd == std::string::npos ? 0 : lastEnd + 1;
  if (file_.rewritable()) {
    try {
      file_.truncate(whole + keep);
    } catch (const std::runtime_error&) {
    }
  }
  std::string message = file_.name() + ": cannot write: " + cause;
  // The stall is asked about first: guarded answers OutputStalled by giving up this output alone,
  // but throws an OutputError on.
  if (file_.stalled()) throw OutputStalled(message);
  throw OutputError(message, file_.cutShort());
}

namespace {

class TraceOutput final : public Output {
 public:
  // live counts twice: it makes the writer flush each line, and it makes start switch to writing
  // without waiting.
  TraceOutput(const std::string& path, bool live) : writer_(path, live), live_(live) {}
  void start() override { writer_.start(live_); }
  void passEnded(const PassRecord& record) override { writer_.write(record); }
  void finish() override { writer_.close(); }

 private:
  TraceWriter writer_;
  bool live_;
};

class FramesOutput final : public Output {
 public:
  explicit FramesOutput(const std::string& dir) : dir_(dir) {}
  // The folder is made once every output is open, so that a run refused makes none.
  void start() override {
    if (int error = file_system::makeFolder(dir_); error != 0 && error != EEXIST) {
      // makeFolder returns its error code, while errorText reads errno. A folder that is already
      // there is no error.
      errno = error;
      throw OutputError(errorText(dir_, "cannot create folder"));
    }
  }
  void passShown(const PassRecord& record, const std::function<const MonitorImage&()>& picture) override {
    writePng(framePath(dir_, record.pass), picture(), kScreenWidth, kScreenHeight);
  }

 private:
  std::string dir_;
};

// Does all its work in finish, from the screen as it is then, so the machine must still exist at
// that point. It composes an image of its own because the shared picture of RunOutputs is drawn
// without the cursor.
class SnapshotOutput final : public Output {
 public:
  SnapshotOutput(const std::string& path, Machine& machine) : path_(path), machine_(machine) {}
  void finish() override {
    // The returned-to system's cursor is shown, lit.
    composeMonitorImage(machine_.screen(), true, image_);
    writePng(path_, image_, kScreenWidth, kScreenHeight);
  }

 private:
  std::string path_;
  Machine& machine_;
  MonitorImage image_;
};

class SoundOutput final : public Output {
 public:
  SoundOutput(const std::string& path, Machine& machine, bool live)
      : wav_(path), machine_(machine), live_(live) {
    // Done in the body, once wav_ is constructed: if that throws, no destructor runs to take the
    // sink away again.
    machine_.tones().addSink(&renderer_);
  }
  void start() override {
    wav_.start();
    if (live_ && wav_.file()) wav_.file()->writeWithoutWaiting(kStallLimit);
  }
  // Without this the machine's tones would keep a pointer to a renderer that is gone.
  ~SoundOutput() override { machine_.tones().removeSink(&renderer_); }
  // The sound is written in slices of about a second as the show goes, so a long run keeps
  // little in memory.
  void passEnded(const PassRecord&) override {
    renderer_.renderUntil(machine_.now(), samples_);
    if (samples_.size() >= kSampleRate) write(machine_.now());
  }
  void finish() override {
    // The ramp after the last sound is part of it.
    write(std::max(machine_.now(), renderer_.soundEnd()));
    wav_.close();
  }

 private:
  // Renders up to the given time, passes all waiting samples on and empties the vector, so each
  // sample is appended once.
  void write(MachineTicks until) {
    renderer_.renderUntil(until, samples_);
    wav_.append(samples_);
    samples_.clear();
  }
  WavWriter wav_;
  Machine& machine_;
  bool live_;
  SoundRenderer renderer_;
  std::vector<std::int16_t> samples_;
};

// How long a frame lasts is known only when the next one comes, so each frame is added first and
// given its duration later, by addFrame or by finish.
class RecordingOutput final : public Output {
 public:
  RecordingOutput(const std::string& path, Machine& machine) : recording_(path), machine_(machine) {}
  void passShown(const PassRecord&, const std::function<const MonitorImage&()>& picture) override {
    addFrame(picture());
  }
  void paymentShown(const std::function<const MonitorImage&()>& picture) override { addFrame(picture()); }
  void finish() override {
    // The bill stays a while before the recording starts again.
    if (!recordedAFrame_) {
      // No page was ever swapped, so the screen as it stands becomes the one frame and the file is
      // not left without a picture.
      MonitorImage image;
      composeMonitorImage(machine_.screen(), false, image);
      recording_.addFrame(image);
    }
    recording_.setLastFrameDuration(kRecordingFinalSeconds);
    recording_.finish();
  }

 private:
  // One frame of the recording per page swap, lasting until the next one on the machine clock.
  void addFrame(const MonitorImage& image) {
    // Must come before the new frame is added, since it sets the duration of the last frame in the
    // recording. With frames at 0 and 2 seconds, the first gets its 2 seconds when the second
    // arrives.
    if (recordedAFrame_) recording_.setLastFrameDuration(secondsFromTicks(machine_.now() - lastFrameAt_));
    recording_.addFrame(image);
    lastFrameAt_ = machine_.now();
    recordedAFrame_ = true;
  }
  AnimationWriter recording_;
  Machine& machine_;
  MachineTicks lastFrameAt_ = 0;
  bool recordedAFrame_ = false;
};

// The outputs, in the order --help lists them.
const std::array kOutputKinds = {
    OutputKind{.option = "trace",
               .valueName = "FILE",
               .help = "write one JSON line per pass to FILE (- for standard output)",
               .streamed = true,
               .standardOutput = true,
               .rank = 0,
               .open = [](const std::string& path, Machine&, bool live) -> std::unique_ptr<Output> {
                 return std::make_unique<TraceOutput>(path, live);
               }},
    OutputKind{.option = "frames",
               .valueName = "DIR",
               .help = "write a PNG of the screen at every page swap: DIR/frame-000001.png, ...",
               .folder = true,
               .rank = 3,
               .open = [](const std::string& path, Machine&, bool) -> std::unique_ptr<Output> {
                 return std::make_unique<FramesOutput>(path);
               }},
    OutputKind{.option = "snapshot",
               .valueName = "FILE",
               .help = "write a PNG of the screen when the program ends",
               .rank = 4,
               .open = [](const std::string& path, Machine& machine, bool) -> std::unique_ptr<Output> {
                 return std::make_unique<SnapshotOutput>(path, machine);
               }},
    OutputKind{.option = "audio-out",
               .valueName = "FILE",
               .help = "write the beeper's sound as a 48 kHz mono 16-bit WAV file",
               .streamed = true,
               .rank = 1,
               .open = [](const std::string& path, Machine& machine, bool live) -> std::unique_ptr<Output> {
                 return std::make_unique<SoundOutput>(path, machine, live);
               }},
    OutputKind{.option = "record",
               .valueName = "FILE",
               .help = "write the show as a looping animation (.gif or .png)",
               .rank = 2,
               .open = [](const std::string& path, Machine& machine, bool) -> std::unique_ptr<Output> {
                 return std::make_unique<RecordingOutput>(path, machine);
               },
               .check = [](const std::string& path) { animationFormatFor(path); }},
};

}  // namespace

std::span<const OutputKind> outputKinds() { return kOutputKinds; }

bool RunOutputs::writesStandardOutput(const OutputFiles& files) {
  for (const OutputKind& kind : kOutputKinds) {
    auto it = files.find(kind.option);
    // A "-" counts only for a kind that can write to standard output; for the others it does not
    // matter here.
    if (kind.standardOutput && it != files.end() && it->second == "-") return true;
  }
  return false;
}

void RunOutputs::check(const Settings& settings) {
  std::vector<OutputTarget> targets;
  for (const OutputKind& kind : kOutputKinds) {
    if (auto it = settings.files.find(kind.option); it != settings.files.end())
      targets.push_back(OutputTarget{"--" + std::string(kind.option), it->second, kind.folder,
                                     kind.standardOutput, kind.streamed});
  }
  // The text plane written to standard output at the end is an output too; standard output comes
  // first, so that a message names the file option.
  if (settings.textDump && !writesStandardOutput(settings.files))
    targets.insert(targets.begin(), OutputTarget{"the text-plane dump", "-", false, true, true});
  // The targets go in as one list so that they can be checked against each other as well. They
  // carry their option names with them, so the message is passed on unchanged, while a kind's own
  // check below needs its option put in front.
  try {
    checkOutputTargets(targets);
  } catch (const std::exception& e) {
    throw OutputError(e.what());
  }
  for (const OutputKind& kind : kOutputKinds) {
    auto it = settings.files.find(kind.option);
    if (!kind.check || it == settings.files.end()) continue;
    try {
      kind.check(it->second);
    } catch (const std::exception& e) {
      throw OutputError("--" + std::string(kind.option) + ": " + e.what());
    }
  }
}

// Runs `step`, the work of `open`; a failure becomes an OutputError that names its option, and the
// output is not touched again.
template <typename Step>
void RunOutputs::guarded(Open& open, Step&& step) {
  std::string failure;
  bool cutShort = false;
  try {
    step();
    return;
  } catch (const OutputStalled& e) {
    // Given up; the show goes on without it.
    open.failed = true;
    // printable is applied to each message by itself: over the joined text it would turn the line
    // ends between them into \x0A. finish starts its report with this text.
    givenUp_ +=
        (givenUp_.empty() ? "" : "\n") + printable("--" + std::string(open.kind->option) + ": " + e.what());
    return;
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const OutputError& e) {
    failure = e.what();
    cutShort = e.cutShort();
  } catch (const OutputCutShort& e) {
    failure = e.what();
    cutShort = true;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Set before the throw, so that finish does not call into the broken output again.
  open.failed = true;
  throw OutputError("--" + std::string(open.kind->option) + ": " + failure, cutShort);
}

// Opens in the table's order, then starts in order of rank: trace, sound, recording, frames,
// snapshot. If one cannot be opened, the constructor throws before any output has been started.
RunOutputs::RunOutputs(const Settings& settings, Machine& machine) : settings_(settings), machine_(machine) {
  for (const OutputKind& kind : kOutputKinds) {
    auto it = settings_.files.find(kind.option);
    if (it == settings_.files.end()) continue;
    Open open{&kind, nullptr};
    guarded(open, [&] { open.output = kind.open(it->second, machine_, settings_.live); });
    outputs_.push_back(std::move(open));
  }
  std::stable_sort(outputs_.begin(), outputs_.end(),
                   [](const Open& a, const Open& b) { return a.kind->rank < b.kind->rank; });
  // Only now that every output is open is anything in a file touched.
  for (Open& open : outputs_) guarded(open, [&] { open.output->start(); });
}

// Returns a function that composes the screen at its first call and then hands out the same image,
// so several outputs share one composition and a run with only a trace does none. It is meant for
// the event it was made for: resetting composed_ here is what keeps the next event from getting
// the old picture. It holds this object's address.
std::function<const MonitorImage&()> RunOutputs::picture() {
  composed_ = false;
  return [this]() -> const MonitorImage& {
    if (!composed_) composeMonitorImage(machine_.screen(), false, image_);
    composed_ = true;
    return image_;
  };
}

void RunOutputs::paymentShown() {
  auto shown = picture();
  for (Open& open : outputs_)
    if (!open.failed) guarded(open, [&] { open.output->paymentShown(shown); });
}

// Outputs get the event in order of rank. A failure other than a stall leaves the loop at once, so
// those after it miss this event, though finish can still close them.
void RunOutputs::passShown(const PassRecord& record) {
  auto shown = picture();
  for (Open& open : outputs_)
    if (!open.failed) guarded(open, [&] { open.output->passShown(record, shown); });
}

void RunOutputs::passEnded(const PassRecord& record) {
  for (Open& open : outputs_)
    if (!open.failed) guarded(open, [&] { open.output->passEnded(record); });
}

void RunOutputs::finish() {
  if (finished_) return;
  // Set before the work, so that a second call does nothing even when the first one threw.
  finished_ = true;
  // Each output is finished even when another one fails; every failure is told.
  std::string failures = givenUp_;
  // An output given up during the show counts as a real failure, not as one cut short.
  bool anyFailed = !givenUp_.empty();
  for (Open& open : outputs_) {
    if (open.failed) continue;
    try {
      guarded(open, [&] { open.output->finish(); });
    } catch (const OutputError& e) {
      failures += (failures.empty() ? "" : "\n") + printable(e.what());
      anyFailed = anyFailed || !e.cutShort();
    }
  }
  // The error is marked as cut short only if all the failures were. A trace cut short together
  // with a recording that could not be written makes a plain failure.
  if (!failures.empty()) throw OutputError(failures, !anyFailed);
}

}  // namespace regiscan
