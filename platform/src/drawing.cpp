// Pens, brushes and the drawing calls on bitmaps; a printer context hands
// what it draws to its page (printer.cpp).
#include "kyrelplatform/drawing.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string_view>

#include "gdi_internal.h"

namespace kyrelgdi {

namespace {

// Limits the dash lengths ExtCreatePen accepts for one pen.
constexpr size_t kMaxStyleLengths = 16;
constexpr int kDefaultTextPoints = 12;
// A glyph pixel is inked from half coverage on (8-bit coverage).
constexpr unsigned kInkedCoverage = 128;
// kWhite also serves as the mask that strips the top byte from incoming colours.
constexpr COLORREF kBlack = 0, kWhite = 0xFFFFFF;

// Holds created pens only; the stock ones are statics in stockPen and stay out of this table and
// its count.
std::map<uintptr_t, Pen> gPens;
std::map<uintptr_t, Brush> gBrushes;

// Stock objects have fixed handles below every table handle.
constexpr uintptr_t kStockBase = 0x100;
HGDIOBJ stockHandle(int which) { return reinterpret_cast<HGDIOBJ>(kStockBase + uintptr_t(which)); }
// Only a range test. A handle inside the range may still name no object, so deleteDrawingObject
// also asks stockPen and stockBrush.
bool isStock(HGDIOBJ h) { return key(h) >= kStockBase && key(h) <= kStockBase + uintptr_t(NULL_PEN); }

Pen* stockPen(HGDIOBJ h) {
  static Pen white{0, 1, kWhite, false, {}}, black{0, 1, kBlack, false, {}}, none{0, 1, kBlack, true, {}};
  if (h == stockHandle(WHITE_PEN)) return &white;
  if (h == stockHandle(BLACK_PEN)) return &black;
  if (h == stockHandle(NULL_PEN)) return &none;
  return nullptr;
}

Brush* stockBrush(HGDIOBJ h) {
  static Brush white{0, kWhite, false}, black{0, kBlack, false}, none{0, kBlack, true};
  if (h == stockHandle(WHITE_BRUSH)) return &white;
  if (h == stockHandle(BLACK_BRUSH)) return &black;
  if (h == stockHandle(NULL_BRUSH)) return &none;
  return nullptr;
}

// Handles that are not in the table, such as stock ones or null, are passed over, so callers need
// not sort them out first.
template <typename T>
void adjustSelections(std::map<uintptr_t, T>& table, HGDIOBJ h, int by) {
  auto it = table.find(key(h));
  if (it != table.end()) it->second.selections += by;
}

// Puts object in a context's slot (null standing for the stock default);
// the one it replaces.
template <typename T>
HGDIOBJ swapSelection(std::map<uintptr_t, T>& table, HGDIOBJ* slot, HGDIOBJ stockDefault, HGDIOBJ object) {
  // An empty slot is reported as the stock default, so the caller gets a handle it can select
  // again later.
  HGDIOBJ previous = *slot ? *slot : stockDefault;
  adjustSelections(table, previous, -1);
  adjustSelections(table, object, 1);
  *slot = object;
  return previous;
}

// The rectangle a context may draw in on its surface: the surface, within
// the clip.  Empty (right <= left) when nothing can be drawn.
RECT drawable(const Context& c, const Bitmap& b) {
  RECT r{0, 0, b.width, b.height};
  if (c.clipped) {
    r.left = std::max(r.left, c.clip.left), r.top = std::max(r.top, c.clip.top);
    r.right = std::min(r.right, c.clip.right), r.bottom = std::min(r.bottom, c.clip.bottom);
  }
  return r;
}

// Right and bottom are exclusive. The 64-bit coordinates let glyph pixels far off the surface be
// tested without wrapping.
bool inside(const RECT& r, int64_t x, int64_t y) { return x >= r.left && y >= r.top && x < r.right && y < r.bottom; }

// The rectangle is cut to the area before the loops, so a huge one costs only its visible part,
// and one wholly outside runs no iteration.
void fillRect(Bitmap& b, const RECT& area, RECT r, COLORREF colour) {
  r.left = std::max(r.left, area.left), r.top = std::max(r.top, area.top);
  r.right = std::min(r.right, area.right), r.bottom = std::min(r.bottom, area.bottom);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) b.put(x, y, colour);
}

// Whether step i of a line is on under the pen's style.
bool dashOn(const Pen& pen, uint64_t total, int64_t step) {
  // Must come first: a solid pen has a total of 0, which the modulo below cannot take.
  if (pen.dashes.empty()) return true;
  // Reduces the step to one pattern period; the even lengths are dashes and the odd ones gaps.
  // With lengths 4 and 2, step 5 leaves phase 1 in the gap and is off, while step 6 starts over
  // and is on.
  uint64_t phase = uint64_t(step) % total;
  for (size_t k = 0;; k = (k + 1) % pen.dashes.size()) {
    if (phase < pen.dashes[k]) return k % 2 == 0;
    phase -= pen.dashes[k];
  }
}

// Bresenham's pixels of the line from one point up to the other (not
// included): the minor coordinate of step i is the nearest to the exact
// line.  Only the steps whose major coordinate can reach the drawable
// area (with the pen's reach) are walked, so a line far outside costs
// nothing; the style still counts from the start point.
void rasterLine(Bitmap& b, const Context& c, POINT from, POINT to) {
  const Pen& pen = currentPen(c);
  const RECT area = drawable(c, b);
  if (pen.null || area.right <= area.left || area.bottom <= area.top) return;
  // The difference of two int coordinates can exceed 32 bits.
  const int64_t dx = int64_t(to.x) - from.x, dy = int64_t(to.y) - from.y;
  const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  // A line without length draws nothing, and steps is a divisor further down.
  if (steps == 0) return;
  // The longer axis advances one pixel per step, which leaves no holes in the line; ties go to x.
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t major0 = xMajor ? from.x : from.y, majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t minor0 = xMajor ? from.y : from.x, minorDelta = xMajor ? dy : dx;
  // A pen of width 0 still draws one pixel.
  const int64_t reach = std::max(pen.width, 1);
  // Widened by the pen's reach, so a thick line whose centre runs just outside the area still inks
  // its edge.
  const int64_t low = (xMajor ? area.left : area.top) - reach, high = (xMajor ? area.right : area.bottom) + reach;
  // Steps whose major coordinate lies in [low, high].
  int64_t first = majorSign > 0 ? low - major0 : major0 - high;
  // For a line running backwards the bounds swap. From x = 100 to 0 with columns 0 to 50 and reach
  // 1, low is -1 and high is 51, so the steps run from 49 to 101 before the limits below.
  int64_t last = majorSign > 0 ? high - major0 : major0 - low;
  // Stopping at steps - 1 leaves out the end point, so the next segment of a polyline draws that
  // pixel.
  first = std::max<int64_t>(first, 0), last = std::min<int64_t>(last, steps - 1);
  const uint64_t total = std::accumulate(pen.dashes.begin(), pen.dashes.end(), uint64_t(0));
  // Splits the width around the centre, with the spare pixel of an even width going right and
  // down: width 4 gives 1 before and 2 after.
  const int64_t before = (reach - 1) / 2, after = reach / 2;
  for (int64_t i = first; i <= last; ++i) {
    if (!dashOn(pen, total, i)) continue;
    const int64_t major = major0 + majorSign * i;
    // Nearest minor coordinate: floor(i * delta / steps + 1/2), exactly.
    const int64_t num = 2 * i * minorDelta + steps;
    // Integer division truncates toward zero, so a negative numerator is rounded by hand to get a
    // floor. For 4 steps, delta -3 and i = 1, num is -2 and the result -1, the nearest to -0.75.
    const int64_t minor = minor0 + (num >= 0 ? num / (2 * steps) : -((-num + 2 * steps - 1) / (2 * steps)));
    const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
    // The pen's square is cut to the drawable area before its loops, so a very wide pen costs only
    // the pixels that show.
    const int64_t top = std::max<int64_t>(y - before, area.top), bottom = std::min<int64_t>(y + after, area.bottom - 1);
    const int64_t left = std::max<int64_t>(x - before, area.left), right = std::min<int64_t>(x + after, area.right - 1);
    for (int64_t py = top; py <= bottom; ++py)
      for (int64_t px = left; px <= right; ++px) b.put(int(px), int(py), pen.colour);
  }
}

// ---- The built-in font ----------------------------------------------------------------

class Font {
 public:
  Font() {
    // The face is opened only if the library started; ok_ needs both, and draw refuses to work
    // without it.
    ok_ = FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, KYREL_TEXT_FONT, 0, &face_) == 0;
  }
  ~Font() {
    // The face belongs to the library and goes first. Either pointer may still be null after a
    // failed start.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  // A copy would release the same FreeType handles twice.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Draws the text at its top-left (x, y) in the pixel height; false when
  // the font cannot be read.
  bool draw(Bitmap& b, const RECT& area, const Context& c, int x, int y, std::string_view text, int height) {
    // A width of 0 lets FreeType derive it from the height.
    if (!ok_ || FT_Set_Pixel_Sizes(face_, 0, FT_UInt(height)) != 0) return false;
    const FT_Size_Metrics& m = face_->size->metrics;
    // FreeType metrics are in 1/64 pixel, hence the shift by 6. The descender is negative below
    // the baseline, so it is negated to get a height.
    const int ascent = int(m.ascender >> 6), descent = int(-m.descender >> 6);
    // The background is painted before the glyphs, so the text width has to be measured in a pass
    // of its own.
    if (c.backgroundMode == OPAQUE)
      fillRect(b, area, RECT{x, y, x + advance(text), y + ascent + descent}, c.backgroundColour);
    int penX = x;
    for (unsigned char ch : text) {
      // A character that fails to load is skipped without moving the pen, and advance leaves it
      // out in the same way.
      if (FT_Load_Char(face_, ch, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      const FT_Bitmap& glyph = g->bitmap;
      for (unsigned row = 0; row < glyph.rows; ++row)
        for (unsigned col = 0; col < glyph.width; ++col) {
          if (glyph.buffer[size_t(row) * size_t(std::abs(glyph.pitch)) + col] < kInkedCoverage) continue;
          // The baseline lies at y + ascent and bitmap_top is the glyph's height above it: with y
          // 10, ascent 12 and bitmap_top 9, the first glyph row is 13.
          const int64_t px = int64_t(penX) + g->bitmap_left + col, py = int64_t(y) + ascent - g->bitmap_top + row;
          if (inside(area, px, py)) b.put(int(px), int(py), c.textColour);
        }
      penX += int(g->advance.x >> 6);
    }
    return true;
  }

 private:
  // Rounds each advance down to whole pixels exactly as draw does, so the background ends where
  // the pen stops.
  int advance(std::string_view text) {
    int width = 0;
    for (unsigned char ch : text)
      if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT) == 0) width += int(face_->glyph->advance.x >> 6);
    return width;
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  bool ok_ = false;
};

// Opened on first use and kept. A failed start is not retried, so later draws fail as well.
Font& font() {
  static Font f;
  return f;
}

}  // namespace

Pen* findPen(HGDIOBJ h) {
  if (Pen* p = stockPen(h)) return p;
  auto it = gPens.find(key(h));
  return it == gPens.end() ? nullptr : &it->second;
}

Brush* findBrush(HGDIOBJ h) {
  if (Brush* b = stockBrush(h)) return b;
  auto it = gBrushes.find(key(h));
  return it == gBrushes.end() ? nullptr : &it->second;
}

// Falls back to the black stock pen for an empty slot or a handle that no longer resolves, so
// callers can use the reference without a check.
const Pen& currentPen(const Context& c) {
  const Pen* p = c.pen ? findPen(c.pen) : nullptr;
  return p ? *p : *stockPen(stockHandle(BLACK_PEN));
}

// Same fallback as currentPen, with the white stock brush.
const Brush& currentBrush(const Context& c) {
  const Brush* b = c.brush ? findBrush(c.brush) : nullptr;
  return b ? *b : *stockBrush(stockHandle(WHITE_BRUSH));
}

// The table the handle resolves in decides which slot is replaced; a handle that is neither pen
// nor brush changes nothing and gives null.
HGDIOBJ selectDrawingObject(Context& c, HGDIOBJ object) {
  if (findPen(object)) return swapSelection(gPens, &c.pen, stockHandle(BLACK_PEN), object);
  if (findBrush(object)) return swapSelection(gBrushes, &c.brush, stockHandle(WHITE_BRUSH), object);
  return nullptr;
}

// Deleting a stock object reports success and removes nothing. A created pen or brush is refused
// while a context has it selected.
int deleteDrawingObject(HGDIOBJ object) {
  if (isStock(object) && (stockPen(object) || stockBrush(object))) return 1;
  if (auto it = gPens.find(key(object)); it != gPens.end()) {
    if (it->second.selections > 0) return 0;
    gPens.erase(it);
    return 1;
  }
  if (auto it = gBrushes.find(key(object)); it != gBrushes.end()) {
    if (it->second.selections > 0) return 0;
    gBrushes.erase(it);
    return 1;
  }
  return 0;
}

long drawingObjectCount() { return long(gPens.size() + gBrushes.size()); }

// dropContext calls this before erasing a context. Emptying the slots afterwards keeps a second
// call from lowering the counts again.
void deselectDrawingObjects(Context& c) {
  adjustSelections(gPens, c.pen, -1);
  adjustSelections(gBrushes, c.brush, -1);
  c.pen = c.brush = nullptr;
}

// Multiplies before dividing, so the integer division loses less than one pixel.
int textHeight(int dotsPerInch) { return kDefaultTextPoints * dotsPerInch / kPointsPerInch; }

}  // namespace kyrelgdi

