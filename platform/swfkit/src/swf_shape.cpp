// The DefineShape3 records of shapes drawn in twips.
//
// A shape is drawn in style sections: each section brings its own fill
// styles (one per facet, so that the facets keep their painter's order)
// and the three line styles; a section holds at most kMaxSectionFills
// fills, the largest count a style array can give.  The lines follow the
// last fills, so they lie over every fill of the shape.
#include "swf_shape.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "swf_bits.h"

namespace swfkit {

namespace {

// A screen of width w is 3 w / 4 high.
constexpr int kScreenHeightNumerator = 3;
constexpr int kScreenHeightDenominator = 4;
// Style arrays count up to 65535 entries (a byte, or 0xFF and a 16-bit
// count from kExtendedCount entries on).
constexpr size_t kMaxSectionFills = 0xFFFF;
constexpr size_t kExtendedCount = 0xFF;
// A straight edge's deltas hold at most 17 bits (its 4-bit count plus 2).
constexpr int kMaxEdgeBits = 17;
constexpr int64_t kMaxEdgeDelta = (int64_t(1) << (kMaxEdgeBits - 1)) - 1;
// Field widths of the shape records.
constexpr int kEdgeCountBits = 4;
constexpr int kEdgeBitsBias = 2;
constexpr int kMoveCountBits = 5;
constexpr int kStyleCountBits = 4;
constexpr unsigned kSolidFill = 0x00;
constexpr unsigned kOpaque = 0xFF;

// ---- Records ------------------------------------------------------------------

struct Bounds {
  int64_t xmin = INT64_MAX, xmax = INT64_MIN, ymin = INT64_MAX, ymax = INT64_MIN;
  void add(const TwipPoint& p) {
    xmin = std::min<int64_t>(xmin, p.x);
    xmax = std::max<int64_t>(xmax, p.x);
    ymin = std::min<int64_t>(ymin, p.y);
    ymax = std::max<int64_t>(ymax, p.y);
  }
};

void putCount(std::string& out, size_t count) {
  if (count < kExtendedCount) {
    putU8(out, unsigned(count));
  } else {
    putU8(out, kExtendedCount);
    putU16(out, unsigned(count));
  }
}

void putRgba(std::string& out, const std::array<uint8_t, 3>& rgb) {
  for (uint8_t c : rgb) putU8(out, c);
  putU8(out, kOpaque);
}

// The shape records with the pen and the styles in force.
class RecordWriter {
 public:
  explicit RecordWriter(std::string& out) : out_(out), bits_(out) {}

  // The style arrays (byte-aligned) and their index widths: at the start
  // of the shape, or after a record announcing new styles.
  void styles(const std::vector<ShapeDrawing::Fill>& fills, size_t first, size_t count,
              const std::array<LineStyle, kLineKinds>& lines) {
    bits_.align();
    putCount(out_, count);
    for (size_t i = first; i < first + count; ++i) {
      putU8(out_, kSolidFill);
      putRgba(out_, fills[i].rgb);
    }
    putCount(out_, lines.size());
    for (const LineStyle& l : lines) {
      putU16(out_, l.width);
      putRgba(out_, l.rgb);
    }
    fillBits_ = unsignedBits(count);
    lineBits_ = unsignedBits(lines.size());
    bits_.putBits(unsigned(fillBits_), kStyleCountBits);
    bits_.putBits(unsigned(lineBits_), kStyleCountBits);
  }

  void newStyles(const std::vector<ShapeDrawing::Fill>& fills, size_t first, size_t count,
                 const std::array<LineStyle, kLineKinds>& lines) {
    bits_.putBits(0b010000, 6);  // a style change announcing new styles only
    styles(fills, first, count, lines);
    // Which styles a reader keeps in force across new styles is unsaid:
    // the next move states both.
    fill_ = line_ = kUnstated;
  }

  // Lifts the pen to p with the fill on the right of the path and the line.
  void moveTo(const TwipPoint& p, unsigned fill, unsigned line) {
    const bool newLine = line != line_, newFill = fill != fill_;
    bits_.putBits(0, 1);                      // a style change
    bits_.putBits(0, 1);                      // no new styles
    bits_.putBits(newLine ? 1 : 0, 1);
    bits_.putBits(newFill ? 1 : 0, 1);        // the fill on the right
    bits_.putBits(0, 1);                      // the fill on the left stays none
    bits_.putBits(1, 1);                      // a move
    const int moveBits = std::max(signedBits(p.x), signedBits(p.y));
    bits_.putBits(unsigned(moveBits), kMoveCountBits);
    bits_.putSigned(p.x, moveBits);
    bits_.putSigned(p.y, moveBits);
    if (newFill) bits_.putBits(fill, fillBits_);
    if (newLine) bits_.putBits(line, lineBits_);
    fill_ = fill;
    line_ = line;
    pen_ = p;
  }

