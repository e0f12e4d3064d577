// Drawing on device contexts: pens, brushes, lines, text, filled
// rectangles, clipping and stretched DIBs, on the bitmap layer of
// kyrelplatform/bitmap.h (and on the printer's page, kyrelplatform/printer.h).
//
// Stand-in model:
// - The mapping mode is the identity: logical units are device pixels, y
//   grows downward (LPtoDP changes nothing).
// - A pen is geometric: its width in device units (0 or 1: one pixel),
//   its colour, and solid or a user style of on and off lengths.  A line
//   is drawn pixel by pixel (Bresenham) from the current position up to,
//   not including, its end point, each pixel a square of the pen's width;
//   the style's lengths count pixels along the line and restart with each
//   line.
// - Text uses one built-in font, DejaVu Sans at 12 points of the context's
//   resolution (the screen's and memory contexts' 72 dpi), its top at the
//   given y; pixels of at least half coverage take the text colour, and an
//   opaque background mode fills the text's box with the background colour
//   first.  Without the font file text draws nothing and fails.
// - Everything drawn is clipped to the surface and to the clip rectangle.
// - Stock objects are never freed (DeleteObject of one succeeds and does
//   nothing) and are not counted by platformObjectCount.
#pragma once

#include "kyrelplatform/bitmap.h"

typedef uint32_t COLORREF;  // 0x00BBGGRR
typedef void* HRGN;

struct POINT {
  int x, y;
};

struct LOGBRUSH {
  uint32_t lbStyle;
  COLORREF lbColor;
  uintptr_t lbHatch;
};

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t(c >> 16); }

// Pen styles (ExtCreatePen).
constexpr uint32_t PS_SOLID = 0;
constexpr uint32_t PS_NULL = 5;
constexpr uint32_t PS_USERSTYLE = 7;
constexpr uint32_t PS_STYLE_MASK = 0xF;
constexpr uint32_t PS_ENDCAP_FLAT = 0x200;
constexpr uint32_t PS_GEOMETRIC = 0x10000;
// Brush styles.
constexpr uint32_t BS_SOLID = 0;
constexpr uint32_t BS_NULL = 1;
// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// Raster operations of PatBlt.
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;
// Region kinds (IntersectClipRect, SelectClipRgn).
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
// GetDeviceCaps indices beyond bitmap.h's: dots per inch.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
// The resolution of the screen and of memory contexts.
constexpr int kScreenDotsPerInch = 72;

extern "C" {

// A geometric pen: style PS_GEOMETRIC | (PS_SOLID, PS_NULL or PS_USERSTYLE)
// with any end-cap and join bits, a solid brush's colour, and for
// PS_USERSTYLE 1 to 16 lengths, each at least 1.  Null otherwise.
KYREL_PLATFORM_API HGDIOBJ ExtCreatePen(uint32_t style, uint32_t width, const LOGBRUSH* brush, uint32_t count,
                                        const uint32_t* lengths);
KYREL_PLATFORM_API HGDIOBJ GetStockObject(int which);

// The current position moves to (x, y); the old one into *previous when
// given.  0 for an unknown context.
KYREL_PLATFORM_API int MoveToEx(HDC dc, int x, int y, POINT* previous);
// A line in the selected pen from the current position, which then moves
// to (x, y).  0 for an unknown context.
KYREL_PLATFORM_API int LineTo(HDC dc, int x, int y);
// length characters of text with the top-left of the first at (x, y); 0
// when the context is unknown or the font cannot be read.
KYREL_PLATFORM_API int TextOutA(HDC dc, int x, int y, const char* text, int length);
// The previous colour or mode; CLR_INVALID (0xFFFFFFFF) or 0 for an
// unknown context or mode.
KYREL_PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF colour);
KYREL_PLATFORM_API int SetBkMode(HDC dc, int mode);
// Fills a rectangle (width, height may be negative: it then extends left
// or up) with the selected brush (PATCOPY), black or white.  0 for an
// unknown context or operation.
KYREL_PLATFORM_API int PatBlt(HDC dc, int x, int y, int width, int height, uint32_t rop);
// Logical to device units: the identity.  0 for an unknown context.
KYREL_PLATFORM_API int LPtoDP(HDC dc, POINT* points, int count);

// The clip becomes its intersection with the rectangle (either corner
// order); NULLREGION when that is empty.  RGN_ERROR for an unknown context.
KYREL_PLATFORM_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// Only the null region is kept by this stand-in: it removes the clip.
KYREL_PLATFORM_API int SelectClipRgn(HDC dc, HRGN region);

// Draws source rectangle (xSrc, ySrc, wSrc, hSrc; y from the DIB's top row)
// of an uncompressed DIB scaled into the destination rectangle (nearest
// pixel).  SRCCOPY and DIB_RGB_COLORS only.  The rows drawn, 0 on failure.
KYREL_PLATFORM_API int StretchDIBits(HDC dc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                                     int wSrc, int hSrc, const void* bits, const BITMAPINFO* info, uint32_t usage,
                                     uint32_t rop);
}
