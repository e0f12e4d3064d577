// The RIFF AVI writer behind kyrelplatform/avi.h.
//
// File layout (offsets fixed by the single 24-bit video stream):
//   0    RIFF size 'AVI '
//   12   LIST size 'hdrl'  avih(56)  LIST size 'strl'  strh(56)  strf(40)
//   212  LIST size 'movi'  frame chunks '00db' size bits, frame n in slot n
//   ...  idx1: per frame '00db', flags, offset from the 'movi' code, size
// Every frame has the format's size, so frame n has a fixed slot: frames
// written in any order leave the chunks and the index both in frame order
// (readers take the first index entry for the first chunk).  The header
// area is reserved at open and written when the file is finished.
#include "kyrelplatform/avi.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Packs the first character into the top byte, so "RIFF" becomes 0x52494646. Such a value goes out
// through putCode, which starts at the top byte; put32 would write the letters reversed.
constexpr uint32_t fcc(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kAvihSize = 56;
constexpr uint32_t kStrhSize = 56;
constexpr uint32_t kStrfSize = 40;
// The 'hdrl' code, the avih chunk, the strl list's header with its code, then strh and strf: 4 +
// 64 + 12 + 64 + 48 = 192. That puts the movi list at 212, its code at 220 and the first frame
// chunk at 224.
constexpr uint32_t kHdrlSize = 4 + (8 + kAvihSize) + 12 + (8 + kStrhSize) + (8 + kStrfSize);
constexpr uint32_t kMoviListAt = 12 + 8 + kHdrlSize;
constexpr uint32_t kMoviCodeAt = kMoviListAt + 8;  // idx1 offsets count from here
constexpr uint32_t kFirstChunkAt = kMoviCodeAt + 4;
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint64_t kRiffLimit = 0xFFFFFFFFull;
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kIndexEntry = 16;

int gInitCount = 0;

}  // namespace

// The file keeps its video stream's description, which outlives the
// stream records (they may be released before the file).
struct AviFile {
  FILE* file = nullptr;
  // One reference for the opener and one for the uncompressed stream; the file is completed and
  // closed when the last goes.
  unsigned long refs = 1;
  // Stays set after the stream is released, so a file takes one stream in its lifetime.
  bool hasVideo = false;
  AVISTREAMINFOA info{};
  bool formatSet = false;
  BITMAPINFOHEADER format{};
  // Grows to the highest frame written; a false entry is a gap that finish fills.
  std::vector<bool> written;  // by frame number
  // Sticky: after one failed seek, read or write, writeAt refuses all further output.
  bool failed = false;
};

struct AviStream {
  AviFile* owner = nullptr;
  // Holds a counted reference, which keeps the source, and through it the file, alive while the
  // compressed stream exists.
  AviStream* source = nullptr;  // compressed streams write through it
  unsigned long refs = 1;
};

namespace {

// Appends the low 16 bits, low byte first, as RIFF numbers are stored; put32 builds on it.
void put16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<unsigned char>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void putCode(std::vector<unsigned char>& out, uint32_t code) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(code >> shift));
}

bool writeAt(AviFile* f, uint64_t at, const void* data, size_t size) {
  if (f->failed) return false;
  // Seeking each time lets frames arrive in any order. It is also what C requires between a read
  // and a write on one update stream, which finish relies on when it copies frames.
  if (fseeko(f->file, off_t(at), SEEK_SET) != 0 || std::fwrite(data, 1, size, f->file) != size) f->failed = true;
  return !f->failed;
}
bool writeAt(AviFile* f, uint64_t at, const std::vector<unsigned char>& bytes) {
  return writeAt(f, at, bytes.data(), bytes.size());
}

AviFile* videoOf(PAVISTREAM s) { return s ? s->owner : nullptr; }

// Rows of 24-bit pixels are padded to 4 bytes: 3 x 2 pixels give (72 + 31) / 32 = 3 words, 12
// bytes a row, 24 in all. The result is cut to 32 bits, so AVIStreamSetFormat checks the full
// product first.
uint32_t imageSize(const BITMAPINFOHEADER& h) {
  return uint32_t(((uint64_t(h.biWidth) * 24 + 31) / 32) * 4 * uint64_t(h.biHeight));
}

