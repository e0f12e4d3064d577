// The bitmap layer behind kyrelplatform/bitmap.h: handle tables for global
// memory blocks, bitmaps, palettes and device contexts, and pixel
// conversion between the DIB layouts.
#include "kyrelplatform/bitmap.h"

#include "gdi_internal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace kyrelgdi {

namespace {

// Sizes beyond this are refused: DIB sizes are 32-bit fields.
constexpr size_t kMaxBlockBytes = size_t(0xFFFFFFFFu);

// The same counter numbers memory blocks, bitmaps, palettes, contexts, pens and brushes, so a
// handle value belongs to one table at most. DeleteObject relies on this when it tries one table
// after another.
uintptr_t gNextHandle = 0x1000;

}  // namespace

// The counter only moves up, so a value is not handed out again after its object is deleted; a
// stale handle then misses in the tables instead of reaching a newer object.
void* newHandle() { return reinterpret_cast<void*>(gNextHandle++); }

// ---- Global memory ----------------------------------------------------------

struct Block {
  // GlobalLock hands out a pointer into this vector, so the vector must not be resized while locks
  // is above 0.
  std::vector<unsigned char> bytes;
  // Counts GlobalLock calls not yet matched by GlobalUnlock.
  int locks = 0;
};
// A std::map keeps its nodes in place, so a Block pointer stays valid while other blocks are added
// or freed. The tables below depend on the same property.
std::map<uintptr_t, Block> gBlocks;

// Looks up with find rather than operator[], which would create an entry for an unknown handle.
Block* findBlock(HGLOBAL h) {
  auto it = gBlocks.find(key(h));
  return it == gBlocks.end() ? nullptr : &it->second;
}

// ---- Bitmaps -----------------------------------------------------------------

size_t rowBytes(int width, int bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

// Callers check the depth here first, because the switches in rgbAt and storeRgb treat whatever
// they do not list as 32 bits.
bool knownDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}


// Cuts one colour field out of a pixel and scales it to 0..255; the mask's bits must be
// contiguous. With mask 0x03E0 and value 0x0200 the shift is 5, the width 5 and v 16, which gives
// 128 | 4 = 132.
uint8_t channel(uint32_t value, uint32_t mask) {
  // An empty mask would give a shift of 32, which is undefined for a 32-bit value, so the channel
  // reads as 0.
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int width = std::popcount(mask);
  const uint32_t v = (value & mask) >> shift;
  if (width >= 8) return uint8_t(v >> (width - 8));
  // Narrow channels repeat their bits into the low ones: 5 bits v give
  // v << 3 | v >> 2, so that the full value stays 255.
  uint32_t out = v << (8 - width);
  // Fields under 4 bits need several passes: a set 1-bit field goes 0x80, 0xC0, 0xE0 and so on,
  // reaching 0xFF after seven.
  for (int filled = width; filled < 8; filled += width) out |= out >> width;
  return uint8_t(out);
}

// Indexed depths set index and share the table lookup at the end; the deeper ones return straight
// from their case. Nothing here checks x and y, so callers must keep them inside the image.
RGBQUAD PixelView::rgbAt(int x, int y) const {
  const unsigned char* r = row(y);
  int index = 0;
  switch (bits) {
    // The leftmost pixel sits in the highest bit: x = 10 reads bit 5 of byte 1.
    case 1: index = (r[x >> 3] >> (7 - (x & 7))) & 1; break;
    case 4: index = (x & 1) ? (r[x >> 1] & 0xF) : (r[x >> 1] >> 4); break;
    case 8: index = r[x]; break;
    case 16: {
      // Put together byte by byte, low byte first, so the result depends on neither the host's
      // byte order nor alignment.
      const uint32_t v = r[2 * x] | (uint32_t(r[2 * x + 1]) << 8);
      // The masks are ordered red, green, blue while RGBQUAD starts with blue, hence the reversed
      // indices.
      return RGBQUAD{channel(v, masks[2]), channel(v, masks[1]), channel(v, masks[0]), 0};
    }
    case 24: return RGBQUAD{r[3 * x], r[3 * x + 1], r[3 * x + 2], 0};
    default: {
      uint32_t v = 0;
      // Copied rather than read through a cast, since the caller's buffer need not be aligned for
      // uint32_t.
      std::memcpy(&v, r + 4 * x, 4);
      return RGBQUAD{channel(v, masks[2]), channel(v, masks[1]), channel(v, masks[0]), 0};
    }
  }
  // A pixel may name an entry past a short colour table; it reads as black instead of running off
  // the table.
  return index < colorCount ? colors[index] : RGBQUAD{0, 0, 0, 0};
}

