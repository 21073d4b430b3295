// The output file's operations on a POSIX system.

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "output/file_system.h"

namespace regiscan::file_system {

namespace {

int descriptor(Handle file) { return static_cast<int>(file); }

EndingWatch watch;

using Clock = std::chrono::steady_clock;

bool ended() { return watch.ended != nullptr && watch.ended(); }

// How long a wait may still last, in milliseconds for poll(2): for ever (-1) until the program
// is ended, then what is left of the grace from the moment the ending was first seen here.
int waitLeft() {
  static Clock::time_point graceEnds{};
  if (!ended()) return -1;
  Clock::time_point now = Clock::now();
  if (graceEnds == Clock::time_point{}) graceEnds = now + std::chrono::milliseconds(kEndingGraceMilliseconds);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(graceEnds - now).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

// Waits for `events` on `fd` (no descriptor: only for an ending) up to `timeout` ms (-1: no
// bound) or until the program is ended: 0 when `fd` is ready or the time is up, EINTR when an
// ending came. A wake-up that ended nothing is taken and the wait goes on.
int waitFor(int fd, short events, int timeout) {
  Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    if (ended()) return EINTR;
    int wake = descriptor(watch.wake);
    std::array<pollfd, 2> fds{{{fd, events, 0}, {wake, POLLIN, 0}}};
    int left = timeout;
    if (timeout >= 0) {
      left = static_cast<int>(std::max<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count(), 0));
    }
    int n = ::poll(fds.data(), fds.size(), left);
    if (n < 0 && errno != EINTR) return errno;
    if (n == 0) return 0;
    if (n > 0 && fds[0].revents != 0) return 0;
    if (n > 0 && fds[1].revents != 0 && !ended() && watch.rearm) watch.rearm();
  }
}

// A write to anything but a regular file is waited for until the file can take some bytes, and
// is then no larger than a pipe takes at once, so that the write itself never blocks: a full
// pipe or FIFO (its reader stopped) holds the program only until it is ended, and a little more.
int waitWritable(int fd, std::size_t& size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) return 0;
  size = std::min<std::size_t>(size, PIPE_BUF);
  for (;;) {
    int left = waitLeft();
    if (left == 0) return kEndedWhileWaiting;
    pollfd p{fd, POLLOUT, 0};
    if (left > 0) {
      // Ended: only the file is waited for, for what is left of the grace.
      int n = ::poll(&p, 1, left);
      if (n > 0) return 0;
      if (n < 0 && errno != EINTR) return errno;
      continue;
    }
    int error = waitFor(fd, POLLOUT, -1);
    if (error != EINTR) return error;
  }
}

// The outcome of a call that returns -1 and sets errno on failure.
int outcome(int result) { return result < 0 ? errno : 0; }

int openAs(const char* path, int flags, Handle& file) {
  int fd = ::open(path, flags | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  file = fd;
  return 0;
}

// The count of a read or a write, retried when a signal cut it short before anything moved.
template <typename Call>
int transfer(Call call, std::size_t& moved) {
  moved = 0;
  ssize_t n;
  do {
    n = call();
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  moved = static_cast<std::size_t>(n);
  return 0;
}

}  // namespace

namespace {

void fill(const struct stat& st, Status& status) {
  status.kind = S_ISDIR(st.st_mode)    ? Status::Kind::folder
                : S_ISREG(st.st_mode)  ? Status::Kind::regular
                : S_ISCHR(st.st_mode)  ? Status::Kind::characterDevice
                : S_ISFIFO(st.st_mode) ? Status::Kind::fifo
                                       : Status::Kind::other;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  status.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  status.owner = static_cast<std::uint32_t>(st.st_uid);
}

}  // namespace

void watchEndings(const EndingWatch& ending) { watch = ending; }

int status(const std::string& path, Status& status) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  fill(st, status);
  return 0;
}

int standardOutputStatus(Status& status) {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0) return errno;
  fill(st, status);
  return 0;
}

std::optional<std::string> linkTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
  ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

int canWriteInto(const std::string& path) { return outcome(::access(path.c_str(), W_OK | X_OK)); }

int canWriteTo(const std::string& path) { return outcome(::access(path.c_str(), W_OK)); }

int canReplaceIn(const Status& folder, const Status& file) {
  uid_t user = ::geteuid();
  bool sticky = (folder.permissions & S_ISVTX) != 0;
  if (!sticky || user == 0 || user == file.owner || user == folder.owner) return 0;
  return EPERM;
}