// Must append exactly kFirstChunkAt bytes, ending with the 'movi' code: more would overwrite frame
// 0, and fewer would misplace the list. Needs a non-zero dwRate and dwScale, which
// AVIFileCreateStreamA ensures.
void headers(const AviFile* f, uint32_t frameCount, std::vector<unsigned char>& out) {
  const AviFile* s = f;
  const AVISTREAMINFOA& in = f->info;
  // Rounded to the nearest microsecond: rate 30 and scale 1 give (1000000 + 15) / 30 = 33333.
  const uint64_t usPerFrame = (uint64_t(1000000) * in.dwScale + in.dwRate / 2) / in.dwRate;
  const uint64_t bytesPerSec = uint64_t(s->format.biSizeImage) * in.dwRate / in.dwScale;
  putCode(out, fcc("RIFF"));
  put32(out, 0);  // patched by the caller
  putCode(out, fcc("AVI "));
  putCode(out, fcc("LIST"));
  put32(out, kHdrlSize);
  putCode(out, fcc("hdrl"));
  putCode(out, fcc("avih"));
  put32(out, kAvihSize);
  put32(out, uint32_t(usPerFrame));
  // The field has 32 bits, so a higher rate is capped instead of wrapping.
  put32(out, bytesPerSec > kRiffLimit ? uint32_t(kRiffLimit) : uint32_t(bytesPerSec));
  put32(out, 0);
  put32(out, kAvifHasIndex);
  put32(out, frameCount);
  put32(out, 0);
  put32(out, 1);
  put32(out, in.dwSuggestedBufferSize);
  put32(out, uint32_t(s->format.biWidth));
  put32(out, uint32_t(s->format.biHeight));
  for (int i = 0; i < 4; ++i) put32(out, 0);
  putCode(out, fcc("LIST"));
  put32(out, 4 + (8 + kStrhSize) + (8 + kStrfSize));
  putCode(out, fcc("strl"));
  putCode(out, fcc("strh"));
  put32(out, kStrhSize);
  putCode(out, in.fccType);
  putCode(out, in.fccHandler);
  put32(out, in.dwFlags);
  put16(out, in.wPriority);
  put16(out, in.wLanguage);
  put32(out, in.dwInitialFrames);
  put32(out, in.dwScale);
  put32(out, in.dwRate);
  put32(out, in.dwStart);
  // The stream length is the number of frames in the file, not the dwLength given at creation,
  // which only bounds the frame numbers accepted.
  put32(out, frameCount);
  put32(out, in.dwSuggestedBufferSize);
  put32(out, in.dwQuality);
  put32(out, in.dwSampleSize);
  put16(out, uint32_t(in.rcFrame.left) & 0xFFFF);
  put16(out, uint32_t(in.rcFrame.top) & 0xFFFF);
  put16(out, uint32_t(in.rcFrame.right) & 0xFFFF);
  put16(out, uint32_t(in.rcFrame.bottom) & 0xFFFF);
  putCode(out, fcc("strf"));
  put32(out, kStrfSize);
  const BITMAPINFOHEADER& h = s->format;
  put32(out, h.biSize);
  put32(out, uint32_t(h.biWidth));
  put32(out, uint32_t(h.biHeight));
  put16(out, h.biPlanes);
  put16(out, h.biBitCount);
  put32(out, h.biCompression);
  put32(out, h.biSizeImage);
  put32(out, uint32_t(h.biXPelsPerMeter));
  put32(out, uint32_t(h.biYPelsPerMeter));
  put32(out, h.biClrUsed);
  put32(out, h.biClrImportant);
  putCode(out, fcc("LIST"));
  put32(out, 0);  // patched by the caller
  putCode(out, fcc("movi"));
}

uint64_t slotBytes(const AviFile* f) {
  const uint64_t size = f->format.biSizeImage;
  // RIFF chunks start at even offsets. The pad byte is in the slot but not in the size stored in
  // the chunk header.
  return kChunkHeader + size + (size & 1);
}
uint64_t slotAt(const AviFile* f, uint64_t frame) { return kFirstChunkAt + frame * slotBytes(f); }
// The file's size with frames 0 .. count - 1 and their index.
uint64_t fileBytes(const AviFile* f, uint64_t count) { return slotAt(f, count) + kChunkHeader + count * kIndexEntry; }

