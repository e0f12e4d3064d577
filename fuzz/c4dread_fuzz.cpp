// The chunk walk of Cinema 4D files on raw file bytes: it must end, without
// a fault, on any input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "c4dx/c4dx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The walk takes a path: each input becomes the content of one in-memory
  // file, opened afresh through its descriptor's path.
  static const int fd = memfd_create("c4dread", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
  // A walk that succeeds has read at least the header and the end chunk.
  if (c4dx::readC4dChunks(path.c_str()) && size < 24) __builtin_trap();
  return 0;
}
