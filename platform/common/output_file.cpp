/*
 * Checks output paths before anything is written, then writes each output so that a whole one
 * takes its target's place only at commit. The OutputFile constructor chooses where the bytes go:
 * standard output, the target itself, an unnamed staging file, or a temporary file beside the
 * target. write appends there and counts in size_, and writeAt and truncate change what is there
 * if the descriptor is rewritable. commit then copies or renames the result into place, and an
 * object destroyed without a commit discards it.
 */
#include "platform/common/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace regiscan {

namespace {

// "out.bin" gives ".", "/out.bin" gives "/" and "a/b/out.bin" gives "a/b", so the result can
// always be passed to stat or access.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastPartOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What makes two targets the same file: the device and inode of one that exists, the real
// folder and the name of one that does not.
struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
  // Compares all four fields. An existing file leaves the name empty and a new one leaves device
  // and inode 0, so the two kinds never match each other.
  bool operator==(const Identity&) const = default;
};

[[noreturn]] void problem(const OutputTarget& t, const std::string& what) {
  throw std::runtime_error(t.option + ": " + t.path + ": " + what);
}

std::string because(int error) { return std::strerror(error); }

// Checks one target and says which file it is.
Identity checkTarget(const OutputTarget& t, bool& isCharacterDevice) {
  // Links are followed first, so the folder checked below is the one the file is really made in,
  // not the one that holds the link.
  const std::string file = followLinks(t.path);
  struct stat st {};
  isCharacterDevice = false;
  if (::stat(file.c_str(), &st) == 0) {
    if (t.folder) {
      if (!S_ISDIR(st.st_mode)) problem(t, "is not a folder");
      if (::access(file.c_str(), W_OK | X_OK) != 0) problem(t, "cannot write into it: " + because(errno));
    } else if (S_ISDIR(st.st_mode)) {
      problem(t, "is a folder");
    } else if (S_ISREG(st.st_mode) && !t.streamed) {
      // Replaced by a new file made in its folder.
      std::string folder = folderOf(file);
      // Renaming over a file needs write and search permission on its folder, not on the file: a
      // read-only file in a writable folder passes.
      if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        problem(t, "cannot replace it in " + folder + ": " + because(errno));
      }
    } else if (::access(file.c_str(), W_OK) != 0) {
      problem(t, "cannot write to it: " + because(errno));
    }
    isCharacterDevice = S_ISCHR(st.st_mode);
    return Identity{true, st.st_dev, st.st_ino, ""};
  }
  // Only a target that does not exist goes on to the folder checks; any other failure of stat is
  // reported as it is.
  if (errno != ENOENT) problem(t, because(errno));
  std::string folder = folderOf(file);
  struct stat fst {};
  if (::stat(folder.c_str(), &fst) != 0) {
    problem(t, errno == ENOENT ? "the folder " + folder + " does not exist" : folder + ": " + because(errno));
  }
  if (!S_ISDIR(fst.st_mode)) problem(t, folder + " is not a folder");
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    problem(t, "cannot create it in " + folder + ": " + because(errno));
  char real[PATH_MAX];
  // The real folder makes "out" and "a/../out" one name, so two spellings of a file yet to be made
  // are found equal. If realpath fails, the folder is used as written.
  std::string name = (::realpath(folder.c_str(), real) ? std::string(real) : folder) + "/" + lastPartOf(file);
  return Identity{false, 0, 0, name};
}