// Frames never written below the highest written repeat the one before
// (black for frame 0); then the index in frame order and the headers.
void finish(AviFile* f) {
  // One past the highest frame written, so frames after it are left out. With only 0 and 3
  // written, count is 4 and frames 1 and 2 become copies of 0.
  uint32_t count = 0;
  for (size_t i = 0; i < f->written.size(); ++i)
    if (f->written[i]) count = uint32_t(i + 1);
  const uint64_t slot = slotBytes(f);
  std::vector<unsigned char> chunk;
  // Ascending order matters: slot i - 1 is already written or filled when slot i copies it, so a
  // picture carries across a gap of several frames.
  for (uint32_t i = 0; i < count && !f->failed; ++i) {
    if (f->written[i]) continue;
    chunk.assign(slot, 0);
    if (i > 0 && (fseeko(f->file, off_t(slotAt(f, i - 1)), SEEK_SET) != 0 ||
                  std::fread(chunk.data(), 1, chunk.size(), f->file) != chunk.size()))
      f->failed = true;
    // A black frame 0 starts as zeros and needs this chunk header; for a copied slot it rewrites
    // the same bytes.
    std::vector<unsigned char> head;
    putCode(head, fcc("00db"));
    put32(head, f->format.biSizeImage);
    std::copy(head.begin(), head.end(), chunk.begin());
    writeAt(f, slotAt(f, i), chunk);
  }
  const uint64_t moviEnd = slotAt(f, count);
  std::vector<unsigned char> index;
  putCode(index, fcc("idx1"));
  put32(index, count * kIndexEntry);
  for (uint32_t i = 0; i < count; ++i) {
    putCode(index, fcc("00db"));
    put32(index, AVIIF_KEYFRAME);
    // Counted from the 'movi' code, so frame 0 has offset 224 - 220 = 4.
    put32(index, uint32_t(slotAt(f, i) - kMoviCodeAt));
    put32(index, f->format.biSizeImage);
  }
  writeAt(f, moviEnd, index);
  const uint64_t fileEnd = moviEnd + index.size();
  // Without a stream dwRate and dwScale are still 0, and headers would divide by them.
  if (!f->hasVideo) return;
  std::vector<unsigned char> head;
  headers(f, count, head);
  // A RIFF size leaves out the code and size field before it, hence the 8. It fits 32 bits because
  // AVIStreamWrite checks the whole file, index included, against kRiffLimit.
  const uint32_t riffSize = uint32_t(fileEnd - 8);
  const uint32_t moviSize = uint32_t(moviEnd - (kMoviListAt + 8));
  std::memcpy(head.data() + 4, &riffSize, 4);
  std::memcpy(head.data() + kMoviListAt + 4, &moviSize, 4);
  writeAt(f, 0, head);
}

// Drops one reference; the last one fills the gaps, writes the index and headers, closes the
// stream and deletes the record, so f may be gone on return.
void releaseFile(AviFile* f) {
  if (--f->refs > 0) return;
  finish(f);
  std::fclose(f->file);
  delete f;
}

}  // namespace

// The count is only kept for platformAviInitCount; opening and writing do not depend on it.
void AVIFileInit(void) { ++gInitCount; }
void AVIFileExit(void) {
  if (gInitCount > 0) --gInitCount;
}
int platformAviInitCount(void) { return gInitCount; }

long AVIFileOpenA(PAVIFILE* file, const char* path, unsigned mode, void*) {
  if (!file) return AVIERR_BADPARAM;
  *file = nullptr;
  if (!path || (mode & (OF_WRITE | OF_CREATE)) != (OF_WRITE | OF_CREATE)) return AVIERR_BADPARAM;
  FILE* out = std::fopen(path, "w+b");  // read too: unwritten frames copy the one before
  if (!out) return AVIERR_FILEOPEN;
  auto* f = new AviFile;
  f->file = out;
  // Zeros hold the header's place until finish knows the frame count and sizes.
  const std::vector<unsigned char> reserved(kFirstChunkAt, 0);
  if (!writeAt(f, 0, reserved)) {
    std::fclose(out);
    delete f;
    return AVIERR_FILEWRITE;
  }
  *file = f;
  return AVIERR_OK;
}

long AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOA* info) {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!file || !info || info->fccType != fcc("vids") || info->dwRate == 0 || info->dwScale == 0 ||
      info->rcFrame.right <= info->rcFrame.left || info->rcFrame.bottom <= info->rcFrame.top)
    return AVIERR_BADPARAM;
  if (file->hasVideo) return AVIERR_UNSUPPORTED;
  auto* s = new AviStream;
  s->owner = file;
  file->hasVideo = true;
  // Copied, so the caller's record need not outlive the call. The copy supplies the header fields
  // at finish and the frame rectangle that the format must match.
  file->info = *info;
  ++file->refs;
  *stream = s;
  return AVIERR_OK;
}

