// Picture records, the image writers' common path, and the BMP and TGA
// writers.
#include "geokern/picture.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "geokern/bmpread.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "kyrelplatform/output_file.h"
#include "layer_foundation.h"
#include "picture_internal.h"

namespace geokern::picture {

namespace {
// The first failure's errno stays for the report.
void failWithErrno(PICSPOOL* s) {
  // A write can fail without setting errno; EIO then stands in, since 0 in failed means no
  // failure.
  if (!s->failed) s->failed = errno ? errno : EIO;
}
}  // namespace

void putBytes(PICSPOOL* s, const void* data, int64_t size) {
  // Cleared first so that an old errno is not reported as the reason for this failure.
  errno = 0;
  if (size > 0 && std::fwrite(data, 1, size_t(size), s->file) != size_t(size)) failWithErrno(s);
}
void putByte(PICSPOOL* s, unsigned value) {
  const unsigned char b = uint8_t(value);
  putBytes(s, &b, 1);
}
void putLE16(PICSPOOL* s, unsigned value) {
  const unsigned char b[2] = {uint8_t(value), uint8_t(value >> 8)};
  putBytes(s, b, 2);
}
void putLE32(PICSPOOL* s, uint32_t value) {
  const unsigned char b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  putBytes(s, b, 4);
}
void putBE16(PICSPOOL* s, unsigned value) {
  const uint16_t v = uint16_t(value);
  // The value is narrowed first so that exactly its two low bytes are reversed. The result sits in
  // the shared __dosBuf and must be written before the next Reverse_write.
  Reverse_write(&v, 1, 2);
  putBytes(s, __dosBuf, 2);
}
void putBE32(PICSPOOL* s, uint32_t value) {
  Reverse_write(&value, 1, 4);
  putBytes(s, __dosBuf, 4);
}
void putZeros(PICSPOOL* s, int64_t count) {
  static const unsigned char zeros[4096] = {};
  // Writes whole blocks and then the rest: 10000 zeros go out as 4096, 4096 and 1808.
  for (; count > 0; count -= int64_t(sizeof zeros))
    putBytes(s, zeros, count < int64_t(sizeof zeros) ? count : int64_t(sizeof zeros));
}
void seekTo(PICSPOOL* s, int64_t offset) {
  errno = 0;
  if (fseeko(s->file, off_t(offset), SEEK_SET) != 0) failWithErrno(s);
}
// Returns 0 on failure; the caller can tell this from the start of the file only by s->failed.
int64_t position(PICSPOOL* s) {
  errno = 0;
  const off_t at = ftello(s->file);
  if (at < 0) failWithErrno(s);
  return at < 0 ? 0 : int64_t(at);
}

}  // namespace geokern::picture

