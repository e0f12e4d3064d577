// The BMP driver: the printed view drawn into an off-screen bitmap of the
// picture area and saved as a BMP file.
//
// Its road asks for the file first ("browser"), then for the area ("print"
// with "usersize": the answer's two corners fix the bitmap's size), then
// draws (PRST, the standard PRDO, PREN).  Lines are drawn in pens of the
// colour the host sets (white until it sets one), text always in white,
// on black.
//
// Refusals (alert kMsgOutputNotOpened, nothing drawn, no file): an area
// that is not positive or has a side above kMaxSide (the page's metrics
// are 16-bit), a bitmap that cannot be made, a save that fails (the file
// at the path is left as it was).  EXIT releases whatever a run ended
// early still holds.
#pragma once

#include "kyrelplatform/drawing.h"
#include "print/common/print_driver.h"

namespace bmpdrv {

// The largest side of the picture, in pixels.
constexpr int kMaxSide = 32767;
// The page the host draws on: screen pixels.
constexpr float kBmpDotsPerInch = 72.0f;
// The host's zoom for this driver: a factor (the other drivers give a
// percent); the stand-in host fits the view to the page whatever it is.
constexpr float kBmpZoom = 1.0f;

// Owned by the run: the path (Alloc'd) and the canvas from PRST to PREN.
struct BMP_STATE {
  char* path;
  HDC memory;
  HBITMAP bitmap;
  HGDIOBJ previousBitmap;
  int unused[2];
  int topLeft[2];
  int bottomRight[2];
  EXT_TOOL* tool;
};

int bmpOPEN(void** slot, TOOLEVENT* event);
int bmpEXIT(void** slot);
int bmpRTRN(void* state, TOOLEVENT* event);
int bmpPRST(void* state);
int bmpPREN(void* state);

void bmpColour(PRINTINFO* info, const unsigned char rgb[3]);
void bmpLine(PRINTINFO* info, int x1, int y1, int x2, int y2);
void bmpDottedLine(PRINTINFO* info, int x1, int y1, int x2, int y2);
void bmpDashDotLine(PRINTINFO* info, int x1, int y1, int x2, int y2);
void bmpText(PRINTINFO* info, int x, int y, const char* text);

}  // namespace bmpdrv
