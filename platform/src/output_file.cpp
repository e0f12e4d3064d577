// Output files written where no one sees them and named on success.
#include "kyrelplatform/output_file.h"

#include "kyrelplatform/files_read.h"

#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>

namespace kyrelplatform {
namespace {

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

OutputErrorSink gErrorSink = nullptr;

void report(const std::string& text, std::string* kept) {
  if (kept) *kept = text;
  if (gErrorSink) gErrorSink(text.c_str());
}

std::string systemError(const std::string& path, const char* what, int error) {
  return path + ": " + what + ": " + std::strerror(error);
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

// The kernel's rule for protected links, kept because links are followed
// here by hand: a link in a sticky world-writable directory (such as /tmp)
// is followed only by its owner or when the directory's owner made it, so
// that no other user can plant one that turns a write elsewhere.
bool mayFollow(const std::string& link, const struct stat& linkStat) {
  struct stat dir;
  if (lstat(directoryOf(link).c_str(), &dir) != 0) return true;
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !shared || linkStat.st_uid == dir.st_uid || linkStat.st_uid == geteuid();
}

// path with the links of its last component followed, each link's text
// taken against the link's directory; the path itself when it is not a
// link (or cannot be looked at: creating the file then says why).  False
// with errno for a chain too long, a link that cannot be read or one that
// the protected-link rule forbids (EACCES).
bool followLinks(std::string& path) {
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (hop == kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    if (!mayFollow(path, st)) {
      errno = EACCES;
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

// The longest file name the directory takes.
long nameMax(const std::string& dir) {
  const long n = pathconf(dir.c_str(), _PC_NAME_MAX);
  return n > 0 ? n : NAME_MAX;
}

// The target must be new or, claimed to be replaced, a regular file this
// process may write whose contents live under this one name; false with
// the reason in why otherwise.
bool checkTarget(const std::string& path, const std::string& target, Claim claim, struct stat* st, bool* exists,
                 std::string* why) {
  *exists = false;
  if (baseOf(target).empty()) {
    *why = systemError(path, "cannot create", EISDIR);
    return false;
  }
  if (long(baseOf(target).size()) > nameMax(directoryOf(target))) {
    *why = systemError(path, "cannot create", ENAMETOOLONG);
    return false;
  }
  if (lstat(target.c_str(), st) != 0) return true;
  *exists = true;
  if (claim == Claim::kFresh) {
    *why = systemError(path, "cannot create", EEXIST);
    return false;
  }
  if (S_ISDIR(st->st_mode)) {
    *why = systemError(path, "cannot replace", EISDIR);
    return false;
  }
  if (!S_ISREG(st->st_mode)) {
    *why = path + ": cannot replace: not a regular file";
    return false;
  }
  if (access(target.c_str(), W_OK) != 0) {
    *why = systemError(path, "cannot replace", errno);
    return false;
  }
  // Renaming over one name of several would leave the others with the old
  // contents.
  if (st->st_nlink > 1) {
    *why = path + ": cannot replace: the file has other hard links, which would keep the old contents";
    return false;
  }
  return true;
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

// The test seam of failRenameAfter: renames left before the failing one,
// negative when none fails.
int gRenamesBeforeFailure = -1;

bool injectedRenameFailure() {
  if (gRenamesBeforeFailure < 0) return false;
  if (gRenamesBeforeFailure-- > 0) return false;
  errno = EIO;
  return true;
}

}  // namespace

void failRenameAfter(int renames) { gRenamesBeforeFailure = renames; }

void setOutputErrorSink(OutputErrorSink sink) { gErrorSink = sink; }

void reportOutputError(const char* text) { report(text ? text : "", nullptr); }

namespace {
std::atomic<unsigned long> gFileFailures{0};
}  // namespace

unsigned long outputFileFailures() { return gFileFailures.load(); }

bool makeOutputDirectory(const char* path, mode_t mode) {
  if (mkdir(path, mode) == 0) return true;
  ++gFileFailures;
  report(systemError(path, "cannot create the directory", errno), nullptr);
  return false;
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::report(const std::string& text) {
  ++gFileFailures;
  kyrelplatform::report(text, &error_);
}

bool OutputFile::open(const char* path, mode_t newMode, Claim claim) {
  abandon();
  path_ = path ? path : "";
  target_ = path_;
  claim_ = claim;
  error_.clear();
  failed_ = finished_ = unnamed_ = replacing_ = false;
  if (claim == Claim::kReplace && !followLinks(target_)) {
    report(systemError(path_,
                       errno == EACCES ? "cannot follow a link another user made in a shared folder"
                                       : "cannot follow the link",
                       errno));
    return false;
  }
  const std::string dir = directoryOf(target_);
  struct stat st;
  std::string why;
  if (!checkTarget(path_, target_, claim_, &st, &replacing_, &why)) {
    report(why);
    return false;
  }
  if (replacing_) {
    // A new file carries no set-user or set-group identity.
    mode_ = st.st_mode & kPermissionBits & ~mode_t(S_ISUID | S_ISGID);
    owner_ = st.st_uid;
    group_ = st.st_gid;
  } else {
    mode_ = newMode & kPermissionBits & ~currentUmask();
  }
  int fd = canNameUnnamedFiles() ? ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  unnamed_ = fd >= 0;
  if (!unnamed_) {
    temporary_ = (dir == "/" ? "" : dir) + kTemporaryPrefix + "XXXXXX";
    fd = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd < 0) {
      report(systemError(path_, "cannot create", errno));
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
    report(systemError(path_, "cannot open", error));
    return false;
  }
  return true;
}

void OutputFile::fail(const char* what, int error) {
  if (!failed_) report(systemError(path_, what, error));
  failed_ = true;
}

bool OutputFile::write(const void* data, size_t size) {
  if (!good()) return false;
  if (size && std::fwrite(data, 1, size, file_) != size) fail("write failed", errno);
  return !failed_;
}

bool OutputFile::seek(long offset) {
  if (!good()) return false;
  if (std::fseek(file_, offset, SEEK_SET) != 0) fail("write failed", errno);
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
  if (!failed_ && fchmod(fd, mode_) != 0) fail("cannot set mode", errno);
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

bool OutputFile::landFresh() {
  if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL) return false;
    // A file system that cannot rename without replacing: a hard link is
    // refused over any name too (EEXIST) and follows no link there.
    if (link(temporary_.c_str(), target_.c_str()) != 0) return false;
    unlink(temporary_.c_str());
  }
  temporary_.clear();
  return true;
}

bool OutputFile::commit() {
  if (!finish()) return false;
  const bool fresh = claim_ == Claim::kFresh;
  if (fresh ? !landFresh() : std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    fail(fresh ? "cannot create" : "cannot replace", errno);
    abandon();
    return false;
  }
  temporary_.clear();
  syncDirectory(directoryOf(target_));
  return true;
}

bool OutputFile::stillReplaceable() {
  struct stat st;
  bool exists;
  std::string why;
  if (!finished_ || failed_ || temporary_.empty()) return false;
  if (checkTarget(path_, target_, claim_, &st, &exists, &why)) return true;
  report(why);
  return false;
}

bool OutputFile::swapIn() {
  if (injectedRenameFailure()) {
    fail("cannot replace", errno);
    return false;
  }
  if (claim_ == Claim::kFresh) {
    if (!landFresh()) {
      fail("cannot create", errno);
      return false;
    }
    placed_ = Placed::kCreated;
    return true;
  }
  // Exchanged, the old file waits under the temporary name until the run
  // is over, so that a failure later in the run can put it back.
  if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    placed_ = Placed::kExchanged;
    return true;
  }
  // ENOENT: no old file; EINVAL: a file system that cannot exchange, whose
  // old file is then gone for good.
  const int error = errno;
  if ((error != ENOENT && error != EINVAL) || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    fail("cannot replace", error == ENOENT || error == EINVAL ? errno : error);
    return false;
  }
  placed_ = error == ENOENT ? Placed::kCreated : Placed::kOverwritten;
  temporary_.clear();
  return true;
}

void OutputFile::swapBack() {
  if (placed_ == Placed::kExchanged &&
      renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0)
    return;  // the new file stays; the old one keeps the hidden name
  if (placed_ == Placed::kCreated) unlink(target_.c_str());
  placed_ = Placed::kNot;
  abandon();
}

void OutputFile::dropDisplaced() {
  placed_ = Placed::kNot;
  abandon();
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

OutputFile* OutputRun::create(const char* path, const OutputFile* namedBy, Claim claim) {
  auto file = std::make_unique<OutputFile>();
  if (!file->open(path, OutputFile::kNewFileMode, claim)) return nullptr;
  int depth = 0;
  for (size_t i = 0; i < files_.size(); ++i)
    if (files_[i].get() == namedBy) depth = depths_[i] + 1;
  files_.push_back(std::move(file));
  depths_.push_back(depth);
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
  for (auto& f : files_)
    if (!f->stillReplaceable()) {
      abandonAll();
      return false;
    }
  // Named files first, deepest first; otherwise in the order of creation.
  std::vector<size_t> order(files_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths_[a] > depths_[b]; });
  size_t placed = 0;
  for (; placed < order.size(); ++placed) {
    if (!files_[order[placed]]->swapIn()) break;
    if (renamed) renamed(*files_[order[placed]]);
  }
  if (placed < order.size()) {
    while (placed > 0) files_[order[--placed]]->swapBack();
    abandonAll();
    return false;
  }
  std::vector<std::string> directories;
  for (auto& f : files_) {
    f->dropDisplaced();
    const std::string dir = directoryOf(f->target());
    if (std::find(directories.begin(), directories.end(), dir) == directories.end()) directories.push_back(dir);
  }
  for (const std::string& dir : directories) syncDirectory(dir);
  files_.clear();
  depths_.clear();
  return true;
}

void OutputRun::abandonAll() {
  for (auto& f : files_) f->abandon();
  files_.clear();
  depths_.clear();
}

bool sideNameFree(const std::string& path, Claim claim) {
  if (claim == Claim::kReplace) return !wasFileRead(path);
  struct stat st;
  return lstat(path.c_str(), &st) != 0;
}

SideName sideFileName(const std::string& directory, const std::string& stem, const std::string& ending) {
  SideName side{stem + ending, Claim::kReplace};
  if (sideNameFree(directory + side.name, side.claim)) return side;
  side.claim = Claim::kFresh;
  for (int i = 1;; ++i) {
    side.name = stem + "_" + std::to_string(i) + ending;
    if (sideNameFree(directory + side.name, side.claim)) return side;
  }
}

CLocaleScope::CLocaleScope() : saved_(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(nullptr)) {}

CLocaleScope::~CLocaleScope() {
  if (saved_) uselocale(saved_);
}

}  // namespace kyrelplatform