namespace {

// ---- BMP: 24 bits, bottom row first, rows padded to 4 bytes ---------------

constexpr int kBmpHeaderBytes = 54;
constexpr int kBmpInfoBytes = 40;
constexpr int kBmpPixelsPerMetre = 2925;

// width % 4 is exactly the padding needed, since 3 * width + width is a multiple of 4: a width of
// 5 gives 15 + 1 = 16 bytes, and 7 gives 21 + 3 = 24. The product is 64-bit so that wide pictures
// do not overflow.
int64_t bmpRowBytes(int width) { return 3 * int64_t(width) + width % 4; }

const char* bmpSizeError(int width, int height) {
  // The file size and the image size go into 32-bit header fields, so the total is checked before
  // anything is written.
  return kBmpHeaderBytes + bmpRowBytes(width) * height > geokern::picture::kMaxFile32 ? "BMP data of 4 GiB or more" : nullptr;
}

void bmpBegin(PICSPOOL* s) {
  const int64_t image = bmpRowBytes(s->width) * s->height;
  s->pixelOffset = kBmpHeaderBytes;
  geokern::picture::putBytes(s, "BM", 2);
  geokern::picture::putLE32(s, uint32_t(kBmpHeaderBytes + image));
  geokern::picture::putLE16(s, 0);
  geokern::picture::putLE16(s, 0);
  geokern::picture::putLE32(s, kBmpHeaderBytes);
  geokern::picture::putLE32(s, kBmpInfoBytes);
  geokern::picture::putLE32(s, uint32_t(s->width));
  // A positive height tells readers that the bottom row comes first, which is the order bmpRow
  // relies on.
  geokern::picture::putLE32(s, uint32_t(s->height));
  geokern::picture::putLE16(s, 1);
  geokern::picture::putLE16(s, 24);
  geokern::picture::putLE32(s, 0);
  geokern::picture::putLE32(s, uint32_t(image));
  geokern::picture::putLE32(s, kBmpPixelsPerMetre);
  geokern::picture::putLE32(s, kBmpPixelsPerMetre);
  geokern::picture::putLE32(s, 0);
  geokern::picture::putLE32(s, 0);
  // Fills the pixel area at once, because the first row received belongs at the end of the file.
  // Rows that never arrive stay black.
  geokern::picture::putZeros(s, image);
}

void bmpRow(PICSPOOL* s, const unsigned char* row) {
  const int64_t rowBytes = bmpRowBytes(s->width);
  unsigned char* out = s->packed;
  for (int x = 0; x < s->width; ++x, row += 3, out += 3) out[0] = row[2], out[1] = row[1], out[2] = row[0];
  std::memset(out, 0, size_t(s->width % 4));
  // Rows come top first and are stored bottom first: with a height of 3, row 0 goes to slot 2 and
  // row 2 to slot 0. The slot depends on rowsWritten, which is raised only after this call.
  geokern::picture::seekTo(s, s->pixelOffset + int64_t(s->height - s->rowsWritten - 1) * rowBytes);
  geokern::picture::putBytes(s, s->packed, rowBytes);
}

// ---- TGA: run-length encoded true colour, top row first ---------------------

constexpr int kTgaMaxSide = 65535;
// The packet header has seven bits for the run length less one, hence 128 at most.
constexpr int kTgaMaxRun = 128;
constexpr unsigned kTgaRunPacket = 0x80;
constexpr unsigned kTgaTopLeft = 0x20;
constexpr unsigned kTgaRleTrueColour = 10;
constexpr char kTgaNotice[] = "Kyrel engine - written by the Kyrel project";

// The TGA header stores each side in 16 bits.
const char* tgaSizeError(int width, int height) {
  return width > kTgaMaxSide || height > kTgaMaxSide ? "TGA sides of more than 65535 pixels" : nullptr;
}

void tgaBegin(PICSPOOL* s) {
  // Length of the notice that follows the 18-byte header, without its terminator. It is a single
  // byte, so the notice may not exceed 255 characters.
  geokern::picture::putByte(s, sizeof kTgaNotice - 1);
  geokern::picture::putByte(s, 0);
  geokern::picture::putByte(s, kTgaRleTrueColour);
  geokern::picture::putLE16(s, 0);
  geokern::picture::putLE16(s, 0);
  geokern::picture::putByte(s, 0);
  geokern::picture::putLE16(s, 0);
  geokern::picture::putLE16(s, 0);
  geokern::picture::putLE16(s, unsigned(s->width));
  geokern::picture::putLE16(s, unsigned(s->height));
  geokern::picture::putByte(s, 24);
  // Marks the top row as first, so rows can be written in the order they arrive, without seeking.
  geokern::picture::putByte(s, kTgaTopLeft);
  geokern::picture::putBytes(s, kTgaNotice, sizeof kTgaNotice - 1);
}

// Run packets only: a header 0x80 | (n - 1) and one blue, green, red pixel.
void tgaRow(PICSPOOL* s, const unsigned char* row) {
  unsigned char* out = s->packed;
  int run = 0;
  // Points at the first pixel of the current run within the caller's row, so nothing is copied
  // until the run is emitted.
  const unsigned char* pending = row;
  auto emit = [&] {
    *out++ = uint8_t(kTgaRunPacket | unsigned(run - 1));
    *out++ = pending[2], *out++ = pending[1], *out++ = pending[0];
  };
  for (int x = 0; x < s->width; ++x, row += 3) {
    if (run > 0 && std::memcmp(row, pending, 3) == 0) {
      // With run back at 0 the next pixel opens a new packet even if its colour is the same: 130
      // equal pixels give the headers 0xFF and 0x81.
      if (++run == kTgaMaxRun) emit(), run = 0;
      continue;
    }
    if (run > 0) emit();
    pending = row;
    run = 1;
  }
  // The last run is still pending when the row ends; runs do not continue into the next row.
  if (run > 0) emit();
  geokern::picture::putBytes(s, s->packed, out - s->packed);
}

void allocRowBuffers(PICSPOOL* s) {
  constexpr int kSlack = 10;
  // Four bytes a pixel is the worst case for TGA, where no two neighbours match and every pixel
  // takes a header and three colours. A padded BMP row needs at most 3 * width + 3.
  s->packed = static_cast<unsigned char*>(Alloc(4 * s->width + kSlack, 1));
  // PackPICTRow takes the three planes in one block.
  if (s->format == kPicPICT) s->channels[0] = static_cast<unsigned char*>(Alloc(kPictPlanes * s->width + kSlack, 1));
}

void reportWriteError(const char* path, const char* what) { geokern::setLastError(path ? path : "(null)", what); }

}  // namespace

// ---- Picture records ------------------------------------------------------------

PICINFO* NewPICINFO(void) { return static_cast<PICINFO*>(Alloc(1, sizeof(PICINFO))); }

PICINFO* OpenPICINFO(const char* path, int format) {
  PICINFO* p = NewPICINFO();
  if (format == kPicBMP && bmpReadPICINFO(path, p)) return p;
  if (format != kPicBMP) reportWriteError(path, "only BMP pictures can be read");
  // Also frees pixels that a failed read may already have attached to the record.
  FreePICINFO(p);
  return nullptr;
}

