/*
 * Opens a path for binary reading if it is a regular file, and notes it among the files read.
 */
#include "kyrelplatform/input_file.h"

#include "kyrelplatform/files_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kyrelplatform {

FILE* openRegularFile(const char* path) {
  // O_NONBLOCK: opening a FIFO without a writer does not wait.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close, which may itself change errno.
    errno = EINVAL;
    return nullptr;
  }
  noteFileRead(path);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* file = fdopen(fd, "rb");
  // fdopen takes the descriptor over only on success.
  if (!file) close(fd);
  return file;
}

}  // namespace kyrelplatform
