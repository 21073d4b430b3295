/*
 * Streams 16-bit mono samples into a PCM WAV file. The first append, or close if there was none,
 * starts the file with a header; each append then adds little-endian samples and, where the file
 * can be rewritten, refreshes the header. dataBytes_ drives the header sizes, the room left and
 * the cut after a failed write, and a null file_ marks the writer as closed.
 */
#include "output/wav_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "services/sound.h"

namespace regiscan {

namespace {

constexpr std::uint64_t kHeaderBytes = 44;

// Lowest byte first whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// How long `bytes` of samples play, for the message when the file is full.
std::string playingTime(std::uint64_t bytes) {
  // Two bytes a sample: at 48 kHz, 345,600,000 bytes give 3600 seconds, or "1 h 0 min".
  std::uint64_t seconds = bytes / 2 / kSampleRate;
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}

}  // namespace

// Clearing the lowest bit keeps the limit to whole samples: 101 becomes 100.
WavWriter::WavWriter(const std::string& path, std::uint64_t mostDataBytes)
    : path_(path), mostDataBytes_(std::min(mostDataBytes, kWavMostDataBytes) & ~std::uint64_t{1}) {
  file_ = std::make_unique<OutputFile>(path, OutputFile::Mode::streamed);
}

void WavWriter::start() {
  if (started_ || !file_) return;
  started_ = true;
  file_->start();
  writeHeader();
}

void WavWriter::writeHeader() {
  std::array<unsigned char, kHeaderBytes> h{};
  // Where the header cannot be rewritten the sizes say "as long as it goes", as streams do.
  bool known = file_->rewritable();
  auto data = static_cast<std::uint32_t>(dataBytes_);
  std::memcpy(h.data(), "RIFF", 4);
  // The RIFF size leaves out its own 8 leading bytes, hence 44 - 8 = 36: 960 data bytes give 996.
  put32(h.data() + 4, known ? 36 + data : 0xFFFFFFFFu);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  put32(h.data() + 16, 16);
  put16(h.data() + 20, 1);  // PCM
  put16(h.data() + 22, 1);  // mono
  put32(h.data() + 24, kSampleRate);
  put32(h.data() + 28, kSampleRate * 2);
  put16(h.data() + 32, 2);
  put16(h.data() + 34, 16);
  std::memcpy(h.data() + 36, "data", 4);
  put32(h.data() + 40, known ? data : 0xFFFFFFFFu - 36);
  // The first header is appended; later ones overwrite it in place.
  if (file_->size() == 0) {
    file_->write(h.data(), h.size());
  } else {
    file_->writeAt(0, h.data(), h.size());
  }
}

void WavWriter::append(const std::vector<std::int16_t>& samples) {
  if (!file_) throw std::runtime_error(path_ + ": cannot write: the file is closed");
  start();
  if (samples.empty()) return;
  // Only whole samples that still fit are taken: with 10 bytes of room, 5 of 8 samples.
  std::size_t fit =
      static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), (mostDataBytes_ - dataBytes_) / 2));
  std::vector<unsigned char> bytes(fit * 2);
  for (std::size_t i = 0; i < fit; ++i) {
    auto v = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<unsigned char>(v);
    bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  }
  std::uint64_t before = file_->size();
  if (!file_->tryWrite(bytes.data(), bytes.size())) {
    // Copied now, since the file is gone by the time the exception is built.
    std::string cause = file_->error();
    bool stalled = file_->stalled(), cutShort = file_->cutShort();
    // The samples that reached the file stay (half a sample is taken back), and the header is
    // made to say so.
    if (file_->rewritable()) {
      try {
        // An odd byte is half a sample: if 5 bytes arrived, 4 are counted.
        dataBytes_ += (file_->size() - before) & ~std::uint64_t{1};
        file_->truncate(kHeaderBytes + dataBytes_);
        writeHeader();
      } catch (const std::runtime_error&) {
      }
    }
    // From here append() refuses and close() does nothing.
    file_.reset();
    std::string message = path_ + ": cannot write: " + cause;
    if (stalled) throw OutputStalled(message);
    if (cutShort) throw OutputCutShort(message);
    throw std::runtime_error(message);
  }
  dataBytes_ += bytes.size();
  if (file_->rewritable()) writeHeader();
  if (fit < samples.size()) {
    // Committed before the throw, so the full file is kept even though the caller gets an error.
    file_->commit();
    file_.reset();
    throw std::runtime_error(path_ + ": the WAV file is full after " + playingTime(dataBytes_) +
                             " of sound; the sound stops here");
  }
}

void WavWriter::close() {
  if (!file_) return;
  start();
  // Moved out first, so the writer counts as closed even if commit throws.
  std::unique_ptr<OutputFile> file = std::move(file_);
  file->commit();
}

}  // namespace regiscan