using namespace kyrelgdi;

HGDIOBJ ExtCreatePen(uint32_t style, uint32_t width, const LOGBRUSH* brush, uint32_t count, const uint32_t* lengths) {
  const uint32_t kind = style & PS_STYLE_MASK;
  // Accepts geometric pens with a solid brush; the brush supplies only the colour.
  if (!(style & PS_GEOMETRIC) || !brush || brush->lbStyle != BS_SOLID) return nullptr;
  if (kind != PS_SOLID && kind != PS_NULL && kind != PS_USERSTYLE) return nullptr;
  // The width is stored as an int, so larger values would turn negative.
  if (width > uint32_t(INT32_MAX)) return nullptr;
  Pen pen{0, int(width), brush->lbColor & kWhite, kind == PS_NULL, {}};
  if (kind == PS_USERSTYLE) {
    if (!lengths || count == 0 || count > kMaxStyleLengths) return nullptr;
    // A zero length is refused; with that, a styled pen has a total above 0, which dashOn needs
    // for its modulo.
    if (std::any_of(lengths, lengths + count, [](uint32_t v) { return v == 0; })) return nullptr;
    pen.dashes.assign(lengths, lengths + count);
  }
  void* h = newHandle();
  // Entered in the table after the checks have passed, so a refused pen uses up no handle.
  gPens[key(h)] = std::move(pen);
  return h;
}