// 16 bits get the 5-5-5 layout that storeRgb writes, and other depths get 8-8-8. The copy size
// comes from a local array because masks is a pointer here.
void defaultMasks(int bits, uint32_t masks[3]) {
  const uint32_t m16[3] = {0x7C00, 0x03E0, 0x001F};
  const uint32_t m32[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  std::memcpy(masks, bits == 16 ? m16 : m32, sizeof m16);
}

// Linear search for the smallest squared RGB distance, with -1 meaning no candidate yet. The
// strict comparison lets the first of several equal entries win, and an empty table yields 0.
int nearestColor(const std::vector<RGBQUAD>& colors, RGBQUAD c) {
  int best = 0;
  long bestDistance = -1;
  for (size_t i = 0; i < colors.size(); ++i) {
    const long dr = long(colors[i].rgbRed) - c.rgbRed, dg = long(colors[i].rgbGreen) - c.rgbGreen,
               db = long(colors[i].rgbBlue) - c.rgbBlue;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) best = int(i), bestDistance = d;
  }
  return best;
}

// Stores one pixel, converting it to the target depth. bottomRow counts rows in memory order, the
// bottom row of the picture being 0, so callers with a top-down y pass height - 1 - y. The buffer
// must use the rowBytes stride, and the caller has already checked the position.
void storeRgb(unsigned char* rows, int width, int bits, const std::vector<RGBQUAD>& colors, int x, int bottomRow,
              RGBQUAD c) {
  unsigned char* r = rows + size_t(bottomRow) * rowBytes(width, bits);
  switch (bits) {
    case 1: {
      const int bit = 7 - (x & 7);
      // Clears and sets a single bit so the seven neighbouring pixels survive. The index must be 0
      // or 1, which holds because makeBitmap gives 1-bit bitmaps two colours.
      r[x >> 3] = uint8_t((r[x >> 3] & ~(1 << bit)) | (nearestColor(colors, c) << bit));
      break;
    }
    case 4:
      r[x >> 1] = (x & 1) ? uint8_t((r[x >> 1] & 0xF0) | nearestColor(colors, c))
                          : uint8_t((r[x >> 1] & 0x0F) | (nearestColor(colors, c) << 4));
      break;
    case 8: r[x] = uint8_t(nearestColor(colors, c)); break;
    case 16: {
      // Drops the low three bits of each channel: red 255 becomes 31 << 10 = 0x7C00, the red mask
      // of defaultMasks.
      const uint32_t v = ((c.rgbRed >> 3) << 10) | ((c.rgbGreen >> 3) << 5) | (c.rgbBlue >> 3);
      r[2 * x] = uint8_t(v), r[2 * x + 1] = uint8_t(v >> 8);
      break;
    }
    case 24: r[3 * x] = c.rgbBlue, r[3 * x + 1] = c.rgbGreen, r[3 * x + 2] = c.rgbRed; break;
    default: r[4 * x] = c.rgbBlue, r[4 * x + 1] = c.rgbGreen, r[4 * x + 2] = c.rgbRed, r[4 * x + 3] = 0; break;
  }
}

// Takes y from the top and ignores points off the bitmap. In a bitmap 10 high, y = 0 lands in
// memory row 9.
void Bitmap::put(int x, int y, COLORREF colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  storeRgb(rows.data(), width, bits, colors, x, height - 1 - y,
           RGBQUAD{GetBValue(colour), GetGValue(colour), GetRValue(colour), 0});
}

