// The chunk walk of the "open" command.
#include "c4dx/c4dx_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "c4dx/c4dx_writer.h"
#include "geokern/memory.h"

namespace c4dx {
namespace {

// An id is the low 24 bits of a chunk word; the byte above is the level.
constexpr uint32_t kLevelUnit = 0x1000000;

class ChunkFile {
 public:
  explicit ChunkFile(const char* path) : path_(path ? path : "") {}
  ~ChunkFile() {
    if (file_) std::fclose(file_);
  }
  ChunkFile(const ChunkFile&) = delete;
  ChunkFile& operator=(const ChunkFile&) = delete;

  bool open() {
    file_ = std::fopen(path_.c_str(), "rb");
    if (!file_) return fail("cannot be opened:", std::strerror(errno));
    struct stat st;
    if (fstat(fileno(file_), &st) != 0) return fail("cannot be read:", std::strerror(errno));
    size_ = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    return true;
  }
  // Reads size bytes; false at the end of the file or on a read error.
  bool read(void* data, size_t size, const char* what) {
    if (size > size_ - std::min(at_, size_) || std::fread(data, 1, size, file_) != size)
      return std::ferror(file_) ? fail("cannot be read:", std::strerror(errno)) : fail("ends", what);
    at_ += size;
    return true;
  }
  bool skip(uint64_t size, uint32_t id) {
    if (size > size_ - std::min(at_, size_))
      return fail("ends inside chunk", (std::to_string(id) + " of " + std::to_string(size) + " bytes").c_str());
    if (std::fseek(file_, long(size), SEEK_CUR) != 0) return fail("cannot be read:", std::strerror(errno));
    at_ += size;
    return true;
  }

 private:
  bool fail(const char* what, const char* detail) {
    const std::string text = path_ + ": the Cinema 4D file " + what + " " + detail;
    errSetStrError(text.c_str());
    return false;
  }

  std::string path_;
  FILE* file_ = nullptr;
  uint64_t size_ = 0;  // the file's length when opened
  uint64_t at_ = 0;
};

uint32_t bigEndian32(const uint8_t* b) {
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

}  // namespace

bool readC4dChunks(const char* path) {
  ChunkFile file(path);
  uint8_t header[kHeaderSize];
  if (!file.open() || !file.read(header, sizeof header, "inside its header")) return false;
  // Every chunk moves the walk on by at least its header, so the walk ends
  // within the file's length.
  while (true) {
    uint8_t chunk[kChunkHeaderSize];
    if (!file.read(chunk, sizeof chunk, "before its end chunk")) return false;
    const uint32_t id = bigEndian32(chunk) % kLevelUnit;
    const uint32_t size = bigEndian32(chunk + 4);
    if (id == 0) return true;
    if (id == kChunkVectors) {
      uint8_t vectors[kVectorChunkBytes];
      if (!file.read(vectors, sizeof vectors, "inside a vector chunk")) return false;
    } else if (!file.skip(size, id)) {
      return false;
    }
  }
}

}  // namespace c4dx