HGDIOBJ GetStockObject(int which) {
  HGDIOBJ h = stockHandle(which);
  // A number that names no stock pen or brush gives null, even if its handle lies in the stock
  // range.
  return stockPen(h) || stockBrush(h) ? h : nullptr;
}

int MoveToEx(HDC dc, int x, int y, POINT* previous) {
  Context* c = findContext(dc);
  if (!c) return 0;
  if (previous) *previous = c->position;
  c->position = POINT{x, y};
  return 1;
}

// Draws from the current position and then moves it. The position moves even when a memory context
// has no bitmap, so a following LineTo starts at the right place.
int LineTo(HDC dc, int x, int y) {
  Context* c = findContext(dc);
  if (!c) return 0;
  const POINT from = c->position, to{x, y};
  if (c->printer) printerLine(*c->printer, *c, from, to);
  else if (Bitmap* b = surface(dc)) rasterLine(*b, *c, from, to);
  c->position = to;
  return 1;
}

int TextOutA(HDC dc, int x, int y, const char* text, int length) {
  Context* c = findContext(dc);
  // Null text is accepted only together with length 0.
  if (!c || length < 0 || (length > 0 && !text)) return 0;
  if (c->printer) {
    printerText(*c->printer, *c, x, y, text, length);
    return 1;
  }
  Bitmap* b = surface(dc);
  // Having no surface counts as success; on a bitmap, 0 means the font could not be used.
  if (!b) return 1;
  return font().draw(*b, drawable(*c, *b), *c, x, y, std::string_view(text, size_t(length)),
                     textHeight(kScreenDotsPerInch))
             ? 1
             : 0;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  Context* c = findContext(dc);
  // Stored colours are masked to 24 bits here, so this error value cannot be mistaken for one of
  // them.
  if (!c) return 0xFFFFFFFF;
  const COLORREF previous = c->textColour;
  c->textColour = colour & kWhite;
  return previous;
}

