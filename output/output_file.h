#pragma once
// Writing an output where the user named it without damaging anything there: a regular file (or a
// new name, or a symbolic link to either) is replaced whole, any other target (a device, a FIFO)
// is written in place, and every write is checked.

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "output/file_system.h"

namespace regiscan {

// A streamed output whose reader stopped reading: the output is given up, the show goes on.
class OutputStalled : public std::runtime_error {
 public:
  explicit OutputStalled(const std::string& message) : std::runtime_error(message) {}
};

// An output given up because the program was ended while it waited for its reader: what it wrote
// stays, and it is no failure.
class OutputCutShort : public std::runtime_error {
 public:
  explicit OutputCutShort(const std::string& message) : std::runtime_error(message) {}
};

// One output the command line names, to be checked before anything is opened.
struct OutputTarget {
  std::string option;  // "--trace", named in messages
  std::string path;
  bool folder = false;          // a folder that files are written into (made when missing)
  bool standardOutput = false;  // "-" means standard output
  bool streamed = false;        // written in place as it goes (OutputFile::Mode::streamed)
};

// Checks every target before any is opened: each folder there and writable, no file target a
// folder, a file to be replaced one this process may unlink, a temporary file makeable where a
// device's or FIFO's output is staged, no two targets the same file (character devices aside;
// standard output too when it is a file), none on a frame's name in a folder target, and a
// reader at every streamed target that is a FIFO (which is then kept open for its output).
// Throws std::runtime_error "OPTION: PATH: problem" for the first problem found.
void checkOutputTargets(std::span<const OutputTarget> targets);

// `path` with every symbolic link along the way to its last part followed (a link that names a
// missing file gives that file's name); `path` itself when it is not a link.
std::string followLinks(const std::string& path);

// An output being written. `whole`: the file appears at once when commit() is reached, made under
// a temporary name in the folder of the file named (links followed) and renamed over it; a
// device or FIFO gets it written in place at commit. `streamed`: written where it goes as it
// goes (`tail -f` sees each write), for the trace and the sound; a regular file there is emptied
// only by start() or the first write, so that a run refused once its outputs are open leaves it
// as it was (and removes one it made). Errors are std::runtime_error "PATH: cannot ...: cause"; a
// whole output never committed leaves nothing behind.
class OutputFile {
 public:
  enum class Mode { whole, streamed };
  // Opens the output; "-" with `standardOutput` writes to file descriptor 1.
  OutputFile(std::string path, Mode mode, bool standardOutput = false);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The run starts: a streamed regular file is emptied (once; the first write does it too).
  void start();
  // From now on a streamed output into a FIFO or device (not standard output) never waits for its
  // reader: what it cannot take yet is kept (kMostKept bytes at the most) and handed on at the next
  // writes. When the reader has taken nothing for `stallLimit` while bytes wait, a write fails with
  // kReaderStalled (stalled() tells). At commit what is kept is waited for a second at most, and
  // while the reader takes some; left over then, it is dropped, a failure only past `stallLimit`.
  void writeWithoutWaiting(std::chrono::milliseconds stallLimit);
  static constexpr std::size_t kMostKept = std::size_t{8} << 20;
  // Whether a write failed because the reader stopped reading.
  bool stalled() const { return error_ == file_system::kReaderStalled; }
  // Whether a write was given up because the program was ended while it waited.
  bool cutShort() const { return error_ == file_system::kEndedWhileWaiting; }

  // Appends all of `bytes`, or throws.
  void write(const void* bytes, std::size_t size);
  // As write(), for callers that cannot throw (C libraries calling back): false on failure,
  // whose cause error() then gives.
  bool tryWrite(const void* bytes, std::size_t size) noexcept;
  // Overwrites bytes written before; only where rewritable().
  void writeAt(std::uint64_t at, const void* bytes, std::size_t size);
  // Takes back everything past `size`; only where rewritable().
  void truncate(std::uint64_t size);
  // Whether writeAt() and truncate() work: always for a whole output, for a streamed one only
  // into a regular file.
  bool rewritable() const { return rewritable_; }
  std::uint64_t size() const { return size_; }
  // Makes the output final: the temporary renamed over the file, or copied into the device.
  void commit();
  // Drops a whole output that will not be finished; a streamed one is closed as it is.
  void discard() noexcept;
  bool committed() const { return committed_; }
  std::string error() const;
  // The name the user gave, for messages ("standard output" for "-").
  const std::string& name() const { return name_; }

 private:
  // Hands on what is kept, as much as the file takes now; 0 or the error of a write.
  int handOn();
  // Whether kept bytes have waited past the stall limit.
  bool pastStallLimit() const;
  [[noreturn]] void fail(const char* what, int error);
  [[noreturn]] void fail(const char* what, const std::string& cause, int error = EIO);
  std::string name_;
  std::string target_;  // the file written: links followed
  std::string temp_;    // the temporary renamed over it; empty when there is none
  Mode mode_;
  file_system::Handle fd_ = file_system::kNoFile;
  bool ownsFd_ = true;
  bool inPlaceAtCommit_ = false;  // a whole output for a device or FIFO, staged until commit
  bool rewritable_ = false;
  bool committed_ = false;
  bool made_ = false;     // a streamed file that this output made
  bool started_ = false;  // a streamed regular file has been emptied
  // Bytes kept for a reader that cannot take them yet (from keptFrom_ on), and how long it may
  // take nothing; zero: writes wait for the reader.
  std::string kept_;
  std::size_t keptFrom_ = 0;
  std::chrono::milliseconds stallLimit_{0};
  std::chrono::steady_clock::time_point lastTaken_{};
  std::uint64_t size_ = 0;
  int error_ = 0;
};

}  // namespace regiscan
