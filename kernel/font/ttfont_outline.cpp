// Glyph and string outlines: each TrueType contour becomes one closed
// degree-2 NURBS curve, a character the group of its contours' curve
// objects, a string the group of its characters along the baseline.
//
// A TrueType contour is quadratic: a run from an on-curve point over
// off-curve points to the next on-curve point is a clamped uniform
// quadratic B-spline of the run's points (two off-curve points in a row
// imply the on-curve point midway, which is where that spline's inner knot
// lands).  The runs share their end points, so the contour is built in one
// pass: control points run after run, each junction a double knot.
#include <cmath>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/move.h"
#include "geokern/scale.h"
#include "geokern/ttfont.h"
#include "layer_foundation.h"

using geokern::D3;

namespace {

constexpr int kDegree = 2;
// Display samples per knot span of the outline objects.
constexpr int kOutlineSteps = 2;

struct WalkPoint {
  D3 p;  // font units
  bool on;
};

// The contour's points in walking order, from its first on-curve point (or
// the midpoint of its last and first points when it has none) round to
// that point again.
int contourWalk(const TTCONTOUR& c, WalkPoint* out) {
  const int m = c.numPoints;
  int start = 0;
  while (start < m && c.points[start].kind != kTtOnCurve) ++start;
  auto at = [&](int i) {
    const TTPOINT& q = c.points[i % m];
    return WalkPoint{{double(q.x), double(q.y), 0.0}, q.kind == kTtOnCurve};
  };
  int n = 0;
  if (start < m) {
    for (int i = 0; i <= m; ++i) out[n++] = at(start + i);
  } else {
    const WalkPoint mid{0.5 * (at(m - 1).p + at(0).p), true};
    out[n++] = mid;
    for (int i = 0; i < m; ++i) out[n++] = at(i);
    out[n++] = mid;
  }
  return n;
}

}  // namespace

NURBS* Contour_2_NURBS(const TTGLYPH* glyph, int contour, double unitsPerEm, double z, const POINT3D* scale) {
  if (!glyph || !scale || contour < 0 || contour >= glyph->numContours || !(unitsPerEm > 0)) return nullptr;
  const TTCONTOUR& c = glyph->contours[contour];
  if (c.numPoints == 0) return nullptr;
  auto* walk = static_cast<WalkPoint*>(Alloc(c.numPoints + 2, sizeof(WalkPoint)));
  const int n = contourWalk(c, walk);
  // A two-point run gains its midpoint as control point: at most 2 control
  // points per walk step, and the first point.
  int numPts = 1;
  for (int j = 1, run = 0; j < n; ++j) {
    numPts += (walk[j].on && j - run == 1) ? 2 : 1;
    if (walk[j].on) run = j;
  }
  NURBS* curve = Allouer_NURBS(numPts, kDegree);
  const D3 factor{scale->x / unitsPerEm, scale->y / unitsPerEm, z / unitsPerEm};
  auto put = [&](int k, const D3& p) {
    curve->ctrlPts[k] = {float(p.x * factor.x), float(p.y * factor.y), float(factor.z)};
    curve->weights[k] = 1.0;
  };
  int k = 0, knot = kDegree + 1;
  double u = 0;
  put(k++, walk[0].p);
  for (int j = 1, run = 0; j < n; ++j) {
    if (!walk[j].on) {
      // Knots between the off-curve points of a run: one span each.
      if (j - run > 1) curve->knots[knot++] = ++u;
      put(k++, walk[j].p);
      continue;
    }
    if (j - run == 1) put(k++, 0.5 * (walk[run].p + walk[j].p));
    put(k++, walk[j].p);
    // The run ends here: the knot of its last span, doubled at the junction.
    curve->knots[knot++] = ++u;
    curve->knots[knot++] = u;
    run = j;
  }
  // Clamped: the last junction's knot a third time.
  curve->knots[knot] = u;
  Free(walk);
  return curve;
}

GEN3D* Char_2_REP3D(TTFONT* font, uint16_t code, const POINT3D* scale, const POINT3D* pen) {
  if (!font || !font->glyphs || !scale || !pen) return nullptr;
  const TTGLYPH& g = font->glyphs[Glyph_Index_TTFONT(font, code)];
  if (g.numContours <= 0) return nullptr;
  const POINT3D origin{0, 0, 0};
  POINT3D offset{scale->x * pen->x, scale->y * pen->y, scale->z * pen->z};
  ARRAY parts = nullptr;
  for (int c = 0; c < g.numContours; ++c) {
    NURBS* curve = Contour_2_NURBS(&g, c, font->unitsPerEm, 0.0, scale);
    GEN3D* obj = curve ? NURBS_2_REP3D(curve, kOutlineSteps, nullptr) : nullptr;
    if (!obj) {
      // A contour that cannot be sampled (all its points in one place).
      Free_NURBS(curve);
      continue;
    }
    Expand_GEN3D(obj, &origin, scale, 0);
    Move_GEN3D(obj, &offset);
    parts = arrayAddEntry(parts, obj);
  }
  if (!parts) return nullptr;
  GEN3D* outline = Group_GEN3D(parts, false);
  Free(parts);
  return outline;
}

GEN3D* String_2_REP3D(TTFONT* font, const char* text, const float* origin, const POINT3D* scale) {
  if (!font || !font->glyphs || !text || !origin || !scale) return nullptr;
  POINT3D pen{origin[0], origin[1], 0};
  ARRAY outlines = nullptr;
  const double perUnit = scale->x / double(font->unitsPerEm);
  for (const char* t = text; *t; ++t) {
    const uint16_t code = uint8_t(*t);
    if (GEN3D* outline = Char_2_REP3D(font, code, scale, &pen)) outlines = arrayAddEntry(outlines, outline);
    const uint16_t g = Glyph_Index_TTFONT(font, code);
    double advance = font->glyphs[g].advanceWidth;
    if (t[1]) advance += Kerning_TTFONT(font, g, Glyph_Index_TTFONT(font, uint8_t(t[1])));
    pen.x = float(pen.x + perUnit * advance);
  }
  if (!outlines) return nullptr;
  GEN3D* group = Group_GEN3D(outlines, false);
  Free(outlines);
  return group;
}