int SetBkMode(HDC dc, int mode) {
  Context* c = findContext(dc);
  if (!c || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int previous = c->backgroundMode;
  c->backgroundMode = mode;
  return previous;
}

int PatBlt(HDC dc, int x, int y, int width, int height, uint32_t rop) {
  Context* c = findContext(dc);
  if (!c || (rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS)) return 0;
  const Brush& brush = currentBrush(*c);
  // A null brush paints nothing and still succeeds. BLACKNESS and WHITENESS do not look at the
  // brush.
  if (rop == PATCOPY && brush.null) return 1;
  const COLORREF colour = rop == BLACKNESS ? kBlack : rop == WHITENESS ? kWhite : brush.colour;
  // The far corner is computed in 64 bits and the corners are then sorted, so negative sizes
  // extend left or up: x 10 with width -4 covers 6 to 10.
  const int64_t x2 = int64_t(x) + width, y2 = int64_t(y) + height;
  const auto clampInt = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const RECT r{clampInt(std::min<int64_t>(x, x2)), clampInt(std::min<int64_t>(y, y2)),
               clampInt(std::max<int64_t>(x, x2)), clampInt(std::max<int64_t>(y, y2))};
  if (c->printer) printerFill(*c->printer, *c, r, colour);
  else if (Bitmap* b = surface(dc)) fillRect(*b, drawable(*c, *b), r, colour);
  return 1;
}

// Logical and device coordinates are the same here, so the points stay as they are and only the
// arguments are checked.
int LPtoDP(HDC dc, POINT* points, int count) { return findContext(dc) && count >= 0 && (points || !count) ? 1 : 0; }

// Sorts the corners, then narrows an existing clip, so repeated calls can only shrink it.
// SelectClipRgn with a null region is the way back.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  Context* c = findContext(dc);
  if (!c) return RGN_ERROR;
  RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  if (c->clipped) {
    r.left = std::max(r.left, c->clip.left), r.top = std::max(r.top, c->clip.top);
    r.right = std::min(r.right, c->clip.right), r.bottom = std::min(r.bottom, c->clip.bottom);
    // Disjoint rectangles intersect to an inverted one; this collapses it to an empty one. Left 50
    // and right 20 become 50 and 50.
    r.right = std::max(r.right, r.left), r.bottom = std::max(r.bottom, r.top);
  }
  c->clip = r;
  c->clipped = true;
  // Called after the new clip is stored, because the printer side is handed the context itself.
  if (c->printer) printerClip(*c->printer, *c);
  return r.right > r.left && r.bottom > r.top ? SIMPLEREGION : NULLREGION;
}

