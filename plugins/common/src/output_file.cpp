// Output files written under a temporary name and renamed on success.
#include "kyrelplugin/output_file.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "geokern/memory.h"

namespace kyrelplugin {
namespace {

constexpr mode_t kCreateMode = 0666;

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

// The C locale is in force for the calling thread while this lives.
class CLocaleScope {
 public:
  CLocaleScope() : saved_(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(nullptr)) {}
  ~CLocaleScope() {
    if (saved_) uselocale(saved_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t saved_;
};

void setSystemError(const std::string& path, const char* what, int error) {
  const std::string text = path + ": " + what + ": " + std::strerror(error);
  errSetStrError(text.c_str());
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const char* path) {
  abandon();
  path_ = path ? path : "";
  failed_ = finished_ = false;
  const size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (base.empty()) {
    setSystemError(path_, "cannot create", EISDIR);
    return false;
  }
  temporary_ = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
  const int fd = mkstemp(temporary_.data());
  if (fd < 0) {
    setSystemError(path_, "cannot create", errno);
    temporary_.clear();
    return false;
  }
  file_ = fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    unlink(temporary_.c_str());
    temporary_.clear();
    setSystemError(path_, "cannot open", error);
    return false;
  }
  return true;
}

void OutputFile::fail(const char* what) {
  if (!failed_) setSystemError(path_, what, errno);
  failed_ = true;
}

bool OutputFile::write(const void* data, size_t size) {
  if (!good()) return false;
  if (size && std::fwrite(data, 1, size, file_) != size) fail("write failed");
  return !failed_;
}

bool OutputFile::put(const char* text) { return write(text, std::strlen(text)); }

bool OutputFile::print(const char* format, ...) {
  if (!good()) return false;
  va_list args;
  va_start(args, format);
  int written;
  {
    CLocaleScope scope;
    written = std::vfprintf(file_, format, args);
  }
  va_end(args);
  if (written < 0) fail("write failed");
  return !failed_;
}

bool OutputFile::finish() {
  if (finished_) return !failed_;
  if (!file_) return false;
  if (!failed_ && (std::fflush(file_) != 0 || std::ferror(file_))) fail("write failed");
  if (!failed_ && fchmod(fileno(file_), kCreateMode & ~currentUmask()) != 0) fail("cannot set mode");
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) fail("close failed");
  finished_ = true;
  if (failed_) abandon();
  return !failed_;
}

bool OutputFile::commit() {
  if (!finish()) return false;
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    fail("cannot replace");
    abandon();
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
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

bool OutputRun::commitAll() {
  for (auto& f : files_)
    if (!f->finish()) {
      abandonAll();
      return false;
    }
  for (auto& f : files_)
    if (!f->commit()) {
      abandonAll();
      return false;
    }
  files_.clear();
  return true;
}

void OutputRun::abandonAll() {
  for (auto& f : files_) f->abandon();
  files_.clear();
}

}  // namespace kyrelplugin
