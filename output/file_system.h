#pragma once
// The few operations on the system's files that the output file is built from, one
// implementation per system (output_file_posix.cpp here). Every operation that can fail returns
// 0 or the cause as an errno value (<cerrno>), which std::strerror names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace regiscan::file_system {

// An open file; kNoFile is none.
using Handle = std::intptr_t;
inline constexpr Handle kNoFile = -1;

// What a path names, its links followed.
struct Status {
  enum class Kind { folder, regular, characterDevice, fifo, other };
  Kind kind = Kind::other;
  // Which file it is: two paths of the same device and inode name one file.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // The permission bits (as 0640, 01777 for a sticky folder), kept when a file is replaced.
  std::uint32_t permissions = 0;
  // The user who owns it.
  std::uint32_t owner = 0;
};

// Given up because the program was ended while it waited (an errno value of its own).
inline constexpr int kEndedWhileWaiting = -1;
// Given up because the reader of a pipe or FIFO took nothing for longer than the output waits
// (an errno value of its own).
inline constexpr int kReaderStalled = -2;

// What a wait for a slow file (a FIFO nobody reads yet, a full pipe) listens to besides it, so
// that no wait outlasts the program's ending. Set once by the program; without it a wait is only
// for the file.
struct EndingWatch {
  Handle wake = kNoFile;      // becomes readable when something may have ended the program
  bool (*ended)() = nullptr;  // whether it has
  void (*rearm)() = nullptr;  // empties `wake` after a wake-up that ended nothing
};
void watchEndings(const EndingWatch& watch);
// The error `error` (an errno value or kEndedWhileWaiting) in words, as std::strerror names it.
std::string describe(int error);
// Once the program has been ended, a write that cannot go on waits this long in all, then gives
// up with kEndedWhileWaiting; an open that waits for a reader gives up at once.
inline constexpr int kEndingGraceMilliseconds = 1000;

// Fills `status` for the file `path` names; ENOENT when there is none.
int status(const std::string& path, Status& status);
// What the symbolic link `path` holds; nothing when `path` is not a link or cannot be read.
std::optional<std::string> linkTarget(const std::string& path);
// 0 when this process may write into the folder `path` (make and remove files there).
int canWriteInto(const std::string& path);
// 0 when this process may write to the file `path`.
int canWriteTo(const std::string& path);
// 0 when this process may put another file in the place of `file` in the folder `folder` (the
// right to unlink it: in a sticky folder only its owner, the folder's owner or root may).
int canReplaceIn(const Status& folder, const Status& file);
// The folder `path` with every link and "." or ".." resolved; `path` itself when that fails.
std::string realFolder(const std::string& path);
// Makes the folder `path` (readable by all, writable by its owner); EEXIST when something is there.
int makeFolder(const std::string& path);
// The number of this process, which makes a temporary name no other process uses.
unsigned long processId();

// The standard output and error, never closed here.
Handle standardOutput();
Handle standardError();
// Fills `status` for what standard output is.
int standardOutputStatus(Status& status);
// Opens an existing file (a device, a FIFO) for writing where it is. A FIFO that nobody reads is
// ENXIO at once, or with `waitForReader` waited for until a reader comes or the program is ended
// (kEndedWhileWaiting).
int openExisting(const std::string& path, Handle& file, bool waitForReader);
// Opens `path` for writing, made when missing (then `made` is set) and left as it is when there:
// what it holds is taken away only by truncate.
int openForWriting(const std::string& path, Handle& file, bool& made);
// Makes the new file `path` for reading and writing; EEXIST when it is there.
int createNew(const std::string& path, Handle& file);
// Makes a file for reading and writing that has no name and goes when it is closed, in
// temporaryFolder().
int createAnonymous(Handle& file);
// Where createAnonymous makes its files: $TMPDIR, else /tmp.
std::string temporaryFolder();
// Gives `file` the permission bits `permissions`.
int setPermissions(Handle file, std::uint32_t permissions);

// Writes at most `size` bytes at the end of what was written and says how many went. A file that
// cannot take them yet (a full pipe) is waited for, within the rule of EndingWatch; a signal that
// cuts the write short is no error.
int writeSome(Handle file, const void* bytes, std::size_t size, std::size_t& written);
// As writeSome, but never waits: EAGAIN when the file cannot take a byte now.
int writeSomeNow(Handle file, const void* bytes, std::size_t size, std::size_t& written);
// Waits up to `milliseconds` for `file` to take bytes; 0 when it can (or the time is up).
int waitUntilWritable(Handle file, int milliseconds);
// Writes at most `size` bytes at offset `at` and says how many went.
int writeSomeAt(Handle file, std::uint64_t at, const void* bytes, std::size_t size, std::size_t& written);
// Reads at most `size` bytes from offset `at` and says how many came (0 at the end).
int readSomeAt(Handle file, std::uint64_t at, void* bytes, std::size_t size, std::size_t& read);
// Cuts `file` to `size` bytes and writes on from there.
int truncate(Handle file, std::uint64_t size);
// Closes `file`; a failure here can be a write that did not reach the file.
int close(Handle file);
// Renames `from` to `to`, replacing `to` at once.
int rename(const std::string& from, const std::string& to);
// Removes the file `path`, if it can.
void remove(const std::string& path) noexcept;

}  // namespace regiscan::file_system
