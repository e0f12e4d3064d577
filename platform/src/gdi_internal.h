// The object tables behind the bitmap, drawing and printer stand-ins: one
// handle space for global blocks, bitmaps, palettes, pens, brushes and
// device contexts, so that a handle of one kind is refused where another
// is asked for.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "kyrelplatform/drawing.h"

namespace kyrelgdi {

constexpr int kPointsPerInch = 72;

void* newHandle();
inline uintptr_t key(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

size_t rowBytes(int width, int bits);
bool knownDepth(int bits);

// Rows of a DIB seen as colours; y counts from the top row.
struct PixelView {
  const unsigned char* rows;
  int width, height, bits;
  const RGBQUAD* colors;
  int colorCount;
  uint32_t masks[3];  // 16 and 32 bits: red, green, blue

  size_t stride() const { return rowBytes(width, bits); }
  const unsigned char* row(int y) const { return rows + size_t(height - 1 - y) * stride(); }
  RGBQUAD rgbAt(int x, int y) const;
};

void defaultMasks(int bits, uint32_t masks[3]);
// Stores a colour at (x, row from the bottom) of rows of the given depth;
// indexed depths take the nearest entry of colors.
void storeRgb(unsigned char* rows, int width, int bits, const std::vector<RGBQUAD>& colors, int x, int bottomRow,
              RGBQUAD c);

struct Bitmap {
  int width = 0, height = 0, bits = 0;
  std::vector<RGBQUAD> colors;  // 2^bits entries up to 8 bits
  std::vector<unsigned char> rows;
  int selections = 0;

  PixelView view() const {
    PixelView v{rows.data(), width, height, bits, colors.data(), int(colors.size()), {}};
    defaultMasks(bits, v.masks);
    return v;
  }
  // Stores a colour at (x, y), top row 0; nothing outside the bitmap.
  void put(int x, int y, COLORREF colour);
};

Bitmap* findBitmap(HGDIOBJ h);

struct Pen {
  int selections = 0;
  int width = 1;  // device units; 0 draws one pixel wide
  COLORREF colour = 0;
  bool null = false;
  std::vector<uint32_t> dashes;  // on, off, on, off... in device units; empty: solid
};

struct Brush {
  int selections = 0;
  COLORREF colour = 0;
  bool null = false;
};

Pen* findPen(HGDIOBJ h);
Brush* findBrush(HGDIOBJ h);

struct PrintJob;

struct Context {
  bool memory = false;
  HBITMAP selected = nullptr;  // memory contexts only
  HPALETTE palette = nullptr;
  HGDIOBJ pen = nullptr;    // null: the stock black pen
  HGDIOBJ brush = nullptr;  // null: the stock white brush
  COLORREF textColour = 0;
  int backgroundMode = OPAQUE;
  COLORREF backgroundColour = 0xFFFFFF;
  POINT position{0, 0};
  bool clipped = false;
  RECT clip{0, 0, 0, 0};  // device units, while clipped
  std::shared_ptr<PrintJob> printer;  // printer contexts only
};

Context* findContext(HDC h);
// The surface a context draws on; null for a memory context without
// bitmap and for a printer context.
Bitmap* surface(HDC dc);
HDC newContext(bool memory);
// Removes a context from the table (its bitmap deselected).
void dropContext(HDC dc);

// Pens and brushes in the object table (drawing.cpp): SelectObject and
// DeleteObject of a handle that is no bitmap or palette, the count of
// those alive, and a dropped context's selections released.
HGDIOBJ selectDrawingObject(Context& c, HGDIOBJ object);
int deleteDrawingObject(HGDIOBJ object);
long drawingObjectCount();
void deselectDrawingObjects(Context& c);

// The pen and brush a context draws with (the stock ones when none is
// selected).
const Pen& currentPen(const Context& c);
const Brush& currentBrush(const Context& c);

// ---- The printer's page (printer.cpp) ------------------------------------------------

int printerCaps(const PrintJob& job, int index);
void printerLine(PrintJob& job, const Context& c, POINT from, POINT to);
void printerText(PrintJob& job, const Context& c, int x, int y, const char* text, int length);
void printerFill(PrintJob& job, const Context& c, const RECT& r, COLORREF colour);
void printerImage(PrintJob& job, const Context& c, const RECT& to, const PixelView& in, const RECT& from);
void printerClip(PrintJob& job, const Context& c);
// A printer context deleted: a document still open is abandoned.
void printerDropped(PrintJob& job);

// ---- Text (drawing.cpp) --------------------------------------------------------------------

// The default font's height in device units at a resolution.
int textHeight(int dotsPerInch);

}  // namespace kyrelgdi