namespace {

struct Palette {
  std::vector<PALETTEENTRY> entries;
};

// Pointers into this map double as identities: handleOf finds a bitmap's handle by its address.
std::map<uintptr_t, Bitmap> gBitmaps;
std::map<uintptr_t, Palette> gPalettes;

}  // namespace

Bitmap* findBitmap(HGDIOBJ h) {
  auto it = gBitmaps.find(key(h));
  return it == gBitmaps.end() ? nullptr : &it->second;
}

// Built black on first use and shared by the contexts that are neither memory nor printer. It is
// not in gBitmaps, so it has no handle and platformObjectCount leaves it out.
Bitmap& screen() {
  static Bitmap s = [] {
    Bitmap b;
    b.width = kScreenWidth, b.height = kScreenHeight, b.bits = 24;
    b.rows.assign(rowBytes(b.width, 24) * size_t(b.height), 0);
    return b;
  }();
  return s;
}

// Returns a zeroed bitmap already entered in the table, or null with the table unchanged. Negative
// heights are refused, so top-down DIBs do not get through.
Bitmap* makeBitmap(int width, int height, int bits) {
  if (width <= 0 || height <= 0 || !knownDepth(bits)) return nullptr;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, rounded up to 16 bytes.
  const size_t bytes = rowBytes(width, bits) * size_t(height);
  // Dividing back exposes a product that wrapped around in size_t.
  if (bytes / size_t(height) != rowBytes(width, bits) || bytes > kMaxBlockBytes) return nullptr;
  // A bitmap too large for the memory left is refused, not thrown about.
  std::vector<unsigned char> rows;
  try {
    rows.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The handle and table entry come after the allocation has succeeded, so a refusal leaves
  // nothing to undo.
  void* h = newHandle();
  Bitmap& b = gBitmaps[key(h)];
  b.width = width, b.height = height, b.bits = bits;
  b.rows = std::move(rows);
  // Indexed bitmaps start with a grey ramp, for example entry 5 of 16 is 5 * 255 / 15 = 85. The
  // table has exactly 1 << bits entries, which keeps nearestColor's result within the pixel's
  // bits.
  if (bits <= 8) {
    const int n = 1 << bits;
    for (int i = 0; i < n; ++i) {
      const uint8_t g = uint8_t(i * 255 / (n - 1));
      b.colors.push_back(RGBQUAD{g, g, g, 0});
    }
  }
  return &b;
}

// Searches the whole table by address; the screen bitmap gives null.
HBITMAP handleOf(const Bitmap* b) {
  for (auto& [k, v] : gBitmaps)
    if (&v == b) return reinterpret_cast<HBITMAP>(k);
  return nullptr;
}

// ---- Device contexts ---------------------------------------------------------

namespace {

std::map<uintptr_t, Context> gContexts;

}  // namespace

Context* findContext(HDC h) {
  auto it = gContexts.find(key(h));
  return it == gContexts.end() ? nullptr : &it->second;
}

// Null means there is nothing to draw on: an unknown handle, a printer context, or a memory
// context without a live bitmap.
Bitmap* surface(HDC dc) {
  Context* c = findContext(dc);
  if (!c || c->printer) return nullptr;
  return c->memory ? findBitmap(c->selected) : &screen();
}

HDC newContext(bool memory) {
  void* h = newHandle();
  gContexts[key(h)].memory = memory;
  return h;
}

// Gives back the context's selections before erasing it. Otherwise its bitmap, pen and brush would
// keep a count above 0 and DeleteObject would go on refusing them.
void dropContext(HDC dc) {
  Context* c = findContext(dc);
  if (!c) return;
  if (Bitmap* b = findBitmap(c->selected)) --b->selections;
  deselectDrawingObjects(*c);
  gContexts.erase(key(dc));
}

namespace {

// Header fields describing a bitmap in its own format.
void describe(const Bitmap& b, BITMAPINFOHEADER* h) {
  h->biWidth = b.width;
  h->biHeight = b.height;
  h->biPlanes = 1;
  h->biBitCount = uint16_t(b.bits);
  // Tells the caller to leave room for three masks after the header, which GetDIBits fills in when
  // this value is still set.
  h->biCompression = (b.bits == 16 || b.bits == 32) ? BI_BITFIELDS : BI_RGB;
  // The cast loses nothing for table bitmaps, since makeBitmap refuses sizes beyond 32 bits.
  h->biSizeImage = uint32_t(rowBytes(b.width, b.bits) * size_t(b.height));
  h->biClrUsed = h->biClrImportant = 0;
}

}  // namespace
}  // namespace kyrelgdi

