#include "app/outputs.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/messages.h"
#include "output/file_system.h"
#include "output/png_writer.h"

namespace regiscan {

namespace {

std::string errorText(const std::string& path, const char* what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

std::string framePath(const std::string& dir, int pass) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06d.png", pass);
  return dir + name;
}

// How long the last frame of a recording (the bill) shows before it loops.
constexpr double kRecordingFinalSeconds = 5.0;

}  // namespace

void appendTraceLine(std::string& out, const PassRecord& r) {
  // Put together in a buffer on the stack and appended in a few pieces: the trace of a long run
  // has millions of lines. Each piece holds at most six fields of 11 characters with their names.
  char piece[160];
  char* p = piece;
  auto text = [&p](std::string_view s) { p = std::copy(s.begin(), s.end(), p); };
  auto field = [&p, &text](std::string_view name, long long value) {
    text(name);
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

TraceWriter::~TraceWriter() {
  try {
    flush();
  } catch (...) {
  }
}

void TraceWriter::write(const PassRecord& record) {
  appendTraceLine(buffer_, record);
  buffer_ += '\n';
  if (everyLine_ || buffer_.size() >= 1 << 16) flush();
}

void TraceWriter::flush() {
  if (buffer_.empty()) return;
  std::uint64_t whole = file_.size();
  // The buffer keeps its room for the lines to come.
  std::string lines;
  if (file_.tryWrite(buffer_.data(), buffer_.size())) {
    buffer_.clear();
    return;
  }
  lines.swap(buffer_);
  std::string cause = file_.error();
  // Take back a partly written line so the file ends with a whole one.
  std::uint64_t written = file_.size() - whole;
  std::size_t lastEnd =
      written == 0 ? std::string::npos : lines.rfind('\n', static_cast<std::size_t>(written - 1));
  std::uint64_t keep = lastEnd == std::string::npos ? 0 : lastEnd + 1;
  if (file_.rewritable()) {
    try {
      file_.truncate(whole + keep);
    } catch (const std::runtime_error&) {
    }
  }
  throw OutputError(file_.name() + ": cannot write: " + cause);
}

void RunOutputs::check(const Settings& settings) {
  std::vector<OutputTarget> targets;
  auto add = [&targets](const char* option, const std::optional<std::string>& path, bool folder = false,
                        bool streamed = false, bool standardOutput = false) {
    if (path) targets.push_back(OutputTarget{option, *path, folder, standardOutput, streamed});
  };
  add("--trace", settings.trace, false, true, true);
  add("--frames", settings.frames, true);
  add("--snapshot", settings.snapshot);
  add("--audio-out", settings.audioOut, false, true);
  add("--record", settings.record);
  // The text plane written to standard output at the end is an output too; standard output comes
  // first, so that a message names the file option.
  if (settings.textDump && !(settings.trace && *settings.trace == "-"))
    targets.insert(targets.begin(), OutputTarget{"the text-plane dump", "-", false, true, true});
  try {
    checkOutputTargets(targets);
  } catch (const std::exception& e) {
    throw OutputError(e.what());
  }
  try {
    if (settings.record) animationFormatFor(*settings.record);
  } catch (const std::exception& e) {
    throw OutputError(std::string("--record: ") + e.what());
  }
}

// Runs `step`, the work of the output of `option`; a failure becomes an OutputError that names the
// option, and the output is not touched again.
template <typename Step>
void RunOutputs::guarded(const char* option, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    failed_.insert(option);
    throw OutputError(std::string(option) + ": " + e.what());
  }
}

bool RunOutputs::usable(const char* option) const { return failed_.count(option) == 0; }

RunOutputs::RunOutputs(const Settings& settings, Machine& machine) : settings_(settings), machine_(machine) {
  if (settings_.trace) {
    guarded("--trace", [&] { trace_ = std::make_unique<TraceWriter>(*settings_.trace, settings_.live); });
  }
  if (settings_.frames) {
    guarded("--frames", [&] {
      const std::string& dir = *settings_.frames;
      if (int error = file_system::makeFolder(dir); error != 0 && error != EEXIST) {
        errno = error;
        throw OutputError(errorText(dir, "cannot create folder"));
      }
    });
  }
  if (settings_.audioOut) {
    guarded("--audio-out", [&] { wav_ = std::make_unique<WavWriter>(*settings_.audioOut); });
    renderer_ = std::make_unique<SoundRenderer>();
    machine_.tones().addSink(renderer_.get());
  }
  if (settings_.record) {
    guarded("--record", [&] { recording_ = std::make_unique<AnimationWriter>(*settings_.record); });
  }
}

// One frame of the recording per page swap, lasting until the next one on the machine clock.
void RunOutputs::recordFrame() {
  guarded("--record", [&] {
    if (recordedAFrame_) recording_->setLastFrameDuration(secondsFromTicks(machine_.now() - lastFrameAt_));
    recording_->addFrame(image_);
  });
  lastFrameAt_ = machine_.now();
  recordedAFrame_ = true;
}

void RunOutputs::paymentShown() {
  if (!recording_) return;
  composeMonitorImage(machine_.screen(), false, image_);
  recordFrame();
}

void RunOutputs::passShown(const PassRecord& record) {
  if (passesKeys_) passesKeys_->passShown(record.pass);
  if (settings_.frames || recording_) composeMonitorImage(machine_.screen(), false, image_);
  if (recording_) recordFrame();
  if (settings_.frames) {
    guarded("--frames", [&] {
      writePng(framePath(*settings_.frames, record.pass), image_, kScreenWidth, kScreenHeight);
    });
  }
}

void RunOutputs::passEnded(const PassRecord& record) {
  if (trace_) guarded("--trace", [&] { trace_->write(record); });
  // The sound is written in slices of about a second as the show goes, so a long run keeps
  // little in memory.
  if (wav_) {
    renderer_->renderUntil(machine_.now(), samples_);
    if (samples_.size() >= kSampleRate) writeSound(machine_.now());
  }
}

void RunOutputs::writeSound(MachineTicks until) {
  renderer_->renderUntil(until, samples_);
  guarded("--audio-out", [&] { wav_->append(samples_); });
  samples_.clear();
}

void RunOutputs::finish() {
  if (finished_) return;
  finished_ = true;
  // Each output is finished even when another one fails; every failure is told.
  std::string failures;
  auto finishing = [&failures](auto&& step) {
    try {
      step();
    } catch (const OutputError& e) {
      failures += (failures.empty() ? "" : "\n") + printable(e.what());
    }
  };
  if (trace_ && usable("--trace")) finishing([&] { guarded("--trace", [&] { trace_->flush(); }); });
  if (wav_ && usable("--audio-out")) {
    finishing([&] {
      // The ramp after the last sound is part of it.
      writeSound(std::max(machine_.now(), renderer_->soundEnd()));
      guarded("--audio-out", [&] { wav_->close(); });
    });
  }
  if (recording_ && usable("--record")) {
    finishing([&] {
      guarded("--record", [&] {
        // The bill stays a while before the recording starts again.
        if (!recordedAFrame_) {
          composeMonitorImage(machine_.screen(), false, image_);
          recording_->addFrame(image_);
        }
        recording_->setLastFrameDuration(kRecordingFinalSeconds);
        recording_->finish();
      });
    });
  }
  if (settings_.snapshot && usable("--snapshot")) {
    finishing([&] {
      // The returned-to system's cursor is shown, lit.
      composeMonitorImage(machine_.screen(), true, image_);
      guarded("--snapshot", [&] { writePng(*settings_.snapshot, image_, kScreenWidth, kScreenHeight); });
    });
  }
  if (!failures.empty()) throw OutputError(failures);
}

}  // namespace regiscan