// Only a null region is accepted, and it removes the clip. The old rectangle stays in the context
// but is ignored while clipped is false.
int SelectClipRgn(HDC dc, HRGN region) {
  Context* c = findContext(dc);
  if (!c || region) return RGN_ERROR;
  c->clipped = false;
  if (c->printer) printerClip(*c->printer, *c);
  return SIMPLEREGION;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* info, uint32_t usage, uint32_t rop) {
  Context* c = findContext(dc);
  if (!c || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight <= 0 || !knownDepth(h.biBitCount) ||
      (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS))
    return 0;
  // Comparing with biWidth - wSrc instead of adding xSrc and wSrc avoids an int overflow. The
  // source rectangle must lie fully inside the image, so the sampling below needs no check.
  if (wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0 || xSrc < 0 || ySrc < 0 || xSrc > h.biWidth - wSrc ||
      ySrc > h.biHeight - hSrc)
    return 0;
  const int bpp = h.biBitCount;
  // A missing or too large biClrUsed stands for the full table of the depth.
  const int tableSize = bpp <= 8 ? (h.biClrUsed && h.biClrUsed < (1u << bpp) ? int(h.biClrUsed) : 1 << bpp) : 0;
  PixelView in{static_cast<const unsigned char*>(bits), h.biWidth, h.biHeight, bpp, info->bmiColors, tableSize, {}};
  if (h.biCompression == BI_BITFIELDS) std::copy_n(reinterpret_cast<const uint32_t*>(info->bmiColors), 3, in.masks);
  else defaultMasks(bpp, in.masks);
  // The far edges are added in 64 bits and capped at the int maximum.
  const RECT to{xDest, yDest, int(std::min<int64_t>(int64_t(xDest) + wDest, INT32_MAX)),
                int(std::min<int64_t>(int64_t(yDest) + hDest, INT32_MAX))};
  const RECT from{xSrc, ySrc, xSrc + wSrc, ySrc + hSrc};
  if (c->printer) {
    // The printer gets the unscaled image and both rectangles, so no pixels are sampled here.
    printerImage(*c->printer, *c, to, in, from);
    return hSrc;
  }
  Bitmap* b = surface(dc);
  if (!b) return 0;
  RECT area = drawable(*c, *b);
  // Limits the loops to the visible part of the destination. Sampling still counts from xDest and
  // yDest, so clipping does not shift the picture.
  area.left = std::max(area.left, to.left), area.top = std::max(area.top, to.top);
  area.right = std::min(area.right, to.right), area.bottom = std::min(area.bottom, to.bottom);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      // Takes the source pixel by integer division, without blending: stretching 2 columns to 4
      // reads columns 0, 0, 1, 1. The 64-bit product keeps large sizes from overflowing.
      const int sx = xSrc + int(int64_t(x - xDest) * wSrc / wDest), sy = ySrc + int(int64_t(y - yDest) * hSrc / hDest);
      const RGBQUAD q = in.rgbAt(sx, sy);
      b->put(x, y, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
    }
  return hSrc;
}
