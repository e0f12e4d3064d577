// One scratch file per fuzz target, for readers and writers that take a
// path; removed when the target exits.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// name is the target's, e.g. "bmpread"; the first call makes the file.
inline const char* scratchPath(const char* name) {
  static char path[64];
  static const bool made = [name] {
    std::snprintf(path, sizeof path, "/tmp/kyrel_%s_fuzz_XXXXXX", name);
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { unlink(path); });
    return true;
  }();
  (void)made;
  return path;
}

// Writes the input to the target's scratch file; its path, null when it
// could not be written.
inline const char* writeScratch(const char* name, const uint8_t* data, size_t size) {
  const char* path = scratchPath(name);
  FILE* file = std::fopen(path, "wb");
  if (!file) return nullptr;
  // An empty input comes as a null pointer, which fwrite must not get.
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written ? path : nullptr;
}

}  // namespace fuzz
