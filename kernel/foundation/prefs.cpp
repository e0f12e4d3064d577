// Preference files, kept in the application directory.  Files have no
// hidden attribute on this platform, so the attribute changes around each
// access are left out.
#include <climits>
#include <cstdio>

#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "fileio_internal.h"

using geokern::FileHandle;
using geokern::openFileSize;

namespace {

// Replaces the file with size bytes of record; a file that cannot be
// created is left alone.
void writeRecord(const char* name, int size, const void* record) {
  FileHandle file(std::fopen(name, "wb"));
  if (file && size > 0) std::fwrite(record, 1, size_t(size), file.get());
}

}  // namespace

void ioGetPrefsFile(const char* name, int size, void* record, void (*defaults)(void* record)) {
  dirRestoreKyrelWD();
  {
    FileHandle file(std::fopen(name, "rb"));
    if (file && size >= 0 && openFileSize(file.get()) == size &&
        std::fread(record, 1, size_t(size), file.get()) == size_t(size))
      return;
  }
  if (defaults) defaults(record);
  writeRecord(name, size, record);
}

void ioSavePrefsFile(const char* name, int size, const void* record) {
  dirRestoreKyrelWD();
  writeRecord(name, size, record);
}

void* ioLoadPrefsFile(const char* name) {
  dirRestoreKyrelWD();
  FileHandle file(std::fopen(name, "rb"));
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
