#pragma once
// Writing an output where the user named it without damaging anything there: a regular file (or a
// new name, or a symbolic link to either) is replaced whole, any other target (a device, a FIFO)
// is written in place, and every write is checked.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "output/file_system.h"

namespace regiscan {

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
// goes (a regular file truncated, `tail -f` sees each write), for the trace and the sound.
// Errors are std::runtime_error "PATH: cannot ...: cause"; a whole output never committed leaves
// nothing behind.
class OutputFile {
 public:
  enum class Mode { whole, streamed };
  // Opens the output; "-" with `standardOutput` writes to file descriptor 1.
  OutputFile(std::string path, Mode mode, bool standardOutput = false);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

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
  std::uint64_t size_ = 0;
  int error_ = 0;
};

}  // namespace regiscan
