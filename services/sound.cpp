#include "services/sound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace regiscan {

namespace {

constexpr double kAmplitude = 0.25 * 32767.0;
// Sound starts and stops over 2 ms, so the beeper never clicks on or off.
constexpr double kRampStep = 1.0 / (0.002 * kSampleRate);

}  // namespace

void SoundRenderer::toneQueued(const ToneEvent& tone) { tones_.push_back(tone); }

void SoundRenderer::tonesCut(MachineTicks at) {
  std::erase_if(tones_, [at](const ToneEvent& t) { return t.start >= at; });
  for (auto& t : tones_) t.end = std::min(t.end, at);
}

MachineTicks SoundRenderer::soundEnd() const {
  MachineTicks end = tones_.empty() ? 0 : tones_.back().end;
  return end + tickAtSample(static_cast<std::int64_t>(1.0 / kRampStep) + 1);
}

double SoundRenderer::level(std::int64_t sample) {
  MachineTicks t = tickAtSample(sample);
  while (!tones_.empty() && tones_.front().end <= t) tones_.pop_front();
  double pitch = 0.0;
  if (!tones_.empty() && tones_.front().start <= t) pitch = tones_.front().pitchHz();
  if (pitch > 0.0) {
    gain_ = std::min(1.0, gain_ + kRampStep);
    lastPitch_ = pitch;
  } else if (gain_ > 0.0) {
    // Ramp out on the last pitch so the end of a tone does not click.
    gain_ = std::max(0.0, gain_ - kRampStep);
    pitch = lastPitch_;
  } else {
    return 0.0;
  }
  phase_ += pitch / kSampleRate;
  phase_ -= std::floor(phase_);
  double value = (phase_ < 0.5 ? 1.0 : -1.0) * gain_;
  if (gain_ == 0.0) phase_ = 0.0;
  return value;
}

void SoundRenderer::renderUntil(MachineTicks t, std::vector<std::int16_t>& out) {
  std::int64_t last = sampleAtTick(t);
  if (last <= next_) return;
  out.reserve(out.size() + static_cast<std::size_t>(last - next_));
  for (; next_ < last; ++next_) {
    out.push_back(static_cast<std::int16_t>(std::lround(level(next_) * kAmplitude)));
  }
}

bool SoundRenderer::skipSilenceUntil(MachineTicks t) {
  std::int64_t last = sampleAtTick(t);
  if (last <= next_) return true;
  if (gain_ > 0.0) return false;
  MachineTicks from = tickAtSample(next_);
  for (const ToneEvent& tone : tones_) {
    if (tone.divisor != 0 && tone.end > from && tone.start < t) return false;
  }
  next_ = last;
  return true;
}

WavWriter::WavWriter(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) fail("cannot create");
  writeHeader();
}

WavWriter::~WavWriter() {
  if (file_) std::fclose(file_);
}

void WavWriter::close() {
  if (!file_) return;
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) {
    file_ = nullptr;
    throw std::runtime_error(path_ + ": " + std::strerror(errno));
  }
}

void WavWriter::fail(const char* what) {
  int error = errno;
  throw std::runtime_error(path_ + ": " + what + ": " + std::strerror(error));
}

void WavWriter::writeHeader() {
  auto put32 = [](unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
  };
  auto put16 = [](unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
  };
  unsigned char h[44];
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + dataBytes_);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, 1);  // mono
  put32(h + 24, kSampleRate);
  put32(h + 28, kSampleRate * 2);
  put16(h + 32, 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes_);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h ||
      std::fflush(file_) != 0) {
    fail("cannot write");
  }
}

void WavWriter::append(const std::vector<std::int16_t>& samples) {
  if (samples.empty()) return;
  std::vector<unsigned char> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    auto v = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<unsigned char>(v);
    bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  }
  if (std::fseek(file_, 44 + static_cast<long>(dataBytes_), SEEK_SET) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
    // Take back whatever part of the samples reached the disk, so the header stays true.
    int error = errno;
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    std::filesystem::resize_file(path_, 44 + static_cast<std::uintmax_t>(dataBytes_), ignored);
    errno = error;
    fail("cannot write");
  }
  dataBytes_ += static_cast<std::uint32_t>(bytes.size());
  writeHeader();
}

}  // namespace regiscan
