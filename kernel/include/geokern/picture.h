// Pictures in memory (PICINFO) and the row-by-row image writers: 24-bit BMP,
// PICT version 2 with packed direct pixels, run-length encoded TGA and
// uncompressed TIFF in strips.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geokern/export.h"

// Formats of OpenPICINFO and SpoolBeginPICINFO.
enum PicFormat {
  kPicBMP = 0,
  kPicPICT = 1,
  kPicTGA = 2,
  kPicTIFF = 3,
};

// The largest picture any reader accepts, in bytes of its pixels (decoded,
// or a DIB's padded rows).  A run-length file can state a
// picture far larger than itself, so the readers refuse larger ones before
// allocating; 8192 x 8192 RGB pixels still fit.
constexpr int64_t kPictureMaxBytes = int64_t(1) << 28;

// A picture, top row first.  Pixels are 3 bytes (red, green, blue) in RGB
// mode, else one index into the palette.  Owned pixels (Alloc).
struct PICINFO {
  unsigned char* pixels;
  int width;
  int height;
  int mode;  // 1 RGB, 0 palette indices
  unsigned char red[256];
  unsigned char green[256];
  unsigned char blue[256];
  int width2;   // equal to width
  int height2;  // equal to height
  int unused[2];
};

// An open image writer.  Fields are the writer's own; callers hold the
// pointer only.  Offsets are 64-bit so that size checks never wrap.
struct PICSPOOL {
  const char* path;  // the caller's, not copied
  int format;        // PicFormat
  int width;
  int height;
  FILE* file;                   // the stream of output
  void* output;                 // the output file written beside path (kyrelplatform::OutputFile)
  int rowBytes;                 // PICT: 4 x width
  unsigned char* channels[3];   // PICT: the first holds 3 x width + 10 bytes, made at the first row
  unsigned char* packed;        // the encoded row: 4 x width + 10 bytes, made at the first row
  int64_t pixelOffset;          // BMP: 54; TIFF: where the strips start
  int rowsWritten;
  int rowsPerStrip;             // TIFF
  int stripCount;               // TIFF
  int64_t nextOffsetEntry;      // TIFF: where the next strip offset goes
  int64_t nextCountEntry;       // TIFF: where the next strip byte count goes
  int64_t stripStart;           // TIFF: file offset of the current strip
  int failed;                   // 0, else the errno of the first write, flush or seek that failed (EIO when it set none)
};

GEOKERN_BEGIN_C

// A zero-filled picture record (Alloc).
GEOKERN_API PICINFO* NewPICINFO(void);
// Reads the BMP file at path (format kPicBMP) into a new picture; null, with
// the last error set, when the file cannot be read or for any other format.
GEOKERN_API PICINFO* OpenPICINFO(const char* path, int format);
// Frees the pixels and the record; null: nothing.
GEOKERN_API void FreePICINFO(PICINFO* p);
// The colour of pixel (x, y), top row 0.  Coordinates outside the picture
// give black.
GEOKERN_API void GetPICINFO(const PICINFO* p, int x, int y, unsigned char rgb[3]);
GEOKERN_API void GetPICINFOSize(const PICINFO* p, int* width, int* height);

// Opens an output file for path (kyrelplatform/output_file.h: written
// beside it, taking its name only when whole) and writes the header of a
// width x height picture; a format outside 0..3 is taken as kPicBMP.
// Returns the writer (Alloc), or null with the last error set when the
// size is not positive, does not fit the format (PICT: width 2 to 4095 and
// height at most 32767; TGA: 65535 each; BMP, TIFF: under 4 GiB of file),
// or the path is refused (a device, socket, directory, a file of other
// hard links or one the process may not write) or the file cannot be made.
GEOKERN_API PICSPOOL* SpoolBeginPICINFO(const char* path, int format, int width, int height);
// Writes the next row (width pixels of red, green, blue), top row first;
// rows beyond the height are ignored.
GEOKERN_API void SpoolRowPICINFO(PICSPOOL* s, const unsigned char* row);
// Writes the trailer, syncs the file, renames it to its path and frees the
// writer.  Returns 1 when every write, the flush, the sync and the rename
// succeeded, else 0 (the last error set; the path keeps what it held).
GEOKERN_API int SpoolClosePICINFO(PICSPOOL* s);

// A row of a PICT direct-bits block: the width pixels (red, green, blue)
// split into kPictPlanes planes in planes (3 x width bytes of scratch), each
// plane packed by myPackBits, after their total packed length, a 16-bit
// big-endian word when the row's 4 x width bytes are more than
// kPictShortCountRowBytes, else one byte.  out needs 4 x width + 10 bytes;
// returns the bytes written there.  width is positive.
constexpr int kPictPlanes = 3;
constexpr int kPictShortCountRowBytes = 250;
GEOKERN_API int PackPICTRow(const unsigned char* rgb, int width, unsigned char* planes, unsigned char* out);

// The DirectBitsRect opcode and pixel map of a 32-bit picture width pixels
// wide (row bytes 4 x width, packed channel by channel) and height rows,
// its rows drawn from the source rectangle into the destination one (top,
// left, bottom, right), copy mode: kPictDirectBitsHeaderSize bytes into
// out.  The packed rows follow it.
constexpr int kPictDirectBitsHeaderSize = 70;
GEOKERN_API void PictDirectBitsHeader(int width, int height, const int16_t source[4], const int16_t destination[4],
                                      unsigned char out[kPictDirectBitsHeaderSize]);

// PackBits: packs count bytes from *src to *dst and advances both past what
// was read and written.  Packets hold at most 127 bytes; a run of two stays
// literal unless it ends the input.  *dst needs count + count / 127 + 2
// bytes.
GEOKERN_API void myPackBits(unsigned char** src, unsigned char** dst, int count);

GEOKERN_END_C