using namespace kyrelgdi;

// ---- Global memory ---------------------------------------------------------------

HGLOBAL GlobalAlloc(uint32_t, size_t bytes) {
  if (bytes == 0 || bytes > kMaxBlockBytes) return nullptr;
  void* h = newHandle();
  gBlocks[key(h)].bytes.assign(bytes, 0);
  return h;
}

// Keeps the handle and fills added bytes with zero. A locked block is refused because resizing
// could move the bytes under the pointer GlobalLock returned.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, uint32_t) {
  Block* b = findBlock(block);
  if (!b || b->locks > 0 || bytes == 0 || bytes > kMaxBlockBytes) return nullptr;
  b->bytes.resize(bytes, 0);
  return block;
}

void* GlobalLock(HGLOBAL block) {
  Block* b = findBlock(block);
  if (!b) return nullptr;
  ++b->locks;
  return b->bytes.data();
}

// Returns 1 while other locks remain; 0 covers both the last release and a block that was not
// locked.
int GlobalUnlock(HGLOBAL block) {
  Block* b = findBlock(block);
  if (!b || b->locks == 0) return 0;
  return --b->locks > 0;
}

size_t GlobalSize(HGLOBAL block) {
  const Block* b = findBlock(block);
  return b ? b->bytes.size() : 0;
}

// Null reports success; an unknown handle comes back unchanged.
HGLOBAL GlobalFree(HGLOBAL block) { return gBlocks.erase(key(block)) ? nullptr : block; }

long platformGlobalCount(void) { return long(gBlocks.size()); }

// ---- Bitmaps and palettes ----------------------------------------------------------

HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel, const void* rows) {
  if (planes != 1) return nullptr;
  Bitmap* b = makeBitmap(width, height, int(bitsPerPixel));
  if (!b) return nullptr;
  // Copies the full buffer, so rows must hold height rows in the padded layout, bottom row first.
  if (rows) std::memcpy(b->rows.data(), rows, b->rows.size());
  return handleOf(b);
}

// Replaces the leading entries without touching the pixel indices or growing the table. A count of
// 300 on an 8-bit bitmap stores and returns 256.
int platformSetBitmapColors(HBITMAP bitmap, const RGBQUAD* colors, int count) {
  Bitmap* b = findBitmap(bitmap);
  if (!b || b->bits > 8 || !colors || count < 0) return 0;
  const int n = std::min(count, int(b->colors.size()));
  std::copy(colors, colors + n, b->colors.begin());
  return n;
}

HPALETTE CreatePalette(const PALETTEENTRY* entries, int count) {
  if (!entries || count <= 0) return nullptr;
  void* h = newHandle();
  gPalettes[key(h)].entries.assign(entries, entries + count);
  return h;
}

unsigned GetPaletteEntries(HPALETTE palette, unsigned start, unsigned count, PALETTEENTRY* out) {
  auto it = gPalettes.find(key(palette));
  if (it == gPalettes.end() || !out) return 0;
  const auto& e = it->second.entries;
  // Must come before the subtraction, which would wrap for a start past the end. With 256 entries,
  // start 250 and count 10 give 6.
  if (start >= e.size()) return 0;
  const unsigned n = std::min<unsigned>(count, unsigned(e.size() - start));
  std::copy(e.begin() + start, e.begin() + start + n, out);
  return n;
}

