// The movie writer over the platform's AVI file services.
#include "geokern/movie.h"

#include <cstring>

#include "geokern/binding.h"
#include "geokern/dib.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/prefs.h"
#include "geokern/strutil.h"
#include "geokern/types.h"
#include "kyrelplatform/avi.h"

struct MOVIE_HANDLES {
  PAVIFILE file;
  PAVISTREAM stream;      // uncompressed
  PAVISTREAM compressed;  // through the preferences' compressor
};

namespace {

constexpr int kFrameBits = 24;
constexpr uint32_t kInfoBytes = sizeof(BITMAPINFOHEADER);
constexpr int kQualityScale = 100;  // percent to the stream's 0 .. 10000

// Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 120 bits, giving (120 + 31) / 32
// = 4 units or 16 bytes, so two such rows take 32.
uint64_t frameBytes(int64_t width, int64_t height, int bits) {
  return uint64_t(((width * bits + 31) / 32) * 4) * uint64_t(height);
}

// Stops at the first failure and leaves whatever was opened in m->handles; movieOpenMovie then
// releases it through movieCloseMovie.
bool openStreams(MOVIE* m) {
  MOVIE_HANDLES* h = m->handles;
  const uint64_t image = frameBytes(m->width, m->height, kFrameBits);
  // The image size must fit the 32-bit biSizeImage and dwSuggestedBufferSize filled in below.
  if (!m->path || m->width <= 0 || m->height <= 0 || m->frameCount <= 0 || image > 0xFFFFFFFFull) return false;
  if (AVIFileOpenA(&h->file, UnixPath2MsDOSPath(m->path), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) return false;
  BITMAPINFOHEADER format{};
  format.biSize = kInfoBytes;
  format.biWidth = m->width;
  format.biHeight = m->height;
  format.biPlanes = 1;
  format.biBitCount = kFrameBits;
  format.biCompression = BI_RGB;
  format.biSizeImage = uint32_t(image);
  const PREFS* prefs = gPrefsPtr;
  AVISTREAMINFOA info{};
  info.fccType = fourcc("vids");
  info.dwScale = 1;
  info.dwRate = prefs && prefs->movieFrameRate > 0 ? uint32_t(prefs->movieFrameRate) : 0;
  info.dwLength = uint32_t(m->frameCount);
  info.dwSuggestedBufferSize = format.biSizeImage;
  info.rcFrame = RECT{0, 0, m->width, m->height};
  if (AVIFileCreateStreamA(h->file, &h->stream, &info) != AVIERR_OK) return false;
  AVICOMPRESSOPTIONS options{};
  options.fccType = fourcc("vids");
  options.fccHandler = prefs ? prefs->movieCompressor : 0;
  const int64_t quality = prefs ? int64_t(prefs->movieQuality) * kQualityScale : 0;
  // A negative preference becomes 0, because the unsigned cast would turn it into a huge quality.
  // A preference of 75 gives 7500.
  options.dwQuality = quality < 0 ? 0 : uint32_t(quality);
  options.dwFlags = AVICOMPRESSF_KEYFRAMES;
  if (AVIMakeCompressedStream(&h->compressed, h->stream, &options, nullptr) != AVIERR_OK) return false;
  // The format goes to the compressed stream, the one movieWriteFrame writes to, and has to be set
  // before the first frame.
  return AVIStreamSetFormat(h->compressed, 0, &format, long(kInfoBytes)) == AVIERR_OK;
}

// The frame's bits and their size when the DIB is a 24-bit uncompressed
// picture of the movie's size whose rows lie inside its block.
const unsigned char* frameBits(const MOVIE* m, const unsigned char* dib, size_t blockSize, long* bytes) {
  if (blockSize < kInfoBytes) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  // openStreams accepts only positive heights, so this comparison also rejects top-down DIBs,
  // whose biHeight is negative.
  if (h.biSize < kInfoBytes || h.biWidth != m->width || h.biHeight != m->height || h.biBitCount != kFrameBits ||
      h.biCompression != BI_RGB || h.biPlanes != 1)
    return nullptr;
  const uint64_t at = uint64_t(h.biSize) + uint64_t(PaletteSize(dib));
  const uint64_t size = frameBytes(h.biWidth, h.biHeight, h.biBitCount);
  // With a 40-byte header, no palette and 32 bytes of rows, the block must hold at least 72 bytes.
  if (at + size > blockSize) return nullptr;
  *bytes = long(size);
  return dib + at;
}

}  // namespace

MOVIE* movieOpenMovie(const char* path, int, int width, int height, int frameCount) {
  auto* m = static_cast<MOVIE*>(Alloc(1, sizeof(MOVIE)));
  m->frameCount = frameCount;
  m->width = width;
  m->height = height;
  m->path = path ? strcatvar(nullptr, path, nullptr) : nullptr;
  m->handles = static_cast<MOVIE_HANDLES*>(Alloc(1, sizeof(MOVIE_HANDLES)));
  // Comes before openStreams so that the AVIFileExit in movieCloseMovie is balanced on the failure
  // path as well.
  AVIFileInit();
  if (openStreams(m)) return m;
  _KRUN_alrtAlert(kMovieOpenAlert);
  movieCloseMovie(m);
  return nullptr;
}

int movieWriteFrame(MOVIE* m, const HOST_BITMAP* frame, int frameIndex) {
  if (!m || !frame) {
    _KRUN_alrtAlert(kMovieFrameAlert);
    return 0;
  }
  bool ok = false;
  // The lock is held until the write returns, since bits points into the locked block. A failed
  // lock leaves ok false and ends in the alert.
  if (auto* dib = static_cast<const unsigned char*>(GlobalLock(frame->dib))) {
    long bytes = 0;
    const unsigned char* bits = frameBits(m, dib, GlobalSize(frame->dib), &bytes);
    // The tests run in order, so a rejected picture or an index outside 0 to frameCount - 1 never
    // reaches the stream.
    ok = bits && frameIndex >= 0 && frameIndex < m->frameCount &&
         AVIStreamWrite(m->handles->compressed, frameIndex, 1, bits, bytes, AVIIF_KEYFRAME, nullptr, nullptr) ==
             AVIERR_OK;
    GlobalUnlock(frame->dib);
  }
  if (!ok) _KRUN_alrtAlert(kMovieFrameAlert);
  return ok ? 1 : 0;
}

// Also serves a movie that opened only in part: handles start zeroed, so each null test skips what
// was never created. Streams are released before their file, and the library is closed after both.
void movieCloseMovie(MOVIE* m) {
  if (!m) return;
  if (MOVIE_HANDLES* h = m->handles) {
    if (h->stream) AVIStreamRelease(h->stream);
    if (h->compressed) AVIStreamRelease(h->compressed);
    if (h->file) AVIFileRelease(h->file);
  }
  AVIFileExit();
  Free(m->path);
  Free(m->handles);
  Free(m);
}
