// The JPEG file routines on raw bytes with a bounded buffer: a file read
// into too small a buffer, or a damaged one, fails the job without a
// write past the buffer or an exit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "geokern/memory.h"
#include "obj/obj_chunks.h"
#include "obj/obj_jpeg_file.h"

namespace {

// The buffer's room: 64 x 64 pixels of up to four components.
constexpr int kSide = 64;
constexpr size_t kRoom = size_t(kSide) * kSide * 4;

FILE* openBytes(std::vector<uint8_t>& bytes) { return fmemopen(bytes.data(), bytes.size(), "rb"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  std::vector<unsigned char> pixels(kRoom);
  if (FILE* file = openBytes(bytes)) {
    JpegJob job{};
    job.pixels = pixels.data();
    job.pixelBytes = pixels.size();
    job.inputFile = file;
    readJpegFile(&job);
    if (job.failed != 0 && job.failed != 1) __builtin_trap();
    std::fclose(file);
  }
  if (FILE* file = openBytes(bytes)) {
    unsigned char* decoded = nullptr;
    if (readEmbeddedJpeg(file, &decoded, kSide, kSide)) Free(decoded);
    else if (decoded || std::ftell(file) != 0) __builtin_trap();
    std::fclose(file);
  }
  return 0;
}