void FreePICINFO(PICINFO* p) {
  if (!p) return;
  Free(p->pixels);
  Free(p);
}

// Anything outside the picture, or a picture without pixels, reads as black.
void GetPICINFO(const PICINFO* p, int x, int y, unsigned char rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (!p || !p->pixels || x < 0 || y < 0 || x >= p->width || y >= p->height) return;
  // Computed in size_t so that large pictures do not overflow int. With a width of 10, the pixel
  // (3, 2) is number 23 and starts at byte 69 in mode 1; in the other modes it is one byte that
  // indexes the red, green and blue tables.
  const size_t at = size_t(x) + size_t(y) * size_t(p->width);
  if (p->mode == 1) {
    std::memcpy(rgb, p->pixels + 3 * at, 3);
    return;
  }
  const unsigned char index = p->pixels[at];
  rgb[0] = p->red[index], rgb[1] = p->green[index], rgb[2] = p->blue[index];
}

void GetPICINFOSize(const PICINFO* p, int* width, int* height) {
  if (width) *width = p ? p->width : 0;
  if (height) *height = p ? p->height : 0;
}

// ---- Writers ------------------------------------------------------------------------

PICSPOOL* SpoolBeginPICINFO(const char* path, int format, int width, int height) {
  // An unknown format is written as BMP. From here on format is in range, so the last branch below
  // can only be TIFF.
  if (format < kPicBMP || format > kPicTIFF) format = kPicBMP;
  const char* why = nullptr;
  if (width <= 0 || height <= 0)
    why = "the picture has no pixels";
  else if (format == kPicBMP)
    why = bmpSizeError(width, height);
  else if (format == kPicPICT)
    why = geokern::picture::pictSizeError(width, height);
  else if (format == kPicTGA)
    why = tgaSizeError(width, height);
  else
    why = geokern::picture::tiffSizeError(width, height);
  // Refused sizes return before the output is opened, so nothing at the path is touched.
  if (why) {
    reportWriteError(path, why);
    return nullptr;
  }
  // On the output road: the picture takes its path only when whole, and a
  // refused path (a device, a socket, a file the user may not write) is
  // reported by the output file.
  auto* output = path ? new (std::nothrow) kyrelplatform::OutputFile : nullptr;
  if (!output || !output->open(UnixPath2MsDOSPath(path))) {
    if (!output) reportWriteError(path, "couldn't create file");
    delete output;
    return nullptr;
  }
  auto* s = static_cast<PICSPOOL*>(Alloc(1, sizeof(PICSPOOL)));
  s->output = output;
  FILE* file = output->stream();
  // Only the pointer is kept, and a failed close reports it, so the caller's string must live
  // until SpoolClosePICINFO.
  s->path = path;
  s->format = format;
  s->width = width;
  s->height = height;
  // The stream belongs to output, which is deleted at closing; it must not be closed separately.
  s->file = file;
  switch (format) {
    case kPicBMP: bmpBegin(s); break;
    case kPicPICT: geokern::picture::pictBegin(s); break;
    case kPicTGA: tgaBegin(s); break;
    default: geokern::picture::tiffBegin(s); break;
  }
  return s;
}

// Takes the next row from the top, three bytes a pixel in red, green, blue order. Rows beyond the
// height are ignored.
void SpoolRowPICINFO(PICSPOOL* s, const unsigned char* row) {
  if (!s || !row || s->rowsWritten >= s->height) return;
  // The buffers are allocated on the first row, reused for the others and freed at closing.
  if (!s->packed) allocRowBuffers(s);
  switch (s->format) {
    case kPicBMP: bmpRow(s, row); break;
    case kPicPICT: geokern::picture::pictRow(s, row); break;
    case kPicTGA: tgaRow(s, row); break;
    default: geokern::picture::tiffRow(s, row); break;
  }
  ++s->rowsWritten;
}

// Ends the spool and frees it whatever the outcome, so s is invalid afterwards. Returns 1 only
// when every write succeeded and the file was committed.
int SpoolClosePICINFO(PICSPOOL* s) {
  if (!s) return 0;
  // Has to come before the commit, since what it writes belongs in the file and its failure must
  // still count.
  if (s->format == kPicPICT) geokern::picture::pictClose(s);
  auto* output = static_cast<kyrelplatform::OutputFile*>(s->output);
  // After a failed write commit is not called, so an incomplete picture does not take the path.
  bool ok = !s->failed && output->commit();
  // A failed commit has reported its own reason.
  if (s->failed) {
    const std::string why = std::string("the picture could not be written: ") + std::strerror(s->failed);
    reportWriteError(s->path, why.c_str());
  }
  delete output;
  for (unsigned char* c : s->channels) Free(c);
  Free(s->packed);
  Free(s);
  return ok ? 1 : 0;
}