  // A straight edge from the pen to p, in pieces whose deltas fit.
  void lineTo(const TwipPoint& p) {
    const int64_t dx = int64_t(p.x) - pen_.x, dy = int64_t(p.y) - pen_.y;
    const int64_t pieces = std::max<int64_t>({1, (std::llabs(dx) + kMaxEdgeDelta - 1) / kMaxEdgeDelta,
                                              (std::llabs(dy) + kMaxEdgeDelta - 1) / kMaxEdgeDelta});
    int64_t x = pen_.x, y = pen_.y;
    for (int64_t i = 1; i <= pieces; ++i) {
      const int64_t nx = pen_.x + dx * i / pieces, ny = pen_.y + dy * i / pieces;
      edge(nx - x, ny - y);
      x = nx;
      y = ny;
    }
    pen_ = p;
  }

  void end() {
    bits_.putBits(0, 6);
    bits_.align();
  }

 private:
  void edge(int64_t dx, int64_t dy) {
    if (!dx && !dy) return;
    const int n = std::max({signedBits(dx), signedBits(dy), kEdgeBitsBias});
    assert(n <= kMaxEdgeBits);
    bits_.putBits(0b11, 2);  // an edge, straight
    bits_.putBits(unsigned(n - kEdgeBitsBias), kEdgeCountBits);
    if (dx && dy) {
      bits_.putBits(1, 1);
      bits_.putSigned(dx, n);
      bits_.putSigned(dy, n);
    } else {
      bits_.putBits(0, 1);
      bits_.putBits(dx ? 0 : 1, 1);  // vertical
      bits_.putSigned(dx ? dx : dy, n);
    }
  }

  static constexpr unsigned kUnstated = ~0u;

  std::string& out_;
  BitWriter bits_;
  int fillBits_ = 0, lineBits_ = 0;
  unsigned fill_ = 0, line_ = 0;
  TwipPoint pen_{0, 0};
};

}  // namespace

TwipPoint frameSize(int screenSize) {
  return {screenSize * kTwipsPerPixel, screenSize * kScreenHeightNumerator / kScreenHeightDenominator * kTwipsPerPixel};
}

std::string defineShapeTag(int id, const ShapeDrawing& d) {
  Bounds box;
  for (const auto& f : d.fills)
    for (const TwipPoint& p : f.outline) box.add(p);
  int64_t pad = 0;
  for (const auto& l : d.lines) {
    box.add(l.a);
    box.add(l.b);
    pad = std::max<int64_t>(pad, (d.lineStyles[size_t(l.kind - 1)].width + 1) / 2);
  }
  std::string body;
  putU16(body, unsigned(id));
  putRect(body, int32_t(box.xmin - pad), int32_t(box.xmax + pad), int32_t(box.ymin - pad), int32_t(box.ymax + pad));
  RecordWriter records(body);
  const size_t sections = std::max<size_t>(1, (d.fills.size() + kMaxSectionFills - 1) / kMaxSectionFills);
  for (size_t s = 0; s < sections; ++s) {
    const size_t first = s * kMaxSectionFills;
    const size_t count = std::min(kMaxSectionFills, d.fills.size() - first);
    if (s == 0) records.styles(d.fills, first, count, d.lineStyles);
    else records.newStyles(d.fills, first, count, d.lineStyles);
    for (size_t i = 0; i < count; ++i) {
      const auto& outline = d.fills[first + i].outline;
      records.moveTo(outline.front(), unsigned(i + 1), 0);
      for (size_t k = 1; k < outline.size(); ++k) records.lineTo(outline[k]);
      records.lineTo(outline.front());
    }
  }
  for (const auto& l : d.lines) {
    records.moveTo(l.a, 0, unsigned(l.kind));
    records.lineTo(l.b);
  }
  records.end();
  std::string tag;
  putTag(tag, kTagDefineShape3, body);
  return tag;
}

}  // namespace swfkit
