// The BMP reader behind OpenPICINFO, and a BMP writer for pictures of 1, 4, 8
// or 24 bits with colour-table reduction.
#pragma once

#include <cstdio>

#include "geokern/export.h"
#include "geokern/picture.h"

// Colour styles of bmpWritePicture.
enum BmpColourStyle {
  kBmpFullColour = 0,
  kBmpGrey = 1,
  kBmpBlackWhite = 2,
};

GEOKERN_BEGIN_C

// Reads a Windows (info header of 40 bytes or more) or OS/2 (12-byte core
// header) bitmap of 1, 4, 8 or 24 bits, uncompressed or RLE8/RLE4, into p:
// 24-bit files give RGB pixels (mode 1), the others palette indices and the
// file's first 256 colours.  Bitmaps stored top row first (negative
// height), sides of 0 and pictures above kPictureMaxBytes are refused, as
// is any size that does not fit the file, an uncompressed file's pixel rows
// included.  Returns 1 when the picture was loaded (any pixels p held
// before are freed), also when its run-length data ends early (rows never
// reached stay 0, and the last error says so); else 0 with the last error
// set ("<file>: <why>"), p unchanged and nothing left allocated.
GEOKERN_API int bmpReadPICINFO(const char* path, PICINFO* p);
// Sets the last error to "<fileName>: <message>" and returns 0.
GEOKERN_API int bmpReportError(const char* fileName, const char* message);
// Writes a picture as a BMP file to stream: kind 1 RGB pixels (3 bytes),
// 0 indices into the colours-entry tables red, green and blue (at most 256
// are used).  Index pictures keep their distinct colours only and take 1
// bit a pixel for kBmpBlackWhite or at most 2 colours, 4 up to 16, else 8;
// kBmpGrey turns an RGB picture into 8-bit grey first.  Returns 0, or -1
// when the stream reports an error.
GEOKERN_API int bmpWritePicture(FILE* stream, const unsigned char* pixels, int kind, int width, int height,
                                const unsigned char* red, const unsigned char* green, const unsigned char* blue,
                                int colours, int colourStyle);

GEOKERN_END_C