int GetObject(HGDIOBJ object, int size, void* out) {
  const Bitmap* b = findBitmap(object);
  if (!b || !out || size < int(sizeof(BITMAP))) return 0;
  BITMAP d{0, b->width, b->height, int(rowBytes(b->width, b->bits)), 1, uint16_t(b->bits), nullptr};
  std::memcpy(out, &d, sizeof d);
  return int(sizeof d);
}

// Returns 0 for a bitmap still selected in a context; the selection has to be replaced or the
// context dropped first.
int DeleteObject(HGDIOBJ object) {
  if (const Bitmap* b = findBitmap(object)) {
    if (b->selections > 0) return 0;
    gBitmaps.erase(key(object));
    return 1;
  }
  if (gPalettes.erase(key(object))) return 1;
  return deleteDrawingObject(object);
}

long platformObjectCount(void) {
  return long(gBitmaps.size() + gPalettes.size() + gContexts.size()) + drawingObjectCount();
}

// ---- Device contexts ----------------------------------------------------------------------

HDC GetDC(HWND) { return newContext(false); }

// Takes only contexts that are neither memory nor printer; those two kinds go through DeleteDC.
int ReleaseDC(HWND, HDC dc) {
  const Context* c = findContext(dc);
  if (!c || c->memory || c->printer) return 0;
  dropContext(dc);
  return 1;
}

HDC CreateCompatibleDC(HDC) { return newContext(true); }

int DeleteDC(HDC dc) {
  const Context* c = findContext(dc);
  if (!c || !(c->memory || c->printer)) return 0;
  // The printer is told while the context still exists, as dropContext erases it.
  if (c->printer) printerDropped(*c->printer);
  dropContext(dc);
  return 1;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (!findContext(dc)) return nullptr;
  Bitmap* b = makeBitmap(width, height, 24);
  return b ? handleOf(b) : nullptr;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Context* c = findContext(dc);
  if (!c) return nullptr;
  // Pens and brushes branch off before the memory check, so screen and printer contexts can select
  // them too.
  if (object && !findBitmap(object)) return selectDrawingObject(*c, object);
  // A null object passes through here as a null bitmap and empties a memory context's selection.
  Bitmap* b = findBitmap(object);
  if (!c->memory) return nullptr;
  HGDIOBJ previous = c->selected;
  // Lowering the old count before raising the new one makes reselecting the same bitmap come out
  // even: 1, 0, 1.
  if (Bitmap* old = findBitmap(previous)) --old->selections;
  if (b) ++b->selections;
  c->selected = object;
  return previous;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, int) {
  Context* c = findContext(dc);
  if (!c) return nullptr;
  HPALETTE previous = c->palette;
  c->palette = palette;
  return previous;
}

unsigned RealizePalette(HDC dc) { return findContext(dc) ? 0 : ~0u; }

// Memory contexts report the screen's figures too, and an unknown index yields 0.
int GetDeviceCaps(HDC dc, int index) {
  const Context* c = findContext(dc);
  if (!c) return 0;
  if (c->printer) return printerCaps(*c->printer, index);
  if (index == HORZRES) return kScreenWidth;
  if (index == VERTRES) return kScreenHeight;
  if (index == LOGPIXELSX || index == LOGPIXELSY) return kScreenDotsPerInch;
  return 0;
}

// Each pixel goes through RGB, so the two surfaces may differ in depth. Pixels outside either
// surface are skipped, and the call still returns 1.
int BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, uint32_t rop) {
  Bitmap* to = surface(dst);
  const Bitmap* from = surface(src);
  if (!to || !from || rop != SRCCOPY) return 0;
  const PixelView in = from->view();
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const int sx = srcX + i, sy = srcY + j, dx = x + i, dy = y + j;
      if (sx < 0 || sy < 0 || sx >= from->width || sy >= from->height) continue;
      if (dx < 0 || dy < 0 || dx >= to->width || dy >= to->height) continue;
      storeRgb(to->rows.data(), to->width, to->bits, to->colors, dx, to->height - 1 - dy, in.rgbAt(sx, sy));
    }
  return 1;
}

