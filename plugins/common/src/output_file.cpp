// Output files written where no one sees them and named on success.
#include "kyrelplugin/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <random>

#include "geokern/memory.h"

namespace kyrelplugin {
namespace {

constexpr mode_t kCreateMode = 0666;
constexpr mode_t kPermissionBits = 07777;
// Links followed from one path before giving up, as the system does (ELOOP).
constexpr int kMaxLinkHops = 40;
// A temporary's name: short and fixed in length whatever the target's name,
// so that any valid file name can be replaced.
constexpr char kTemporaryPrefix[] = "/.kyrel-";
constexpr int kTemporaryLetters = 8;
constexpr int kTemporaryTries = 100;
// Where an unnamed file's descriptor can be named from (linkat).
constexpr char kDescriptorDirectory[] = "/proc/self/fd/";

// The process's file creation mask.  The system is single-threaded, so
// reading it by setting it back at once is safe.
mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The C locale, made once for the process.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

void setSystemError(const std::string& path, const char* what, int error) {
  const std::string text = path + ": " + what + ": " + std::strerror(error);
  errSetStrError(text.c_str());
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// path with the links of its last component followed, each link's text
// taken against the link's directory; the path itself when it is not a
// link (or cannot be looked at: creating the file then says why).  False
// with errno for a chain too long or a link that cannot be read.
bool followLinks(std::string& path) {
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (hop == kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    char text[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), text, sizeof text);
    if (n < 0) return false;
    if (size_t(n) == sizeof text) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string target(text, size_t(n));
    const std::string dir = directoryOf(path);
    path = target[0] == '/' ? target : (dir == "/" ? "" : dir) + "/" + target;
  }
}

// A fresh short hidden name in dir.
std::string temporaryName(const std::string& dir) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::minstd_rand random(std::random_device{}());
  std::string name = (dir == "/" ? "" : dir) + kTemporaryPrefix;
  for (int i = 0; i < kTemporaryLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// Descriptors of unnamed files can be named through /proc; without it an
// unnamed file could never take its name.
bool canNameUnnamedFiles() { return access(kDescriptorDirectory, X_OK) == 0; }

// The replaced file's owner and group where the process may give them, else
// its group alone, else the process's own: a user who may write a file of
// someone else's still replaces it, with its mode.
void keepOwner(int fd, uid_t owner, gid_t group) {
  if (fchown(fd, owner, group) == 0) return;
  if (fchown(fd, uid_t(-1), group) == 0) return;
}

// Best effort: the rename is on the disk once its directory is.  File
// systems that cannot sync a directory (EINVAL) have nothing to sync.
void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const char* path) {
  abandon();
  path_ = path ? path : "";
  target_ = path_;
  failed_ = finished_ = unnamed_ = replacing_ = false;
  if (!followLinks(target_)) {
    setSystemError(path_, "cannot follow the link", errno);
    return false;
  }
  const std::string dir = directoryOf(target_);
  if (baseOf(target_).empty()) {
    setSystemError(path_, "cannot create", EISDIR);
    return false;
  }
  struct stat st;
  if (lstat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      setSystemError(path_, "cannot replace", EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      errSetStrError((path_ + ": cannot replace: not a regular file").c_str());
      return false;
    }
    if (access(target_.c_str(), W_OK) != 0) {
      setSystemError(path_, "cannot replace", errno);
      return false;
    }
    replacing_ = true;
    mode_ = st.st_mode & kPermissionBits;
    owner_ = st.st_uid;
    group_ = st.st_gid;
  }
  int fd = canNameUnnamedFiles() ? ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  unnamed_ = fd >= 0;
  if (!unnamed_) {
    temporary_ = (dir == "/" ? "" : dir) + kTemporaryPrefix + "XXXXXX";
    fd = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd < 0) {
      setSystemError(path_, "cannot create", errno);
      temporary_.clear();
      return false;
    }
  }
  file_ = fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    unnamed_ = false;
    setSystemError(path_, "cannot open", error);
    return false;
  }
  return true;
}

void OutputFile::fail(const char* what, int error) {
  if (!failed_) setSystemError(path_, what, error);
  failed_ = true;
}

bool OutputFile::write(const void* data, size_t size) {
  if (!good()) return false;
  if (size && std::fwrite(data, 1, size, file_) != size) fail("write failed", errno);
  return !failed_;
}

bool OutputFile::put(const char* text) { return write(text, std::strlen(text)); }

bool OutputFile::print(const char* format, ...) {
  if (!good()) return false;
  va_list args;
  va_start(args, format);
  int written, error;
  {
    CLocaleScope scope;
    written = std::vfprintf(file_, format, args);
    error = errno;
  }
  va_end(args);
  if (written < 0) fail("write failed", error);
  return !failed_;
}

bool OutputFile::finish() {
  if (finished_) return !failed_;
  if (!file_) return false;
  const int fd = fileno(file_);
  if (!failed_ && std::fflush(file_) != 0) fail("write failed", errno);
  // An error on the stream that a writer made through stream(): its
  // errno is gone.
  if (!failed_ && std::ferror(file_)) fail("write failed", EIO);
  if (!failed_ && replacing_) keepOwner(fd, owner_, group_);
  if (!failed_ && fchmod(fd, replacing_ ? mode_ : kCreateMode & ~currentUmask()) != 0) fail("cannot set mode", errno);
  if (!failed_ && fsync(fd) != 0) fail("cannot sync", errno);
  if (!failed_ && unnamed_ && !nameTemporary()) fail("cannot name the new file", errno);
  const int closed = std::fclose(file_);
  const int closeError = errno;
  file_ = nullptr;
  if (closed != 0) fail("close failed", closeError);
  finished_ = true;
  if (failed_) abandon();
  return !failed_;
}

// Gives the unnamed file a short hidden name; errno set on failure.
bool OutputFile::nameTemporary() {
  const std::string descriptor = kDescriptorDirectory + std::to_string(fileno(file_));
  const std::string dir = directoryOf(target_);
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    std::string name = temporaryName(dir);
    if (linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = std::move(name);
      unnamed_ = false;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool OutputFile::commit() {
  if (!finish()) return false;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    fail("cannot replace", errno);
    abandon();
    return false;
  }
  temporary_.clear();
  syncDirectory(directoryOf(target_));
  return true;
}

void OutputFile::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  unnamed_ = false;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

OutputRun::~OutputRun() { abandonAll(); }

OutputFile* OutputRun::create(const char* path) {
  auto file = std::make_unique<OutputFile>();
  if (!file->open(path)) return nullptr;
  files_.push_back(std::move(file));
  return files_.back().get();
}

bool OutputRun::finishAll() {
  for (auto& f : files_)
    if (!f->finish()) {
      abandonAll();
      return false;
    }
  return true;
}

bool OutputRun::commitAll(const std::function<void(const OutputFile&)>& renamed) {
  if (!finishAll()) return false;
  for (auto& f : files_) {
    if (!f->commit()) {
      abandonAll();
      return false;
    }
    if (renamed) renamed(*f);
  }
  files_.clear();
  return true;
}

void OutputRun::abandonAll() {
  for (auto& f : files_) f->abandon();
  files_.clear();
}

CLocaleScope::CLocaleScope() : saved_(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(nullptr)) {}

CLocaleScope::~CLocaleScope() {
  if (saved_) uselocale(saved_);
}

}  // namespace kyrelplugin