// Writes all of `size` bytes to `fd`; the bytes written before a failure go into `done`.
bool writeAllTo(int fd, const char* bytes, std::size_t size, std::size_t& done, int& error) {
  done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    // A signal that came before any byte was written: the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so a full device is reported in its place.
      error = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string followLinks(const std::string& path) {
  std::string p = path;
  // As many links as the system itself follows before it gives up (ELOOP).
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A path that does not exist ends the walk too, so a dangling link gives the name it points
    // to, and the file is created there.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // Some file systems report size 0 for a link, hence PATH_MAX. The one byte more tells a whole
    // link from a cut one: a result that fills the buffer may be cut and is not followed.
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(p.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return p;
    std::string link(buffer.data(), static_cast<std::size_t>(n));
    // A relative link counts from the folder that holds it: "/a/b" linking to "c" gives "/a/c".
    p = link.starts_with("/") ? link : folderOf(p) + "/" + link;
  }
  return p;
}

void checkOutputTargets(std::span<const OutputTarget> targets) {
  struct Seen {
    const OutputTarget* target;
    Identity identity;
  };
  std::vector<Seen> seen;
  for (const OutputTarget& t : targets) {
    if (t.standardOutput && t.path == "-") continue;
    bool device = false;
    Identity identity = checkTarget(t, device);
    // Two outputs into /dev/null lose nothing; two into one file lose one of them.
    if (device) continue;
    // Each target is compared with those before it, so the message names the later one and points
    // to the earlier one.
    for (const Seen& s : seen) {
      if (s.identity == identity) problem(t, "the same file as " + s.target->option + "=" + s.target->path);
    }
    seen.push_back({&t, identity});
  }
}

OutputFile::OutputFile(std::string path, Mode mode, bool standardOutput)
    : name_(std::move(path)), mode_(mode) {
  if (standardOutput && name_ == "-") {
    name_ = "standard output";
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    return;
  }
  target_ = followLinks(name_);
  struct stat st {};
  bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) fail("cannot write", EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    if (mode == Mode::streamed) {
      // Neither created nor truncated: the device or FIFO is already there and takes the bytes as
      // they come.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) fail("cannot open", errno);
      return;
    }
    // A device or FIFO is written in place once the output is whole: it is staged meanwhile in
    // a file of its own that nobody else can see.
    const char* folder = std::getenv("TMPDIR");
    // O_TMPFILE makes a file without a name, which the system frees when the descriptor closes, so
    // discard() has nothing to unlink. An empty TMPDIR counts as unset.
    fd_ = ::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) fail("cannot make a temporary file for", errno);
    inPlaceAtCommit_ = true;
    rewritable_ = true;
    return;
  }
  if (mode == Mode::streamed) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) fail("cannot create", errno);
    rewritable_ = true;
    return;
  }
  // The temporary file lies in the target's own folder so that rename can replace the target in
  // one step, which it cannot do across file systems. The process id keeps two running programs
  // apart, and O_EXCL refuses a name already taken.
  temp_ = target_ + ".tmp-" + std::to_string(::getpid());
  fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    int error = errno;
    // Cleared so that the discard() inside fail() does not unlink a file this object did not make.
    temp_.clear();
    fail("cannot create", error);
  }
  // A replaced file keeps its permissions.
  if (exists) ::fchmod(fd_, st.st_mode & 07777);
  rewritable_ = true;
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
}

bool OutputFile::tryWrite(const void* bytes, std::size_t size) noexcept {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  std::size_t done = 0;
  bool whole = writeAllTo(fd_, static_cast<const char*>(bytes), size, done, error_);
  // Bytes written before a failure count too, so size_ matches what reached the descriptor.
  size_ += done;
  return whole;
}

void OutputFile::write(const void* bytes, std::size_t size) {
  if (!tryWrite(bytes, size)) fail("cannot write", error_);
}

// pwrite leaves the file position alone, so the next write() still appends where the last one
// ended. size_ does not change either.
void OutputFile::writeAt(std::uint64_t at, const void* bytes, std::size_t size) {
  if (!rewritable_) fail("cannot write", ESPIPE);
  const char* p = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write", n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
}

void OutputFile::truncate(std::uint64_t size) {
  if (!rewritable_) fail("cannot write", ESPIPE);
  // ftruncate does not move the file position. Without the seek, a write after shortening 100
  // bytes to 40 would land at 100 and leave zeros between.
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
      ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
    fail("cannot write", errno);
  }
  size_ = size;
}

// The order matters: staged bytes are copied out, the descriptor is closed, and only then is the
// temporary file renamed, so the old target stays until the new one is complete. A second call
// does nothing.
void OutputFile::commit() {
  if (committed_) return;
  if (inPlaceAtCommit_) {
    int out = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out < 0) fail("cannot open", errno);
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t at = 0; at < size_;) {
      ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      // Reading 0 bytes before size_ is reached means the staged file is shorter than what was
      // counted, which is reported as EIO.
      if (n <= 0) {
        int error = n < 0 ? errno : EIO;
        ::close(out);
        fail("cannot write", error);
      }
      std::size_t done = 0;
      int error = 0;
      if (!writeAllTo(out, buffer.data(), static_cast<std::size_t>(n), done, error)) {
        ::close(out);
        fail("cannot write", error);
      }
      at += static_cast<std::uint64_t>(n);
    }
    // close can report a write error that came late, so its result counts as part of the writing.
    if (::close(out) != 0) fail("cannot write", errno);
  }
  if (ownsFd_) {
    int fd = fd_;
    // Forgotten before the close, so that a failure here does not make discard() close the same
    // descriptor again.
    fd_ = -1;
    if (::close(fd) != 0) fail("cannot write", errno);
  }
  if (!temp_.empty()) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot replace", errno);
    temp_.clear();
  }
  committed_ = true;
}

void OutputFile::discard() noexcept {
  // Standard output is not owned and stays open for the rest of the program.
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

std::string OutputFile::error() const { return std::strerror(error_ != 0 ? error_ : EIO); }

// Records the error for error() and throws. A streamed output keeps what it has written so far.
void OutputFile::fail(const char* what, int error) {
  error_ = error;
  // A whole output that failed is not left half made.
  if (mode_ == Mode::whole) discard();
  throw std::runtime_error(name_ + ": " + what + ": " + std::strerror(error));
}

}  // namespace regiscan