// ---- DIB conversion ------------------------------------------------------------------

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, uint32_t init, const void* bits,
                       const BITMAPINFO* info, uint32_t) {
  if (!findContext(dc) || !header || header->biSize < sizeof(BITMAPINFOHEADER)) return nullptr;
  const int bpp = header->biBitCount;
  if (!knownDepth(bpp) || (header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS)) return nullptr;
  // The result has 24 bits whatever the source depth, so it needs no colour table.
  Bitmap* b = makeBitmap(header->biWidth, header->biHeight, 24);
  if (!b) return nullptr;
  if (!(init & CBM_INIT) || !bits) return handleOf(b);
  if (!info) {
    // The bitmap is already in the table and must be removed, or the failed call would leave it
    // behind.
    DeleteObject(handleOf(b));
    return nullptr;
  }
  // A biClrUsed of 0, or one not below the maximum, means a full table: at 4 bits, 10 gives 10
  // entries and 0 gives 16.
  const int tableSize = bpp <= 8 ? (header->biClrUsed && header->biClrUsed < (1u << bpp) ? int(header->biClrUsed)
                                                                                       : 1 << bpp)
                                 : 0;
  PixelView in{static_cast<const unsigned char*>(bits), header->biWidth, header->biHeight, bpp,
               info->bmiColors, tableSize, {}};
  // With BI_BITFIELDS the three masks occupy the place where the colour table would start.
  if (header->biCompression == BI_BITFIELDS)
    std::memcpy(in.masks, info->bmiColors, sizeof in.masks);
  else
    defaultMasks(bpp, in.masks);
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) storeRgb(b->rows.data(), b->width, 24, b->colors, x, b->height - 1 - y, in.rgbAt(x, y));
  return handleOf(b);
}

// Works in steps chosen by the arguments: null bits with a zero bit count describes the bitmap,
// null bits with a depth computes the buffer size for it, and real bits copies rows and returns
// their number.
int GetDIBits(HDC dc, HBITMAP bitmap, unsigned start, unsigned lines, void* bits, BITMAPINFO* info, uint32_t) {
  const Bitmap* b = findBitmap(bitmap);
  if (!findContext(dc) || !b || !info) return 0;
  BITMAPINFOHEADER* h = &info->bmiHeader;
  if (!bits) {
    if (h->biBitCount == 0) {
      describe(*b, h);
      return 1;
    }
    if (!knownDepth(h->biBitCount)) return 0;
    h->biSizeImage = uint32_t(rowBytes(b->width, h->biBitCount) * size_t(b->height));
    return 1;
  }
  const int target = h->biBitCount;
  // Rows are given only while the bitmap is not selected, in its own depth or converted to 24 or
  // 32 bits.
  if (b->selections > 0 || (target != b->bits && target != 24 && target != 32)) return 0;
  if (start >= unsigned(b->height)) return 0;
  const int count = int(std::min<unsigned>(lines, unsigned(b->height) - start));
  const size_t stride = rowBytes(b->width, target);
  auto* out = static_cast<unsigned char*>(bits);
  if (target == b->bits) {
    // start counts from the bottom row, matching memory order, so equal depths need one copy.
    std::memcpy(out, b->rows.data() + start * stride, size_t(count) * stride);
    // Writes the full table, so info needs room for 256 entries at 8 bits.
    if (b->bits <= 8) std::copy(b->colors.begin(), b->colors.end(), info->bmiColors);
    if (h->biCompression == BI_BITFIELDS) {
      uint32_t masks[3];
      defaultMasks(b->bits, masks);
      std::memcpy(info->bmiColors, masks, sizeof masks);
    }
  } else {
    // Output row r is picture row height - 1 - start - r: with height 100 and start 10, the first
    // row written is y = 89.
    const PixelView in = b->view();
    for (int r = 0; r < count; ++r)
      for (int x = 0; x < b->width; ++x)
        storeRgb(out, b->width, target, b->colors, x, r, in.rgbAt(x, b->height - 1 - int(start) - r));
  }
  return count;
}
