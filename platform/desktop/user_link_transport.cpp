// The per-user transport: a private directory holding one presence file per
// announced window class and one clipboard file.  Every file is read
// relative to the directory's descriptor, opened without following links,
// and written through the output files (kyrelplatform/output_file.h), so a
// reader sees a whole file or none.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kyrelplatform/link_transport.h"
#include "kyrelplatform/output_file.h"
#include "link_formats.h"

namespace kyrelplatform {
namespace {

// Lets processes exchange clipboard data and find each other through small files in one directory.
// start checks that directory and keeps its descriptor in fd_, which reads and removals then use;
// until it succeeds, publishing, clearing and announcing fail, and lookups find nothing. The
// clipboard file carries its format's name ahead of the data, and a presence file carries the
// announcing process's pid, which findPeer tests for a live process. stop withdraws the
// announcement and closes the descriptor, after which start may run again.
constexpr mode_t kPrivateDirectory = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kGroupAndOthers = 077;
constexpr const char* kClipboardFile = "clipboard";
constexpr const char* kPresenceSuffix = ".peer";
// A pid in decimal with its line end.
constexpr size_t kMaxPresenceBytes = 32;
constexpr size_t kLengthBytes = 4;

// Reads errno, so it has to run before another call can change it.
std::string reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// Up to limit + 1 bytes of the file (one more tells the caller it is too
// large); nullopt when it cannot be opened as a regular file or read.
std::optional<std::vector<uint8_t>> readFile(int dir, const char* name, size_t limit) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the fstat below then
  // turns away whatever is not a regular file.
  const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::vector<uint8_t> bytes;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  while (ok && bytes.size() <= limit) {
    uint8_t chunk[4096];
    // With a limit of 32 this asks for at most 33 bytes in total, so a result of 33 tells the
    // caller the file is too large without reading the rest.
    const ssize_t n = read(fd, chunk, std::min(sizeof chunk, limit + 1 - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

class UserTransport final : public LinkTransport {
 public:
  UserTransport(std::string dir, uid_t owner) : dir_(std::move(dir)), owner_(owner) {}
  ~UserTransport() override { stop(); }

  bool start() override {
    if (fd_ >= 0) return true;
    // An existing directory is accepted here because the checks below apply to it just as to a new
    // one.
    if (mkdir(dir_.c_str(), kPrivateDirectory) != 0 && errno != EEXIST) return fail(reason(dir_));
    struct stat st;
    // lstat describes the link itself, where stat would follow it and hide it from the next check.
    if (lstat(dir_.c_str(), &st) != 0) return fail(reason(dir_));
    if (S_ISLNK(st.st_mode)) return fail(dir_ + ": a symbolic link, refused");
    if (!S_ISDIR(st.st_mode)) return fail(dir_ + ": not a directory");
    if (st.st_uid != owner_) return fail(dir_ + ": owned by another user, refused");
    if (st.st_mode & kGroupAndOthers) return fail(dir_ + ": open to other users, refused");
    const int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(reason(dir_));
    // The directory opened must be the one checked.
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
      close(fd);
      return fail(dir_ + ": replaced while opened, refused");
    }
    fd_ = fd;
    return true;
  }

  void stop() override {
    // Must come before the close: withdraw reads and removes the presence file through fd_.
    withdraw();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  unsigned registerFormat(std::string_view name) override { return detail::formatNumber(name); }

  bool publish(unsigned format, std::span<const uint8_t> bytes) override {
    const std::string* name = detail::formatName(format);
    if (!name) return fail("unknown clipboard format");
    if (bytes.size() > kMaxClipboardBytes) return fail("the block is larger than the clipboard takes");
    const uint32_t length = uint32_t(name->size());
    // The name's length goes first, lowest byte first: 300 is stored as 44, 1, 0, 0. The name and
    // then the data follow, and fetch reads them back in that order.
    const uint8_t head[kLengthBytes] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                        uint8_t(length >> 24)};
    return replace(kClipboardFile, [&](OutputFile& file) {
      return file.write(head, sizeof head) && file.write(name->data(), name->size()) &&
             file.write(bytes.data(), bytes.size());
    });
  }

  // Returns the data only when the stored name equals the requested format's name; a clipboard
  // holding another format gives nullopt, as does a missing or malformed file.
  std::optional<std::vector<uint8_t>> fetch(unsigned format) override {
    const std::string* name = detail::formatName(format);
    if (!name || fd_ < 0) return std::nullopt;
    auto file = readFile(fd_, kClipboardFile, kLengthBytes + kMaxLinkName + kMaxClipboardBytes);
    if (!file || file->size() < kLengthBytes) return std::nullopt;
    const std::vector<uint8_t>& f = *file;
    const size_t length = size_t(f[0]) | size_t(f[1]) << 8 | size_t(f[2]) << 16 | size_t(f[3]) << 24;
    // The size check above keeps the subtraction from wrapping, and testing the length first keeps
    // memcmp inside the buffer.
    if (length != name->size() || f.size() - kLengthBytes < length ||
        std::memcmp(f.data() + kLengthBytes, name->data(), length) != 0)
      return std::nullopt;
    // The read limit allows for the longest name, so a shorter one leaves room for too much data;
    // this holds the data itself to the limit publish applies.
    if (f.size() - kLengthBytes - length > kMaxClipboardBytes) return std::nullopt;
    return std::vector<uint8_t>(f.begin() + long(kLengthBytes + length), f.end());
  }

  bool clear() override {
    if (fd_ < 0) return fail("the transport is not started");
    // A missing file means the clipboard is already empty, which counts as success.
    if (unlinkat(fd_, kClipboardFile, 0) != 0 && errno != ENOENT) return fail(reason(kClipboardFile));
    return true;
  }

  bool announce(std::string_view windowClass) override {
    if (!detail::validLinkName(windowClass)) return fail("bad window class name");
    if (fd_ < 0) return fail("the transport is not started");
    const std::string pid = std::to_string(getpid()) + "\n";
    const std::string file = presenceFile(windowClass);
    if (!replace(file.c_str(), [&](OutputFile& out) { return out.write(pid.data(), pid.size()); })) return false;
    // The old presence file goes only once the new one is written, so a failed announce leaves the
    // earlier one standing. Announcing the same class again must not delete the file just written.
    if (!announced_.empty() && announced_ != file) unlinkat(fd_, announced_.c_str(), 0);
    announced_ = file;
    return true;
  }

  void withdraw() override {
    // Another process announcing the same class overwrites this file, so it is removed only while
    // it still holds our own pid.
    if (fd_ >= 0 && !announced_.empty() && presencePid(announced_) == getpid()) unlinkat(fd_, announced_.c_str(), 0);
    announced_.clear();
  }

  bool findPeer(std::string_view windowClass) override {
    if (fd_ < 0 || !detail::validLinkName(windowClass)) return false;
    const pid_t pid = presencePid(presenceFile(windowClass));
    // Signal 0 delivers nothing and only tests whether the process exists and may be signalled.
    // Our own announcement does not count as a peer.
    return pid > 0 && pid != getpid() && kill(pid, 0) == 0;
  }

 private:
  static std::string presenceFile(std::string_view windowClass) {
    return std::string(windowClass) + kPresenceSuffix;
  }

  // The pid a presence file holds; 0 when there is none to read.
  pid_t presencePid(const std::string& file) const {
    const auto bytes = readFile(fd_, file.c_str(), kMaxPresenceBytes);
    if (!bytes || bytes->size() > kMaxPresenceBytes) return 0;
    const std::string text(bytes->begin(), bytes->end());
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, 10);
    // Accepts digits ending at a newline or the end of the text: "1234\n" gives 1234, while "12x",
    // an empty file and "-5" give 0. Refusing zero and negatives matters because kill would take
    // them as process groups.
    return end != text.c_str() && (*end == '\n' || *end == '\0') && pid > 0 && pid <= INT32_MAX ? pid_t(pid) : 0;
  }

  // Writes name whole in the directory checked by start; a new file is
  // private to the user.
  template <class Write>
  bool replace(const char* name, const Write& write) {
    if (fd_ < 0) return fail("the transport is not started");
    OutputFile file;
    // The chain stops at the first failure, so commit is reached only after every write succeeded.
    if (!file.open((dir_ + "/" + name).c_str(), kPrivateFile) || !write(file) || !file.commit())
      return fail(file.error());
    return true;
  }

  std::string dir_;
  // The uid that start requires as the directory's owner.
  uid_t owner_;
  // -1 while not started.
  int fd_ = -1;
  // File name of the current announcement, suffix included; empty when there is none.
  std::string announced_;
};

}  // namespace

std::string userLinkDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty variable is treated like an unset one.
  if (runtime && *runtime) return std::string(runtime) + "/kyrel-link";
  std::error_code ec;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
  if (ec) temporary = "/tmp";
  // The effective uid in the name gives users who share a temporary directory separate paths: uid
  // 1000 under /tmp gets /tmp/kyrel-link-1000.
  return (temporary / ("kyrel-link-" + std::to_string(geteuid()))).string();
}

std::unique_ptr<LinkTransport> userLinkTransport(const std::string& dir, uid_t owner) {
  return std::make_unique<UserTransport>(dir, owner);
}

}  // namespace kyrelplatform
