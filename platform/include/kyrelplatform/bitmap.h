// Bitmaps, device contexts, palettes, the screen and global-memory blocks:
// the small subset of the Windows graphics interface that the kernel's
// device-independent bitmap code calls, on a bitmap layer of our own.
//
// Stand-in model:
// - A global-memory block is a handle into a table (never a pointer), so
//   that a stale or forged handle is refused instead of dereferenced.
// - A bitmap has a width, a height, 1, 4, 8, 16, 24 or 32 bits a pixel, a
//   colour table (up to 8 bits; a grey ramp until set) and its rows, kept
//   in the packed DIB layout: bottom row first, each row padded to 4 bytes;
//   16 bits are 5-5-5, 32 bits blue, green, red, unused.
// - The screen is one 24-bit bitmap of kScreenWidth x kScreenHeight pixels.
//   Every window covers the whole screen: the device context of any window
//   (or of none) draws on it.  A memory device context draws on the bitmap
//   selected into it.
// - Palettes are colour lists; selecting and realising them changes nothing
//   on this true-colour screen.
// The DIB structures below are byte layouts (little-endian, packed as the
// file formats have them): fixed-width fields, not natural types.
#pragma once

#include <cstddef>
#include <cstdint>

#define KYREL_PLATFORM_API __attribute__((visibility("default")))

typedef void* HGLOBAL;
typedef void* HGDIOBJ;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HPALETTE;
typedef void* HDC;
typedef void* HWND;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// GlobalAlloc flags.
constexpr uint32_t GMEM_MOVEABLE = 0x2;
constexpr uint32_t GMEM_ZEROINIT = 0x40;
constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Compression codes of a DIB.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

constexpr uint32_t DIB_RGB_COLORS = 0;
constexpr uint32_t CBM_INIT = 4;
constexpr uint32_t SRCCOPY = 0x00CC0020;
// GetDeviceCaps indices.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  uint16_t bfType;  // "BM": 0x4D42
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPCOREHEADER {
  uint32_t bcSize;
  uint16_t bcWidth;
  uint16_t bcHeight;
  uint16_t bcPlanes;
  uint16_t bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// A header followed by its colour table (or, for BI_BITFIELDS, three
// 4-byte masks red, green, blue in place of the first three entries).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
  uint8_t peRed, peGreen, peBlue, peFlags;
};

// A bitmap's description (GetObject).
struct BITMAP {
  int bmType;
  int bmWidth;
  int bmHeight;
  int bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;  // always null: the rows are not shared
};

struct RECT {
  int left, top, right, bottom;
};

extern "C" {

// ---- Global memory ------------------------------------------------------------
// Null on failure or for 0 bytes.  GMEM_ZEROINIT zero-fills.
KYREL_PLATFORM_API HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);
// Resizes an unlocked block (a locked one is refused), keeping its contents
// and zero-filling any growth with GMEM_ZEROINIT; returns the same handle,
// or null (the block unchanged) on failure.
KYREL_PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, uint32_t flags);
// The block's bytes, valid while it stays locked; null for an unknown handle.
KYREL_PLATFORM_API void* GlobalLock(HGLOBAL block);
// Returns true while locks remain.
KYREL_PLATFORM_API int GlobalUnlock(HGLOBAL block);
// The block's size; 0 for an unknown handle.
KYREL_PLATFORM_API size_t GlobalSize(HGLOBAL block);
// Null once released; the handle itself for an unknown handle.
KYREL_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL block);
// Blocks alive (for leak checks).
KYREL_PLATFORM_API long platformGlobalCount(void);

// ---- Bitmaps and palettes ------------------------------------------------------
// A bitmap of 1, 4, 8, 16, 24 or 32 bits a pixel; rows (packed DIB layout)
// copied in when given, else zero.  Planes must be 1.  Null otherwise.
KYREL_PLATFORM_API HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                                        const void* rows);
// Sets count entries of a bitmap of up to 8 bits a pixel; 0 otherwise.
KYREL_PLATFORM_API int platformSetBitmapColors(HBITMAP bitmap, const RGBQUAD* colors, int count);
KYREL_PLATFORM_API HPALETTE CreatePalette(const PALETTEENTRY* entries, int count);
// Copies up to count entries from start; returns how many.
KYREL_PLATFORM_API unsigned GetPaletteEntries(HPALETTE palette, unsigned start, unsigned count,
                                              PALETTEENTRY* out);
// Fills a BITMAP for a bitmap; returns the bytes written, 0 otherwise.
KYREL_PLATFORM_API int GetObject(HGDIOBJ object, int size, void* out);
// Frees a bitmap or palette not selected into a device context.
KYREL_PLATFORM_API int DeleteObject(HGDIOBJ object);
// GDI objects alive (for leak checks).
KYREL_PLATFORM_API long platformObjectCount(void);

// ---- Device contexts ---------------------------------------------------------------
KYREL_PLATFORM_API HDC GetDC(HWND window);
KYREL_PLATFORM_API int ReleaseDC(HWND window, HDC dc);
KYREL_PLATFORM_API HDC CreateCompatibleDC(HDC dc);
KYREL_PLATFORM_API int DeleteDC(HDC dc);
// A 24-bit bitmap (the screen's format) of that size.
KYREL_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Selects a bitmap (or, with null, none) into a memory device context;
// returns the one it replaces (null for a context's first), or null on
// failure.
KYREL_PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
KYREL_PLATFORM_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, int forceBackground);
KYREL_PLATFORM_API unsigned RealizePalette(HDC dc);
KYREL_PLATFORM_API int GetDeviceCaps(HDC dc, int index);
// Copies a rectangle between the contexts' surfaces (SRCCOPY only),
// clipped to both, converting colours.
KYREL_PLATFORM_API int BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                              uint32_t rop);

// ---- DIB conversion --------------------------------------------------------------------
// A bitmap in the screen's format made from a DIB: header, its colour table
// or masks in info, bits in the DIB layout.  Uncompressed DIBs only.
KYREL_PLATFORM_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, uint32_t init,
                                          const void* bits, const BITMAPINFO* info, uint32_t usage);
// Without bits: a header whose bit count is 0 is filled with the bitmap's
// own format (BI_BITFIELDS for 16 and 32 bits); otherwise only its image
// size is filled.  With bits: copies rows start .. start + lines - 1 at the
// header's bit count (the bitmap's own, or 24 or 32 from any) and the
// colour table or masks; the bitmap must not be selected into a context.
// Returns the rows copied (1 without bits), 0 on failure.
KYREL_PLATFORM_API int GetDIBits(HDC dc, HBITMAP bitmap, unsigned start, unsigned lines, void* bits,
                                 BITMAPINFO* info, uint32_t usage);

}
