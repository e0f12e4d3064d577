// Files renamed over their path once complete (kyrelplatform/replacing_file.h).
#include "kyrelplatform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kyrelplatform {

bool ReplacingFile::open(const std::string& path) {
  // An earlier file still open is closed and its temporary removed, so one object never holds two.
  abandon();
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    // An existing file's permissions are kept for its replacement. mkstemp creates the temporary
    // with owner-only access, so commit applies this mode.
    mode_ = st.st_mode & 07777;
  } else {
    // umask can only be read by setting it, hence the second call to restore it. With a mask of
    // 022 a new file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = 0666 & ~mask;
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return false;
  // A hidden name in the same folder keeps the rename on one file system.
  std::string pattern = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return false;
  }
  temporary_ = pattern;
  target_ = path;
  return true;
}

bool ReplacingFile::commit() {
  if (!file_) return false;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  // The data is synced before the rename, so the path does not come to name a file whose contents
  // have not reached the disk.
  ok = ok && ::fchmod(::fileno(file_), mode_) == 0 && ::fsync(::fileno(file_)) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  ok = ok && ::rename(temporary_.c_str(), target_.c_str()) == 0;
  // After the rename the temporary name no longer exists; clearing it keeps abandon from unlinking
  // it. On failure the name stays and abandon removes the file.
  if (ok) temporary_.clear();
  abandon();
  return ok;
}

void ReplacingFile::abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace kyrelplatform
