#pragma once
// WAV files of the beeper's sound, 48 kHz mono 16-bit, valid after every write.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/output_file.h"

namespace regiscan {

// The most sample bytes a WAV file can hold: its RIFF size field (36 + data) is 32 bits.
inline constexpr std::uint64_t kWavMostDataBytes = 0xFFFFFFFFull - 36 - 1;

// A WAV file of 48 kHz mono 16-bit samples written as they come. In a regular file the header is
// rewritten after every append, so the file is always a valid WAV of exactly the samples it holds;
// a device or FIFO gets a header that leaves the length open. The file stops at
// `mostDataBytes` of samples (at most kWavMostDataBytes): the samples that fit are written and
// append() throws, leaving a valid file; a write that fails keeps the samples that reached the
// file, the header rewritten to match. Errors are std::runtime_error naming the file
// (OutputStalled where the reader stopped reading).
class WavWriter {
 public:
  // Opens the file; nothing is written to it (a file there is left as it is) until start() or
  // the first append.
  explicit WavWriter(const std::string& path, std::uint64_t mostDataBytes = kWavMostDataBytes);
  // Empties the file and writes the header of no samples.
  void start();
  // The file, for how it is written (OutputFile::writeWithoutWaiting); nullptr once closed.
  OutputFile* file() { return file_.get(); }
  // Appends samples; throws std::runtime_error naming the file and the error when writing fails
  // or the file is full.
  void append(const std::vector<std::int16_t>& samples);
  void close();
  const std::string& path() const { return path_; }

 private:
  void writeHeader();
  std::string path_;
  std::unique_ptr<OutputFile> file_;
  std::uint64_t mostDataBytes_;
  std::uint64_t dataBytes_ = 0;
  bool started_ = false;
};

}  // namespace regiscan
