#include "app/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/common/png_writer.h"

namespace regiscan {

namespace {

std::string errorText(const std::string& path, const char* what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

// Creates and removes a file in the folder of `path`, so a file that could not be written
// there is reported before the show starts.
void checkWritable(const std::string& path) {
  std::string probe = path + ".probe-" + std::to_string(::getpid());
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) throw OutputError(errorText(path, "cannot create"));
  ::close(fd);
  ::unlink(probe.c_str());
}

std::string framePath(const std::string& dir, int pass) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06d.png", pass);
  return dir + name;
}

// How long the last frame of a recording (the bill) shows before it loops.
constexpr double kRecordingFinalSeconds = 5.0;

}  // namespace

std::string traceLine(const PassRecord& r) {
  // Built in one string: the trace of a long run has millions of lines.
  std::string line;
  line.reserve(192);
  auto field = [&line](std::string_view name, long long value) {
    line += name;
    char digits[24];
    line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  };
  field("{\"pass\":", r.pass);
  if (r.has(PassPart::item)) {
    field(",\"column\":", r.column);
    field(",\"row\":", r.row);
    field(",\"itemIndex\":", r.itemIndex);
    line += ",\"code\":\"";
    line += r.code;
    line += '"';
    field(",\"price\":", r.price);
    field(",\"runningTotal\":", r.runningTotal);
  }
  if (r.has(PassPart::pause)) field(",\"pauseCount\":", r.pauseCount);
  if (r.has(PassPart::notice)) {
    field(",\"notice\":", r.notice);
    field(",\"noticeRow\":", r.noticeRow);
  }
  if (r.interrupted) line += ",\"interrupted\":true";
  line += '}';
  return line;
}

TraceWriter::TraceWriter(const std::string& path) : path_(path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    path_ = "standard output";
  } else {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw OutputError(errorText(path, "cannot create"));
    ownsFd_ = true;
  }
}

TraceWriter::~TraceWriter() {
  try {
    flush();
  } catch (...) {
  }
  if (ownsFd_) ::close(fd_);
}

void TraceWriter::write(const PassRecord& record) {
  buffer_ += traceLine(record);
  buffer_ += '\n';
  if (buffer_.size() >= 1 << 16) flush();
}

void TraceWriter::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      // Take back a partly written line so the file ends with a whole one.
      std::size_t whole = buffer_.rfind('\n', done == 0 ? 0 : done - 1);
      std::size_t keep = (done == 0 || whole == std::string::npos) ? 0 : whole + 1;
      if (ownsFd_ && ::ftruncate(fd_, committed_ + static_cast<long long>(keep)) == 0) {
        ::lseek(fd_, committed_ + static_cast<long long>(keep), SEEK_SET);
      }
      buffer_.clear();
      errno = error;
      throw OutputError(errorText(path_, "cannot write"));
    }
    done += static_cast<std::size_t>(n);
  }
  committed_ += static_cast<long long>(buffer_.size());
  buffer_.clear();
}

RunOutputs::RunOutputs(const Settings& settings, Machine& machine) : settings_(settings), machine_(machine) {
  // Every output is opened before the show starts; a failure names the option and the file.
  auto opening = [](const char* option, auto&& open) {
    try {
      open();
    } catch (const std::exception& e) {
      throw OutputError(std::string(option) + ": " + e.what());
    }
  };
  if (settings_.trace) opening("--trace", [&] { trace_ = std::make_unique<TraceWriter>(*settings_.trace); });
  if (settings_.frames) {
    opening("--frames", [&] {
      const std::string& dir = *settings_.frames;
      if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw OutputError(errorText(dir, "cannot create folder"));
      struct stat st {};
      if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        throw OutputError(errorText(dir, "cannot write frames"));
      }
      checkWritable(framePath(dir, 0));
    });
  }
  if (settings_.snapshot) opening("--snapshot", [&] { checkWritable(*settings_.snapshot); });
  if (settings_.audioOut) {
    opening("--audio-out", [&] { wav_ = std::make_unique<WavWriter>(*settings_.audioOut); });
    renderer_ = std::make_unique<SoundRenderer>();
    machine_.tones().addSink(renderer_.get());
  }
  if (settings_.record) {
    opening("--record", [&] { recording_ = std::make_unique<AnimationWriter>(*settings_.record); });
  }
}

// One frame of the recording per page swap, lasting until the next one on the machine clock.
void RunOutputs::recordFrame() {
  try {
    if (recordedAFrame_) recording_->setLastFrameDuration(secondsFromTicks(machine_.now() - lastFrameAt_));
    recording_->addFrame(image_);
  } catch (const std::exception& e) {
    throw OutputError(e.what());
  }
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
    try {
      writePng(framePath(*settings_.frames, record.pass), image_, kScreenWidth, kScreenHeight);
    } catch (const std::runtime_error& e) {
      throw OutputError(e.what());
    }
  }
}

void RunOutputs::passEnded(const PassRecord& record) {
  if (trace_) trace_->write(record);
  // The sound is written in slices of about a second as the show goes, so a long run keeps
  // little in memory.
  if (wav_) {
    renderer_->renderUntil(machine_.now(), samples_);
    if (samples_.size() >= kSampleRate) writeSound(machine_.now());
  }
}

void RunOutputs::writeSound(MachineTicks until) {
  renderer_->renderUntil(until, samples_);
  try {
    wav_->append(samples_);
  } catch (const std::runtime_error& e) {
    throw OutputError(e.what());
  }
  samples_.clear();
}

void RunOutputs::finish() {
  if (trace_) trace_->flush();
  if (wav_) {
    // The ramp after the last sound is part of it.
    writeSound(std::max(machine_.now(), renderer_->soundEnd()));
    try {
      wav_->close();
    } catch (const std::runtime_error& e) {
      throw OutputError(e.what());
    }
  }
  if (recording_) {
    try {
      // The bill stays a while before the recording starts again.
      if (!recordedAFrame_) {
        composeMonitorImage(machine_.screen(), false, image_);
        recording_->addFrame(image_);
      }
      recording_->setLastFrameDuration(kRecordingFinalSeconds);
      recording_->finish();
    } catch (const std::exception& e) {
      throw OutputError(e.what());
    }
  }
  if (settings_.snapshot) {
    // The returned-to system's cursor is shown, lit.
    composeMonitorImage(machine_.screen(), true, image_);
    try {
      writePng(*settings_.snapshot, image_, kScreenWidth, kScreenHeight);
    } catch (const std::runtime_error& e) {
      throw OutputError(e.what());
    }
  }
}

}  // namespace regiscan