int makeFolder(const std::string& path) { return outcome(::mkdir(path.c_str(), 0755)); }

std::string realFolder(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

Handle standardOutput() { return STDOUT_FILENO; }

Handle standardError() { return STDERR_FILENO; }

int openExisting(const std::string& path, Handle& file, bool waitForReader) {
  // Without a reader a FIFO opened for writing blocks in open(2) for as long as none comes; opened
  // without blocking, it says so (ENXIO) and the reader is looked for now and then instead.
  constexpr int kLookForReaderMilliseconds = 50;
  for (;;) {
    int error = openAs(path.c_str(), O_WRONLY | O_NONBLOCK, file);
    if (error != ENXIO || !waitForReader) return error;
    if (waitFor(-1, 0, kLookForReaderMilliseconds) == EINTR) return kEndedWhileWaiting;
  }
}

int openForWriting(const std::string& path, Handle& file, bool& made) {
  made = false;
  for (;;) {
    int error = openAs(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, file);
    if (error == 0) made = true;
    if (error != EEXIST) return error;
    // There already: opened as it is, unless it went away in between.
    error = openAs(path.c_str(), O_WRONLY, file);
    if (error != ENOENT) return error;
  }
}

int createNew(const std::string& path, Handle& file) {
  return openAs(path.c_str(), O_RDWR | O_CREAT | O_EXCL, file);
}

std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

int createAnonymous(Handle& file) {
  std::string folder = temporaryFolder();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = folder + "/regiscan-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return errno;
  file = fd;
  return 0;
}

int setPermissions(Handle file, std::uint32_t permissions) {
  return outcome(::fchmod(descriptor(file), static_cast<mode_t>(permissions)));
}

int writeSome(Handle file, const void* bytes, std::size_t size, std::size_t& written) {
  for (;;) {
    std::size_t most = size;
    if (int error = waitWritable(descriptor(file), most)) return error;
    int error = transfer([&] { return ::write(descriptor(file), bytes, most); }, written);
    // A non-blocking FIFO that filled up between the look and the write is waited for again.
    if (error != EAGAIN && error != EWOULDBLOCK) return error;
  }
}

int writeSomeNow(Handle file, const void* bytes, std::size_t size, std::size_t& written) {
  written = 0;
  int fd = descriptor(file);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    // A pipe said to be writable takes PIPE_BUF bytes at once without blocking, even when the
    // descriptor itself would block.
    pollfd p{fd, POLLOUT, 0};
    int n = ::poll(&p, 1, 0);
    if (n < 0) return errno == EINTR ? EAGAIN : errno;
    if (n == 0) return EAGAIN;
    if (p.revents & (POLLERR | POLLHUP) && !(p.revents & POLLOUT)) return EPIPE;
    size = std::min<std::size_t>(size, PIPE_BUF);
  }
  return transfer([&] { return ::write(fd, bytes, size); }, written);
}

int waitUntilWritable(Handle file, int milliseconds) {
  pollfd p{descriptor(file), POLLOUT, 0};
  int n = ::poll(&p, 1, milliseconds);
  return n < 0 && errno != EINTR ? errno : 0;
}

int writeSomeAt(Handle file, std::uint64_t at, const void* bytes, std::size_t size, std::size_t& written) {
  return transfer([&] { return ::pwrite(descriptor(file), bytes, size, static_cast<off_t>(at)); }, written);
}

int readSomeAt(Handle file, std::uint64_t at, void* bytes, std::size_t size, std::size_t& read) {
  return transfer([&] { return ::pread(descriptor(file), bytes, size, static_cast<off_t>(at)); }, read);
}

int truncate(Handle file, std::uint64_t size) {
  if (::ftruncate(descriptor(file), static_cast<off_t>(size)) != 0 ||
      ::lseek(descriptor(file), static_cast<off_t>(size), SEEK_SET) < 0) {
    return errno;
  }
  return 0;
}

int close(Handle file) { return outcome(::close(descriptor(file))); }

int rename(const std::string& from, const std::string& to) {
  return outcome(::rename(from.c_str(), to.c_str()));
}

void remove(const std::string& path) noexcept { ::unlink(path.c_str()); }

}  // namespace regiscan::file_system
