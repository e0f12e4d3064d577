#include "kyrelplugin/prefs_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "geokern/fileio.h"

namespace kyrelplugin {

namespace {

// Holds the working directory open and goes back to it at the end; a
// directory removed meanwhile leaves nothing to go back to.
class KeepWorkingDirectory {
 public:
  KeepWorkingDirectory() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~KeepWorkingDirectory() {
    if (fd_ < 0) return;
    [[maybe_unused]] const int gone = fchdir(fd_);
    close(fd_);
  }
  KeepWorkingDirectory(const KeepWorkingDirectory&) = delete;
  KeepWorkingDirectory& operator=(const KeepWorkingDirectory&) = delete;

 private:
  int fd_;
};

}  // namespace

void loadPrefs(const char* name, int size, void* record, void (*defaults)(void* record)) {
  KeepWorkingDirectory keep;
  ioGetPrefsFile(name, size, record, defaults);
}

void savePrefs(const char* name, int size, const void* record) {
  KeepWorkingDirectory keep;
  ioSavePrefsFile(name, size, record);
}

}  // namespace kyrelplugin
