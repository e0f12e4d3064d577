// Device-independent bitmaps: packed DIBs (a 40-byte Windows or 12-byte core
// header, a colour table and the bits, bottom row first, rows padded to 4
// bytes) held in global-memory blocks, their BMP files and resources, and
// conversion to and from the platform's bitmaps.
//
// The platform types (HGLOBAL, HBITMAP, HDC, HPALETTE, HWND, RECT, the DIB
// headers) come from kyrelplatform/bitmap.h: users of this header also use
// the platform headers (CMake target kyrel_platform_headers).  A header
// pointer is the start of a locked DIB block.  Blocks returned are the
// caller's, released with GlobalFree; bitmaps with DeleteObject.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geokern/export.h"
#include "kyrelplatform/bitmap.h"
#include "kyrelplatform/resources.h"

// The largest colour count of a DIB (DibNumColors' 16 bits).
constexpr uint32_t kDibMaxColours = 65535;

GEOKERN_BEGIN_C

// Colour count: a core header's by its bits a pixel; a Windows header's
// colours used when not 0, else by bits a pixel (1: 2, 4: 16, 8: 256,
// others 0).  A 16-bit value.  0 for null.
GEOKERN_API uint16_t DibNumColors(const void* header);
// Bytes of the colour table: DibNumColors x 3 after a core header, x 4
// otherwise.
GEOKERN_API int PaletteSize(const void* header);
// The header's bits a pixel (core or Windows form).
GEOKERN_API int DibGetPaletteSize(const void* header);
// When the source has 4 or 8 bits a pixel, copies its colour table to just
// after the destination's header; nothing when either block is too small.
GEOKERN_API void DibCopyPalette(HGLOBAL destination, HGLOBAL source);
// Writes the file header's 14 bytes, little-endian; 1 when all were written.
GEOKERN_API int WriteMapFileHeaderandConvertFromDwordAlignToPacked(FILE* file, const BITMAPFILEHEADER* header);

// A zero-filled DIB: bits rounded to 1, 4, 8 or 24 (above 24: 4); for 8
// bits the table takes the palette's first 256 entries.  Null for sides
// that are not positive or a block of 4 GiB or more.
GEOKERN_API HGLOBAL CreateDIB(int width, int height, int bits, HPALETTE palette);
// A packed DIB read from the BMP file at the file's current position (a
// Windows header of 40 to 124 bytes, kept whole).  Null, the last error
// set, when the header, the table or the bits do not fit the file, the
// sides are not positive, the bits a pixel are not 1, 4, 8, 16, 24 or 32,
// the colour count is above what the bits a pixel index or above
// kDibMaxColours, or the rows take more than kPictureMaxBytes.
GEOKERN_API HGLOBAL ReadDIBFile(FILE* file);
// ReadDIBFile on the file at path; null when it cannot be opened.
GEOKERN_API HGLOBAL LoadDIB(const char* path);
// ReadDIBFile on the bytes of a bitmap-file resource.
GEOKERN_API HGLOBAL ReadDIBRsrc(void* module, const KYREL_RESOURCE* resource);
// Writes a DIB with a 40-byte header as a BMP file (created anew), storing
// the computed image size into an uncompressed DIB's header.  True when
// every write and the close succeeded; false (the last error set) for
// another header, a block shorter than its header says, or a failed write.
GEOKERN_API bool SaveDIB(HGLOBAL dib, const char* path);
// Writes a bitmap in its own format as a BMP file: 1 on success, else 0.
// The file is written beside path and takes its place only when whole: a
// failure leaves whatever path held (and no file where there was none).
// The context's selection is restored.
GEOKERN_API int SaveBmpFromDDB(HDC dc, HBITMAP bitmap, const char* path);
// A bitmap in the screen's format made from a DIB, or null.
GEOKERN_API HBITMAP DIBToBitmap(HGLOBAL dib);
// A packed DIB of the bitmap at bits a pixel (0: the bitmap's own), or null.
GEOKERN_API HGLOBAL DDBtoDIB(HBITMAP bitmap, int bits, HPALETTE palette);
// A bitmap holding the part of the screen under rect (clipped to the
// screen), or null for an empty rectangle or one off the screen.
GEOKERN_API HBITMAP CopyScreenToBitmap(HWND window, const RECT* rect);

GEOKERN_END_C
