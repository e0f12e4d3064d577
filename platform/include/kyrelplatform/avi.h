// AVI file services: the subset of the Windows video-file interface that the
// kernel's movie writer calls, on a small RIFF AVI writer of our own.
//
// Stand-in model:
// - One video stream a file, uncompressed: frames are 24-bit packed DIB bits
//   (bottom row first, rows padded to 4 bytes), one '00db' chunk each.
// - The only "compressors" are the uncompressed handlers: 0 and 'DIB '.
//   Any other handler makes AVIMakeCompressedStream fail.
// - Frames are written by frame number in any order; writing a number again
//   replaces that frame.  When the file is released, frames 0 .. highest
//   written are stored and indexed ('idx1') in frame order, a number never
//   written repeating the frame before it (black for frame 0), and the
//   headers are patched with that frame count.
// - A file never grows past 4 GiB (RIFF sizes are 32-bit): a frame whose
//   number would take it there is refused.
// Four-character codes are passed with their first character in the most
// significant byte (FOURCC('v','i','d','s')) and written in character order.
#pragma once

#include <cstdint>

#include "kyrelplatform/bitmap.h"

typedef struct AviFile* PAVIFILE;
typedef struct AviStream* PAVISTREAM;

constexpr long AVIERR_OK = 0;
constexpr long AVIERR_UNSUPPORTED = long(int32_t(0x80044065u));
constexpr long AVIERR_BADFORMAT = long(int32_t(0x80044066u));
constexpr long AVIERR_BADPARAM = long(int32_t(0x8004406Au));
constexpr long AVIERR_BADSIZE = long(int32_t(0x8004406Bu));
constexpr long AVIERR_FILEWRITE = long(int32_t(0x8004406Eu));
constexpr long AVIERR_FILEOPEN = long(int32_t(0x8004406Fu));
constexpr long AVIERR_NOCOMPRESSOR = long(int32_t(0x80044071u));

constexpr unsigned OF_WRITE = 0x0001;
constexpr unsigned OF_CREATE = 0x1000;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
constexpr uint32_t AVICOMPRESSF_KEYFRAMES = 0x4;

struct AVISTREAMINFOA {
  uint32_t fccType;
  uint32_t fccHandler;
  uint32_t dwFlags;
  uint32_t dwCaps;
  uint16_t wPriority;
  uint16_t wLanguage;
  uint32_t dwScale;
  uint32_t dwRate;  // frames a second = dwRate / dwScale
  uint32_t dwStart;
  uint32_t dwLength;  // frames announced: frame numbers run 0 .. dwLength - 1
  uint32_t dwInitialFrames;
  uint32_t dwSuggestedBufferSize;
  uint32_t dwQuality;
  uint32_t dwSampleSize;
  RECT rcFrame;
  uint32_t dwEditCount;
  uint32_t dwFormatChangeCount;
  char szName[64];
};

struct AVICOMPRESSOPTIONS {
  uint32_t fccType;
  uint32_t fccHandler;
  uint32_t dwKeyFrameEvery;
  uint32_t dwQuality;  // 0 .. 10000, written as the stream's quality
  uint32_t dwBytesPerSecond;
  uint32_t dwFlags;
  void* lpFormat;
  uint32_t cbFormat;
  void* lpParms;
  uint32_t cbParms;
  uint32_t dwInterleaveEvery;
};

extern "C" {

// Opens and closes the library; every open is paired with a close.
KYREL_PLATFORM_API void AVIFileInit(void);
KYREL_PLATFORM_API void AVIFileExit(void);
// Opens the library's count (for tests).
KYREL_PLATFORM_API int platformAviInitCount(void);

// Creates (or truncates) the file; mode must hold OF_WRITE | OF_CREATE.
KYREL_PLATFORM_API long AVIFileOpenA(PAVIFILE* file, const char* path, unsigned mode, void* handler);
// The file's video stream: type 'vids', rate and scale above 0, a
// non-empty frame rectangle; one stream a file.
KYREL_PLATFORM_API long AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOA* info);
// A stream writing through source with a handler of 0 or 'DIB '.
KYREL_PLATFORM_API long AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source,
                                                const AVICOMPRESSOPTIONS* options, void* classId);
// At position 0 only: a 40-byte header, 24 bits, uncompressed, the stream
// rectangle's size, and its image size.
KYREL_PLATFORM_API long AVIStreamSetFormat(PAVISTREAM stream, long position, const void* format, long size);
// One frame (samples 1) of exactly the format's image size at frame number
// start (0 .. dwLength - 1).
KYREL_PLATFORM_API long AVIStreamWrite(PAVISTREAM stream, long start, long samples, const void* buffer, long bytes,
                                       uint32_t flags, long* samplesWritten, long* bytesWritten);
// Reference-counted releases; the file is finished and closed when the
// file and its streams are all released.  Return the references left.
KYREL_PLATFORM_API unsigned long AVIStreamRelease(PAVISTREAM stream);
KYREL_PLATFORM_API unsigned long AVIFileRelease(PAVIFILE file);

}
