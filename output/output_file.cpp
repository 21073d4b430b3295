#include "output/output_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace regiscan {

namespace fsys = file_system;

namespace {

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
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;
  bool operator==(const Identity&) const = default;
};

[[noreturn]] void problem(const OutputTarget& t, const std::string& what) {
  throw std::runtime_error(t.option + ": " + t.path + ": " + what);
}

std::string because(int error) { return std::strerror(error); }

// Checks one target and says which file it is.
Identity checkTarget(const OutputTarget& t, bool& isCharacterDevice) {
  using Kind = fsys::Status::Kind;
  const std::string file = followLinks(t.path);
  fsys::Status st;
  isCharacterDevice = false;
  int error = fsys::status(file, st);
  if (error == 0) {
    if (t.folder) {
      if (st.kind != Kind::folder) problem(t, "is not a folder");
      if ((error = fsys::canWriteInto(file)) != 0) problem(t, "cannot write into it: " + because(error));
    } else if (st.kind == Kind::folder) {
      problem(t, "is a folder");
    } else if (st.kind == Kind::regular && !t.streamed) {
      // Replaced by a new file made in its folder.
      std::string folder = folderOf(file);
      if ((error = fsys::canWriteInto(folder)) != 0) {
        problem(t, "cannot replace it in " + folder + ": " + because(error));
      }
    } else if ((error = fsys::canWriteTo(file)) != 0) {
      problem(t, "cannot write to it: " + because(error));
    }
    isCharacterDevice = st.kind == Kind::characterDevice;
    return Identity{true, st.device, st.inode, ""};
  }
  if (error != ENOENT) problem(t, because(error));
  std::string folder = folderOf(file);
  fsys::Status fst;
  if ((error = fsys::status(folder, fst)) != 0) {
    problem(t, error == ENOENT ? "the folder " + folder + " does not exist" : folder + ": " + because(error));
  }
  if (fst.kind != Kind::folder) problem(t, folder + " is not a folder");
  if ((error = fsys::canWriteInto(folder)) != 0)
    problem(t, "cannot create it in " + folder + ": " + because(error));
  return Identity{false, 0, 0, fsys::realFolder(folder) + "/" + lastPartOf(file)};
}

// Writes all of `size` bytes to `file`; the bytes written before a failure go into `done`.
bool writeAllTo(fsys::Handle file, const char* bytes, std::size_t size, std::size_t& done, int& error) {
  done = 0;
  while (done < size) {
    std::size_t n = 0;
    error = fsys::writeSome(file, bytes + done, size - done, n);
    if (error == 0 && n == 0) error = ENOSPC;
    if (error != 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

std::string followLinks(const std::string& path) {
  std::string p = path;
  // As many links as the system itself follows before it gives up (ELOOP).
  for (int hops = 0; hops < 40; ++hops) {
    std::optional<std::string> link = fsys::linkTarget(p);
    if (!link) return p;
    p = link->starts_with("/") ? *link : folderOf(p) + "/" + *link;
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
    fd_ = fsys::standardOutput();
    ownsFd_ = false;
    return;
  }
  target_ = followLinks(name_);
  fsys::Status st;
  bool exists = fsys::status(target_, st) == 0;
  if (exists && st.kind == fsys::Status::Kind::folder) fail("cannot write", EISDIR);
  if (exists && st.kind != fsys::Status::Kind::regular) {
    if (mode == Mode::streamed) {
      if (int error = fsys::openExisting(target_, fd_)) fail("cannot open", error);
      return;
    }
    // A device or FIFO is written in place once the output is whole: it is staged meanwhile in
    // a file of its own that nobody else can see.
    if (int error = fsys::createAnonymous(fd_)) fail("cannot make a temporary file for", error);
    inPlaceAtCommit_ = true;
    rewritable_ = true;
    return;
  }
  if (mode == Mode::streamed) {
    if (int error = fsys::openEmptied(target_, fd_)) fail("cannot create", error);
    rewritable_ = true;
    return;
  }
  temp_ = target_ + ".tmp-" + std::to_string(fsys::processId());
  if (int error = fsys::createNew(temp_, fd_)) {
    temp_.clear();
    fail("cannot create", error);
  }
  // A replaced file keeps its permissions.
  if (exists) fsys::setPermissions(fd_, st.permissions);
  rewritable_ = true;
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
}

bool OutputFile::tryWrite(const void* bytes, std::size_t size) noexcept {
  if (fd_ == fsys::kNoFile) {
    error_ = EBADF;
    return false;
  }
  std::size_t done = 0;
  bool whole = writeAllTo(fd_, static_cast<const char*>(bytes), size, done, error_);
  size_ += done;
  return whole;
}

void OutputFile::write(const void* bytes, std::size_t size) {
  if (!tryWrite(bytes, size)) fail("cannot write", error_);
}

void OutputFile::writeAt(std::uint64_t at, const void* bytes, std::size_t size) {
  if (!rewritable_) fail("cannot write", ESPIPE);
  const char* p = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    std::size_t n = 0;
    int error = fsys::writeSomeAt(fd_, at + done, p + done, size - done, n);
    if (error == 0 && n == 0) error = ENOSPC;
    if (error != 0) fail("cannot write", error);
    done += n;
  }
}

void OutputFile::truncate(std::uint64_t size) {
  if (!rewritable_) fail("cannot write", ESPIPE);
  if (int error = fsys::truncate(fd_, size)) fail("cannot write", error);
  size_ = size;
}

void OutputFile::commit() {
  if (committed_) return;
  if (inPlaceAtCommit_) {
    fsys::Handle out = fsys::kNoFile;
    if (int error = fsys::openExisting(target_, out)) fail("cannot open", error);
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t at = 0; at < size_;) {
      std::size_t n = 0;
      int error = fsys::readSomeAt(fd_, at, buffer.data(), buffer.size(), n);
      if (error == 0 && n == 0) error = EIO;
      if (error != 0) {
        fsys::close(out);
        fail("cannot write", error);
      }
      std::size_t done = 0;
      if (!writeAllTo(out, buffer.data(), n, done, error)) {
        fsys::close(out);
        fail("cannot write", error);
      }
      at += n;
    }
    if (int error = fsys::close(out)) fail("cannot write", error);
  }
  if (ownsFd_) {
    fsys::Handle fd = fd_;
    fd_ = fsys::kNoFile;
    if (int error = fsys::close(fd)) fail("cannot write", error);
  }
  if (!temp_.empty()) {
    if (int error = fsys::rename(temp_, target_)) fail("cannot replace", error);
    temp_.clear();
  }
  committed_ = true;
}

void OutputFile::discard() noexcept {
  if (fd_ != fsys::kNoFile && ownsFd_) fsys::close(fd_);
  fd_ = fsys::kNoFile;
  if (!temp_.empty()) fsys::remove(temp_);
  temp_.clear();
}

std::string OutputFile::error() const { return std::strerror(error_ != 0 ? error_ : EIO); }

void OutputFile::fail(const char* what, int error) {
  error_ = error;
  // A whole output that failed is not left half made.
  if (mode_ == Mode::whole) discard();
  throw std::runtime_error(name_ + ": " + what + ": " + std::strerror(error));
}

}  // namespace regiscan
