// The PICT driver's core: PRST and PREN of its print run and the hooks
// that write the view as QuickDraw version 2 opcodes, big-endian.
//
// Coordinates are device pixels clamped to +-kPictCoordLimit; a text keeps
// its first kPictMaxText bytes; a facet of more than kPictMaxPolygonPoints
// points is drawn as lines; a bitmap is drawn in strips at most
// kPictMaxStrip pixels wide, a missing row black, and a bitmap without
// pixels not at all.
#pragma once

#include "print/common/print_driver.h"

namespace pictdrv {

constexpr int kPictCoordLimit = 32000;
constexpr int kPictMaxText = 255;
// A polygon's size word holds 10 + 4 x (points + 1).
constexpr int kPictMaxPolygonPoints = 16380;
// The 14 bits of a pixel map's row bytes hold 4 x width.
constexpr int kPictMaxStrip = 4095;

// The font of texts: the host keeps no print font, so Geneva at 10 points
// (at 72 dpi), plain.
constexpr int kPictFontId = 3;
constexpr int kPictFontSize = 10;
constexpr int kPictFontFace = 0;

int pictPRST(void* state);
int pictPREN(void* state);

void pictColour(PRINTINFO* info, const unsigned char rgb[3]);
void pictLine(PRINTINFO* info, int x1, int y1, int x2, int y2);
void pictText(PRINTINFO* info, int x, int y, const char* text);
void pictFillRect(PRINTINFO* info, const unsigned char rgb[3], const short rect[4]);
void pictShape(PRINTINFO* info, GEN3D* shape);
// bitmap is a HOST_BITMAP.
void pictBitmap(PRINTINFO* info, int x, int y, void* bitmap);

}  // namespace pictdrv
