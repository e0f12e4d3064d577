// Preference files, kept in the application directory and nowhere else:
// without one (VOSTPATH unset, or a directory that cannot be entered) the
// defaults hold and no file is read or written, for a file in whatever
// directory the process stands in is no preference of the user's.  Files
// have no hidden attribute on this platform, so the attribute changes
// around each access are left out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "fileio_internal.h"
#include "kyrelplatform/input_file.h"

using geokern::FileHandle;
using geokern::openFileSize;

namespace {

// Replaces the file with size bytes of record; a file that cannot be
// created, or a name that holds something other than a regular file (a
// FIFO would wait for a reader), is left alone.
void writeRecord(const char* name, int size, const void* record) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
    close(fd);
    return;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FileHandle file(fdopen(fd, "wb"));
  if (!file) {
    close(fd);
    return;
  }
  if (size > 0) std::fwrite(record, 1, size_t(size), file.get());
}

}  // namespace

void ioGetPrefsFile(const char* name, int size, void* record, void (*defaults)(void* record)) {
  if (dirRestoreKyrelWD() != 0) {
    if (defaults) defaults(record);
    return;
  }
  {
    FileHandle file(kyrelplatform::openRegularFile(name));
    if (file && size >= 0 && openFileSize(file.get()) == size &&
        std::fread(record, 1, size_t(size), file.get()) == size_t(size))
      return;
  }
  if (defaults) defaults(record);
  writeRecord(name, size, record);
}

void ioSavePrefsFile(const char* name, int size, const void* record) {
  if (dirRestoreKyrelWD() != 0) return;
  writeRecord(name, size, record);
}

void* ioLoadPrefsFile(const char* name) {
  if (dirRestoreKyrelWD() != 0) return nullptr;
  FileHandle file(kyrelplatform::openRegularFile(name));
  if (!file) return nullptr;
  const long size = openFileSize(file.get());
  if (size < 0 || size > INT_MAX) return nullptr;
  void* data = Alloc(1, int(size));
  if (size > 0 && std::fread(data, 1, size_t(size), file.get()) != size_t(size)) {
    Free(data);
    return nullptr;
  }
  return data;
}
