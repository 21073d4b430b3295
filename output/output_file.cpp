#include "output/output_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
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

std::string because(int error) { return fsys::describe(error); }

// The streamed FIFOs that the check opened (to know a reader is there), kept open for their
// outputs so that the reader never sees an end in between.
std::vector<std::pair<std::string, fsys::Handle>>& heldOpen() {
  static std::vector<std::pair<std::string, fsys::Handle>> held;
  return held;
}

// The handle the check kept for `target`, taken; kNoFile when there is none.
fsys::Handle takeHeld(const std::string& target) {
  auto& held = heldOpen();
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->first == target) {
      fsys::Handle file = it->second;
      held.erase(it);
      return file;
    }
  }
  return fsys::kNoFile;
}

// A name that a frame of --frames takes: frame-000001.png, frame-1234567.png.
bool isFrameName(const std::string& name) {
  constexpr std::string_view head = "frame-", tail = ".png";
  if (!name.starts_with(head) || !name.ends_with(tail)) return false;
  std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (digits.size() < 6 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (digits.size() > 6 && digits[0] == '0') return false;
  return digits.find_first_not_of('0') != std::string::npos;
}

// The folder a folder target names, links and "." or ".." resolved, also before it is made.
std::string realFolderOf(const std::string& path) {
  const std::string folder = followLinks(path);
  fsys::Status st;
  if (fsys::status(folder, st) == 0) return fsys::realFolder(folder);
  return fsys::realFolder(folderOf(folder)) + "/" + lastPartOf(folder);
}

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
      fsys::Status fst;
      if ((error = fsys::canWriteInto(folder)) != 0 || (error = fsys::status(folder, fst)) != 0 ||
          (error = fsys::canReplaceIn(fst, st)) != 0) {
        problem(t, "cannot replace it in " + folder + ": " + because(error));
      }
    } else if ((error = fsys::canWriteTo(file)) != 0) {
      problem(t, "cannot write to it: " + because(error));
    } else if (st.kind != Kind::regular && !t.streamed) {
      // Staged in a file of its own until it is whole.
      fsys::Handle staged = fsys::kNoFile;
      if ((error = fsys::createAnonymous(staged)) != 0)
        problem(t, "cannot make a temporary file in " + fsys::temporaryFolder() + ": " + because(error));
      fsys::close(staged);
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

std::string file_system::describe(int error) {
  if (error == fsys::kEndedWhileWaiting) return "the program was ended while it waited";
  if (error == fsys::kReaderStalled) return "its reader stopped reading";
  return std::strerror(error);
}

void checkOutputTargets(std::span<const OutputTarget> targets) {
  struct Seen {
    const OutputTarget* target;
    Identity identity;
  };
  std::vector<Seen> seen;
  auto nameOf = [](const OutputTarget& t) {
    return t.path == "-" ? "standard output (" + t.option + ")" : t.option + "=" + t.path;
  };
  std::vector<std::string> frameFolders;
  for (const OutputTarget& t : targets) {
    if (t.folder) frameFolders.push_back(realFolderOf(t.path));
  }
  for (const OutputTarget& t : targets) {
    Identity identity;
    if (t.standardOutput && t.path == "-") {
      // Standard output is one of the files when it is one.
      fsys::Status st;
      if (fsys::standardOutputStatus(st) != 0 || st.kind != fsys::Status::Kind::regular) continue;
      identity = Identity{true, st.device, st.inode, ""};
    } else {
      bool device = false;
      identity = checkTarget(t, device);
      // Two outputs into /dev/null lose nothing; two into one file lose one of them.
      if (device) continue;
      const std::string file = followLinks(t.path);
      if (!t.folder && isFrameName(lastPartOf(file))) {
        for (const std::string& frames : frameFolders) {
          if (fsys::realFolder(folderOf(file)) == frames) problem(t, "a frame of --frames takes that name");
        }
      }
    }
    for (const Seen& s : seen) {
      if (s.identity == identity) problem(t, "the same file as " + nameOf(*s.target));
    }
    seen.push_back({&t, identity});
  }
  // Last, once everything else is known to be fine: a streamed output into a FIFO needs its reader
  // now (it is written as the show goes, and nothing may wait for a reader then).
  for (const OutputTarget& t : targets) {
    if (!t.streamed || (t.standardOutput && t.path == "-")) continue;
    const std::string file = followLinks(t.path);
    fsys::Status st;
    if (fsys::status(file, st) != 0 || st.kind != fsys::Status::Kind::fifo) continue;
    fsys::Handle held = fsys::kNoFile;
    int error = fsys::openExisting(file, held, false);
    if (error == ENXIO) problem(t, "a FIFO that nobody reads (start its reader first)");
    if (error != 0) problem(t, "cannot open it: " + because(error));
    heldOpen().emplace_back(file, held);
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
      fd_ = takeHeld(target_);
      if (fd_ != fsys::kNoFile) return;
      int error = fsys::openExisting(target_, fd_, false);
      if (error == ENXIO) fail("cannot open", "a FIFO that nobody reads");
      if (error != 0) fail("cannot open", error);
      return;
    }
    // A device or FIFO is written in place once the output is whole: it is staged meanwhile in
    // a file of its own that nobody else can see.
    if (int error = fsys::createAnonymous(fd_)) {
      fail(("cannot make a temporary file in " + fsys::temporaryFolder()).c_str(), error);
    }
    inPlaceAtCommit_ = true;
    rewritable_ = true;
    return;
  }
  if (mode == Mode::streamed) {
    if (int error = fsys::openForWriting(target_, fd_, made_)) fail("cannot create", error);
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

void OutputFile::start() {
  if (started_ || mode_ != Mode::streamed || !rewritable_ || fd_ == fsys::kNoFile) return;
  started_ = true;
  if (int error = fsys::truncate(fd_, 0)) fail("cannot write", error);
}

void OutputFile::writeWithoutWaiting(std::chrono::milliseconds stallLimit) {
  // Standard output's reader is the user's own pipeline, waited for as ever.
  if (mode_ == Mode::streamed && !rewritable_ && ownsFd_) stallLimit_ = stallLimit;
}

int OutputFile::handOn() {
  while (keptFrom_ < kept_.size()) {
    std::size_t n = 0;
    int error = fsys::writeSomeNow(fd_, kept_.data() + keptFrom_, kept_.size() - keptFrom_, n);
    if (error == EAGAIN || error == EWOULDBLOCK || (error == 0 && n == 0)) break;
    if (error != 0) return error;
    keptFrom_ += n;
    lastTaken_ = std::chrono::steady_clock::now();
  }
  if (keptFrom_ == kept_.size()) {
    kept_.clear();
    keptFrom_ = 0;
  } else if (keptFrom_ > kept_.size() / 2) {
    kept_.erase(0, keptFrom_);
    keptFrom_ = 0;
  }
  return 0;
}

bool OutputFile::pastStallLimit() const {
  return !kept_.empty() && std::chrono::steady_clock::now() - lastTaken_ >= stallLimit_;
}

bool OutputFile::tryWrite(const void* bytes, std::size_t size) noexcept {
  if (fd_ == fsys::kNoFile) {
    error_ = EBADF;
    return false;
  }
  if (!started_) {
    try {
      start();
    } catch (const std::runtime_error&) {
      return false;
    }
  }
  if (stallLimit_.count() > 0) {
    // Nothing waited before these bytes: the reader is late from now on at the earliest.
    if (kept_.empty()) lastTaken_ = std::chrono::steady_clock::now();
    try {
      kept_.append(static_cast<const char*>(bytes), size);
    } catch (const std::bad_alloc&) {
      error_ = ENOMEM;
      return false;
    }
    size_ += size;
    if (int error = handOn()) {
      error_ = error;
      return false;
    }
    if (pastStallLimit() || kept_.size() - keptFrom_ > kMostKept) {
      error_ = fsys::kReaderStalled;
      return false;
    }
    return true;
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
  start();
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
  start();
  if (int error = fsys::truncate(fd_, size)) fail("cannot write", error);
  size_ = size;
}

void OutputFile::commit() {
  if (committed_) return;
  if (inPlaceAtCommit_) {
    fsys::Handle out = fsys::kNoFile;
    // A FIFO's reader is waited for, until the program is ended.
    if (int error = fsys::openExisting(target_, out, true)) fail("cannot open", error);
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
  if (!kept_.empty()) {
    // The reader gets a second to take what is kept, as long as it takes some.
    using Clock = std::chrono::steady_clock;
    constexpr auto kMostWait = std::chrono::seconds(1);
    constexpr auto kTakingNothing = std::chrono::milliseconds(250);
    Clock::time_point until = Clock::now() + kMostWait;
    for (;;) {
      if (int error = handOn()) fail("cannot write", error);
      Clock::time_point now = Clock::now();
      if (kept_.empty() || now >= until || now - lastTaken_ >= kTakingNothing) break;
      fsys::waitUntilWritable(fd_, 20);
    }
    if (pastStallLimit()) fail("cannot write", fsys::kReaderStalled);
    // Cut short by the ending before the reader was late: what it took is the output.
    kept_.clear();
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
  // A streamed file this output made and never wrote was never the run's.
  if (made_ && !started_) fsys::remove(target_);
  made_ = false;
  if (!temp_.empty()) fsys::remove(temp_);
  temp_.clear();
}

std::string OutputFile::error() const { return fsys::describe(error_ != 0 ? error_ : EIO); }

void OutputFile::fail(const char* what, int error) { fail(what, fsys::describe(error), error); }

void OutputFile::fail(const char* what, const std::string& cause, int error) {
  error_ = error;
  // A whole output that failed is not left half made.
  if (mode_ == Mode::whole) discard();
  if (error == fsys::kEndedWhileWaiting) throw OutputCutShort(name_ + ": " + what + ": " + cause);
  throw std::runtime_error(name_ + ": " + what + ": " + cause);
}

}  // namespace regiscan