// Nothing is compressed: the new stream shares the source's file, and frames written through
// either land in the same slots. A source that is itself compressed is refused.
long AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options, void*) {
  if (!compressed) return AVIERR_BADPARAM;
  *compressed = nullptr;
  if (!source || source->source || !options || options->fccType != fcc("vids")) return AVIERR_BADPARAM;
  if (options->fccHandler != 0 && options->fccHandler != fcc("DIB ")) return AVIERR_NOCOMPRESSOR;
  auto* s = new AviStream;
  s->owner = source->owner;
  s->source = source;
  ++source->refs;
  // Recorded on the file, so the stream header shows these values even if both streams are
  // released first.
  source->owner->info.fccHandler = options->fccHandler;
  source->owner->info.dwQuality = options->dwQuality;
  *compressed = s;
  return AVIERR_OK;
}

long AVIStreamSetFormat(PAVISTREAM stream, long position, const void* format, long size) {
  AviFile* s = videoOf(stream);
  if (!s || !format || position != 0 || size != long(sizeof(BITMAPINFOHEADER))) return AVIERR_BADPARAM;
  BITMAPINFOHEADER h;
  // Copied out because the caller's bytes need not be aligned for the structure.
  std::memcpy(&h, format, sizeof h);
  const RECT& r = s->info.rcFrame;
  // Width and height must equal the rectangle fixed at creation, so a repeated call cannot change
  // the image size and move slots already written. As that rectangle has positive sides, a
  // negative height is refused.
  if (h.biSize != sizeof h || h.biBitCount != 24 || h.biCompression != BI_RGB || h.biPlanes != 1 ||
      h.biWidth != r.right - r.left || h.biHeight != r.bottom - r.top)
    return AVIERR_BADFORMAT;
  const uint64_t bytes = ((uint64_t(h.biWidth) * 24 + 31) / 32) * 4 * uint64_t(h.biHeight);
  if (bytes > kRiffLimit || h.biSizeImage != imageSize(h)) return AVIERR_BADSIZE;
  s->format = h;
  s->formatSet = true;
  return AVIERR_OK;
}

// Writes one whole frame into its own slot; writing the same number again replaces the picture.
// The format must be set first, since it fixes the slot size.
long AVIStreamWrite(PAVISTREAM stream, long start, long samples, const void* buffer, long bytes, uint32_t,
                    long* samplesWritten, long* bytesWritten) {
  if (samplesWritten) *samplesWritten = 0;
  if (bytesWritten) *bytesWritten = 0;
  AviFile* f = videoOf(stream);
  if (!f || !f->formatSet || !buffer || samples != 1) return AVIERR_BADPARAM;
  if (start < 0 || uint64_t(start) >= f->info.dwLength) return AVIERR_BADPARAM;
  if (bytes != long(f->format.biSizeImage)) return AVIERR_BADSIZE;
  const size_t frame = size_t(start);
  // A frame beyond the end also counts the gap before it, as finish will fill those slots: frame 9
  // in an empty file is checked as ten frames.
  const uint64_t count = std::max<uint64_t>(f->written.size(), frame + 1);
  if (fileBytes(f, count) > kRiffLimit) return AVIERR_BADSIZE;
  std::vector<unsigned char> chunk;
  putCode(chunk, fcc("00db"));
  put32(chunk, uint32_t(bytes));
  const auto* in = static_cast<const unsigned char*>(buffer);
  chunk.insert(chunk.end(), in, in + bytes);
  chunk.resize(slotBytes(f), 0);
  if (!writeAt(f, slotAt(f, frame), chunk)) return AVIERR_FILEWRITE;
  // Marked only after the write succeeded, so finish does not take a failed frame for a real one.
  if (f->written.size() <= frame) f->written.resize(frame + 1, false);
  f->written[frame] = true;
  if (samplesWritten) *samplesWritten = 1;
  if (bytesWritten) *bytesWritten = bytes;
  return AVIERR_OK;
}

unsigned long AVIStreamRelease(PAVISTREAM stream) {
  if (!stream) return 0;
  if (--stream->refs > 0) return stream->refs;
  AviFile* owner = stream->owner;
  // A compressed stream gives back its source's reference, and the source, when its own last one
  // goes, gives back the file's. Releasing the file here for both would drop it twice.
  if (stream->source)
    AVIStreamRelease(stream->source);
  else
    releaseFile(owner);
  delete stream;
  return 0;
}

unsigned long AVIFileRelease(PAVIFILE file) {
  if (!file) return 0;
  // Taken before the release, which may delete the file.
  const unsigned long left = file->refs - 1;
  releaseFile(file);
  return left;
}
