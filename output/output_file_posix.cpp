// The output file's operations on a POSIX system.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "output/file_system.h"

namespace regiscan::file_system {

namespace {

int descriptor(Handle file) { return static_cast<int>(file); }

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

int status(const std::string& path, Status& status) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  status.kind = S_ISDIR(st.st_mode)   ? Status::Kind::folder
                : S_ISREG(st.st_mode) ? Status::Kind::regular
                : S_ISCHR(st.st_mode) ? Status::Kind::characterDevice
                                      : Status::Kind::other;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  status.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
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

int makeFolder(const std::string& path) { return outcome(::mkdir(path.c_str(), 0755)); }

std::string realFolder(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

Handle standardOutput() { return STDOUT_FILENO; }

int openExisting(const std::string& path, Handle& file) { return openAs(path.c_str(), O_WRONLY, file); }

int openEmptied(const std::string& path, Handle& file) {
  return openAs(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, file);
}

int createNew(const std::string& path, Handle& file) {
  return openAs(path.c_str(), O_RDWR | O_CREAT | O_EXCL, file);
}

int createAnonymous(Handle& file) {
  const char* folder = std::getenv("TMPDIR");
  int fd = ::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  file = fd;
  return 0;
}

int setPermissions(Handle file, std::uint32_t permissions) {
  return outcome(::fchmod(descriptor(file), static_cast<mode_t>(permissions)));
}

int writeSome(Handle file, const void* bytes, std::size_t size, std::size_t& written) {
  return transfer([&] { return ::write(descriptor(file), bytes, size); }, written);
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
