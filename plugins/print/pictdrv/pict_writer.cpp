// The PICT driver: a 512-byte preamble, the version 2 header with the page
// as frame, one opcode per drawing call, the end opcode.
#include "pictdrv/pict_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/picture.h"
#include "geokern/projection.h"

namespace pictdrv {

namespace {

using printdrv::printOutput;

constexpr int kPreamble = 512;
constexpr unsigned kOpClip = 0x0001;
constexpr unsigned kOpTextFont = 0x0003;
constexpr unsigned kOpTextFace = 0x0004;
constexpr unsigned kOpTextSize = 0x000D;
constexpr unsigned kOpVersion = 0x0011;
constexpr unsigned kVersion2 = 0x02FF;
constexpr unsigned kOpForeColour = 0x001A;
constexpr unsigned kOpLine = 0x0020;
constexpr unsigned kOpLongText = 0x0028;
constexpr unsigned kOpPaintRect = 0x0031;
constexpr unsigned kOpFramePoly = 0x0070;
constexpr unsigned kOpPaintPoly = 0x0071;
constexpr unsigned kOpEnd = 0x00FF;
constexpr unsigned kOpHeader = 0x0C00;
constexpr uint32_t kHeaderVersion = 0xFFFFFFFF;
constexpr int kHeaderReservedLongs = 5;
constexpr unsigned kClipRegionSize = 10;
// A polygon's size: its own word and bounds, then 4 bytes a point.
constexpr int kPolygonFixedSize = 10;
constexpr int kPointSize = 4;
// A colour channel byte b is the 16-bit channel b x 257.
constexpr unsigned kChannelScale = 257;
constexpr double kPointsPerInch = 72.0;
// Readers take rows of fewer than 8 bytes for unpacked ones: a strip is
// stored at least this wide and cropped by its source rectangle.
constexpr int kMinStoredWidth = 2;
constexpr int kMaxRows = 32767;
// The row buffer's room beyond 4 x width (PackPICTRow's worst case).
constexpr int kPackedSlack = 10;

const unsigned char kBlack[3] = {0, 0, 0};

// Bytes written since the file began: the bitmap block pads to an even
// offset.
int64_t gWritten = 0;

void putBytes(const void* data, size_t size) {
  if (kyrelplugin::OutputFile* out = printOutput()) out->write(data, size);
  gWritten += int64_t(size);
}

void putByte(unsigned value) {
  const unsigned char b = static_cast<unsigned char>(value);
  putBytes(&b, 1);
}

void putWord(int value) {
  const int16_t v = static_cast<int16_t>(value);
  Reverse_write(&v, 1, 2);
  putBytes(__dosBuf, 2);
}

void putLong(uint32_t value) {
  Reverse_write(&value, 1, 4);
  putBytes(__dosBuf, 4);
}

int clampCoord(int64_t v) { return int(std::clamp<int64_t>(v, -kPictCoordLimit, kPictCoordLimit)); }

void putPoint(int64_t x, int64_t y) {
  putWord(clampCoord(y));
  putWord(clampCoord(x));
}

// top, left, bottom, right
void putRect(int64_t top, int64_t left, int64_t bottom, int64_t right) {
  putPoint(left, top);
  putPoint(right, bottom);
}

bool colourFlag(PRINTINFO* info) {
  const printdrv::PRINT_STATE* s = printdrv::printState(info);
  return s && s->tool && s->tool->colour;
}

void putColour(PRINTINFO* info, const unsigned char rgb[3]) {
  putWord(kOpForeColour);
  const bool colour = colourFlag(info);
  for (int c = 0; c < 3; ++c) putWord(colour ? int(rgb[c] * kChannelScale) : 0);
}

// A facet as a polygon, framed or painted, its first point repeated.
void putPolygon(const std::vector<PROJ_POINT>& points, bool painted) {
  int top = kPictCoordLimit, left = kPictCoordLimit, bottom = -kPictCoordLimit, right = -kPictCoordLimit;
  for (const PROJ_POINT& p : points) {
    top = std::min(top, clampCoord(p.y));
    left = std::min(left, clampCoord(p.x));
    bottom = std::max(bottom, clampCoord(p.y));
    right = std::max(right, clampCoord(p.x));
  }
  putWord(painted ? kOpPaintPoly : kOpFramePoly);
  putWord(kPolygonFixedSize + kPointSize * int(points.size() + 1));
  putRect(top, left, bottom, right);
  for (const PROJ_POINT& p : points) putPoint(p.x, p.y);
  putPoint(points.front().x, points.front().y);
}

void putPolygonAsLines(PRINTINFO* info, const std::vector<PROJ_POINT>& points) {
  for (size_t i = 0; i < points.size(); ++i) {
    const PROJ_POINT& a = points[i];
    const PROJ_POINT& b = points[(i + 1) % points.size()];
    pictLine(info, a.x, a.y, b.x, b.y);
  }
}

void putMesh(PRINTINFO* info, REP3D* obj) {
  putColour(info, kBlack);
  const bool colour = colourFlag(info);
  const printdrv::PRINT_STATE* s = printdrv::printState(info);
  std::vector<PROJ_POINT> points;
  for (const printdrv::PAINTED_FACET& f : printdrv::paintersOrder(obj)) {
    if (colour) {
      unsigned char shade[3];
      printdrv::facetShade(s->tool, obj, f.depth, printdrv::ShadeRounding::kWhole, shade);
      putColour(info, shade);
    }
    points.resize(size_t(f.facet[0]));
    for (int i = 0; i < f.facet[0]; ++i) Project_POINT3D(&points[size_t(i)], &obj->points[f.facet[i + 1]]);
    if (f.facet[0] > kPictMaxPolygonPoints) putPolygonAsLines(info, points);
    else putPolygon(points, colour);
  }
}

// One DirectBitsRect block of columns [from, from + width) of the bitmap,
// drawn at (x, y).
void putBitmapStrip(const HOST_BITMAP* b, int x, int y, int from, int width) {
  const int stored = std::max(width, kMinStoredWidth);
  const int rowBytes = 4 * stored;
  // A strip taller than a rectangle holds is refused by pictBitmap.
  const int16_t source[4] = {0, 0, int16_t(b->height), int16_t(width)};
  const int16_t destination[4] = {int16_t(clampCoord(y)), int16_t(clampCoord(int64_t(x) + from)),
                                  int16_t(clampCoord(int64_t(y) + b->height)),
                                  int16_t(clampCoord(int64_t(x) + from + width))};
  unsigned char block[kPictDirectBitsHeaderSize];
  PictDirectBitsHeader(stored, b->height, source, destination, block);
  putBytes(block, sizeof block);
  std::vector<unsigned char> pixels(size_t(stored) * 3), planes(size_t(stored) * kPictPlanes),
      packed(size_t(rowBytes) + kPackedSlack);
  for (int row = 0; row < b->height; ++row) {
    // A row the host cannot give is black: the block announced its height.
    std::fill(pixels.begin(), pixels.end(), 0);
    if (auto* rgb = static_cast<unsigned char*>(_TRUN_devGetScreenRow(const_cast<HOST_BITMAP*>(b), row))) {
      std::memcpy(pixels.data(), rgb + size_t(from) * 3, size_t(width) * 3);
      Free(rgb);
    }
    for (int c = width; c < stored; ++c) std::memcpy(&pixels[size_t(c) * 3], &pixels[size_t(width - 1) * 3], 3);
    putBytes(packed.data(), size_t(PackPICTRow(pixels.data(), stored, planes.data(), packed.data())));
  }
  if (gWritten % 2) putByte(0);
}

}  // namespace

int pictPRST(void* state) {
  const printdrv::DRIVER_HOOKS hooks{pictColour, pictLine, pictText, pictFillRect, pictShape, pictBitmap};
  if (!printdrv::printBegin(static_cast<printdrv::PRINT_STATE*>(state), hooks)) return 0;
  gWritten = 0;
  short page[4] = {};
  _TRUN_printGetPage(printInfos, page);
  const std::vector<unsigned char> zeros(kPreamble, 0);
  putBytes(zeros.data(), zeros.size());
  putWord(0);
  putRect(page[1], page[0], page[3], page[2]);
  putWord(kOpVersion);
  putWord(kVersion2);
  putWord(kOpHeader);
  putLong(kHeaderVersion);
  for (int i = 0; i < kHeaderReservedLongs; ++i) putLong(0);
  putWord(kOpClip);
  putWord(kClipRegionSize);
  putRect(page[1], page[0], page[3], page[2]);
  printdrv::printHeaderWritten();
  return 0;
}

int pictPREN(void*) {
  if (printOutput()) putWord(kOpEnd);
  return printdrv::printFinish();
}

void pictColour(PRINTINFO* info, const unsigned char rgb[3]) { putColour(info, rgb); }

void pictLine(PRINTINFO*, int x1, int y1, int x2, int y2) {
  putWord(kOpLine);
  putPoint(x1, y1);
  putPoint(x2, y2);
}

void pictText(PRINTINFO* info, int x, int y, const char* text) {
  const printdrv::PRINT_STATE* s = printdrv::printState(info);
  const double dpi = s && s->tool ? s->tool->dpi : kPointsPerInch;
  const size_t n = text ? strnlen(text, kPictMaxText) : 0;
  putWord(kOpTextFont);
  putWord(kPictFontId);
  putWord(kOpTextSize);
  putWord(int(std::min(kPictFontSize * dpi / kPointsPerInch, double(INT16_MAX))));
  putWord(kOpTextFace);
  putByte(kPictFontFace);
  putByte(0);
  putWord(kOpLongText);
  putPoint(x, y);
  putByte(unsigned(n));
  putBytes(text, n);
  // The opcode's data (point, count, text) keeps the next opcode on a word.
  if (n % 2 == 0) putByte(0);
}

void pictFillRect(PRINTINFO* info, const unsigned char rgb[3], const short rect[4]) {
  putColour(info, rgb);
  putWord(kOpPaintRect);
  putRect(rect[1], rect[0], rect[3], rect[2]);
}

void pictShape(PRINTINFO* info, GEN3D* shape) {
  if (!shape || printdrv::outsideView(shape) || !(shape->status & (kKindCurve | kKindShape))) return;
  auto* obj = static_cast<REP3D*>(shape);
  if (shape->status & kKindCurve) printdrv::printEdges(info, obj);
  else putMesh(info, obj);
}

void pictBitmap(PRINTINFO* info, int x, int y, void* bitmap) {
  const auto* b = static_cast<const HOST_BITMAP*>(bitmap);
  if (!b || b->width <= 0 || b->height <= 0 || b->height > kMaxRows) return;
  putColour(info, kBlack);
  for (int from = 0; from < b->width; from += kPictMaxStrip)
    putBitmapStrip(b, x, y, from, std::min(kPictMaxStrip, b->width - from));
}

}  // namespace pictdrv
