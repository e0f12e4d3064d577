// Glyph contours as closed quadratic NURBS curves, and characters and
// strings as groups of curve objects placed along the baseline.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font_fixture.h"
#include "geokern/group.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/ttfont.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using namespace fonttest;

struct FreeCurve {
  void operator()(NURBS* c) const { Free_NURBS(c); }
};
using CurvePtr = std::unique_ptr<NURBS, FreeCurve>;

POINT3D pointAt(const NURBS* c, double t) {
  POINT3D out;
  Calcul_Point_Segment_NURBS(&out, c, Indice_Segment(c->knots, t, c->degree, c->numPts), t);
  return out;
}

// The glyph of one contour, read back through a font so that the points
// are what the reader makes of the bytes.
struct OneContour {
  FontPtr font;
  const TTGLYPH* glyph;
  explicit OneContour(const Contour& c) {
    FontSpec f = lettersFont();
    f.glyphs[kV] = simpleGlyph({c});
    font = readSpec(f);
    glyph = &font->glyphs[kV];
  }
};

// Each case: the contour, the knots expected, and the points on the curve
// (on-curve points and the midpoints of off-curve pairs) in walking order;
// the curve passes through point k at parameter k and ends where it began.
TEST(TtfontOutline, ContoursAsClosedQuadratics) {
  const struct Case {
    const char* name;
    Contour contour;
    std::vector<double> knots;
    std::vector<POINT3D> through;
  } cases[] = {
      {"square of four on-curve points",
       {{0, 0, true}, {100, 0, true}, {100, 100, true}, {0, 100, true}},
       {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4},
       {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}},
      {"on, off, on, on",
       {{0, 0, true}, {100, 0, false}, {100, 100, true}, {0, 100, true}},
       {0, 0, 0, 1, 1, 2, 2, 3, 3, 3},
       {{0, 0, 0}, {100, 100, 0}, {0, 100, 0}}},
      {"off-curve first: the walk starts at the first on-curve point",
       {{0, 0, false}, {100, 0, true}, {100, 100, true}, {0, 100, true}},
       {0, 0, 0, 1, 1, 2, 2, 3, 3, 3},
       {{100, 0, 0}, {100, 100, 0}, {0, 100, 0}}},
      {"only off-curve points: from the midpoint of the last and first",
       {{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}},
       {0, 0, 0, 1, 2, 3, 4, 4, 4},
       {{0, 50, 0}, {50, 0, 0}, {100, 50, 0}, {50, 100, 0}}},
      {"two off-curve points imply the on-curve point between them",
       {{0, 0, true}, {100, 0, false}, {100, 100, false}},
       {0, 0, 0, 1, 2, 2, 2},
       {{0, 0, 0}, {100, 50, 0}}},
  };
  const POINT3D unit{1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneContour g(c.contour);
    ASSERT_EQ(g.glyph->numContours, 1);
    CurvePtr curve(Contour_2_NURBS(g.glyph, 0, 1.0, 0.0, &unit));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->degree, 2);
    EXPECT_TRUE(Check_NURBS(curve.get())) << eventerror;
    ASSERT_EQ(std::vector<double>(curve->knots, curve->knots + curve->numKnots), c.knots);
    for (int i = 0; i < curve->numPts; ++i) EXPECT_EQ(curve->weights[i], 1.0);
    const POINT3D& first = curve->ctrlPts[0];
    const POINT3D& last = curve->ctrlPts[curve->numPts - 1];
    EXPECT_TRUE(first.x == last.x && first.y == last.y) << "not closed";
    for (size_t k = 0; k <= c.through.size(); ++k) {
      const POINT3D want = c.through[k % c.through.size()], got = pointAt(curve.get(), double(k));
      EXPECT_NEAR(got.x, want.x, 1e-3) << k;
      EXPECT_NEAR(got.y, want.y, 1e-3) << k;
    }
    // Off-curve points are only pulled towards.
    for (const Pt& p : c.contour) {
      if (p.on) continue;
      for (double t = 0; t <= c.through.size(); t += 1.0 / 64) {
        const POINT3D q = pointAt(curve.get(), t);
        EXPECT_GT(std::hypot(q.x - p.x, q.y - p.y), 1.0) << "through off-curve point at t = " << t;
      }
    }
  }
}

TEST(TtfontOutline, ContourScaledAndRefused) {
  OneContour g({{2048, 0, true}, {2048, 1024, true}, {0, 1024, true}});
  const POINT3D s{2, 3, 1};
  CurvePtr curve(Contour_2_NURBS(g.glyph, 0, 2048, 5.0, &s));
  ASSERT_NE(curve, nullptr);
  EXPECT_FLOAT_EQ(curve->ctrlPts[0].x, 2.0f);
  EXPECT_FLOAT_EQ(curve->ctrlPts[2].y, 1.5f);
  EXPECT_FLOAT_EQ(curve->ctrlPts[0].z, 5.0f / 2048);
  EXPECT_EQ(Contour_2_NURBS(g.glyph, 1, 2048, 0, &s), nullptr);
  EXPECT_EQ(Contour_2_NURBS(g.glyph, -1, 2048, 0, &s), nullptr);
  EXPECT_EQ(Contour_2_NURBS(g.glyph, 0, 0, 0, &s), nullptr);
  EXPECT_EQ(Contour_2_NURBS(&g.font->glyphs[kSpace], 0, 2048, 0, &s), nullptr);
}

class TtfontObjects : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

const NURBS* curveOf(GEN3D* obj) { return static_cast<const NURBS*>(GetNURBSObjREP3D(obj)); }
GEN3D* childOf(GEN3D* group, int i) {
  GEN3D* c = static_cast<GROUP3D*>(group)->child;
  while (c && i-- > 0) c = c->next;
  return c;
}

// A world point lands at s * (pen + s * (x, y, 0) / unitsPerEm).
TEST_F(TtfontObjects, CharacterScaledTwiceAndMovedByThePen) {
  FontSpec spec = lettersFont();
  spec.glyphs[kV] = simpleGlyph({{{0, 0, true}, {2048, 0, true}, {2048, 2048, true}}});
  FontPtr font = readSpec(spec);
  const POINT3D s{2, 2, 2};
  for (const float penX : {0.0f, 1.0f}) {
    const POINT3D pen{penX, 0, 0};
    testkit::ObjectPtr v(Char_2_REP3D(font.get(), 'V', &s, &pen));
    ASSERT_NE(v, nullptr);
    const NURBS* c = curveOf(v.get());
    ASSERT_NE(c, nullptr);
    float xMax = -1e9f;
    for (int i = 0; i < c->numPts; ++i) xMax = std::max(xMax, c->ctrlPts[i].x);
    EXPECT_FLOAT_EQ(xMax, 2 * (penX + 2));
  }
  // Two contours give a group of two curve objects.
  const POINT3D unit{1, 1, 1}, origin{0, 0, 0};
  testkit::ObjectPtr a(Char_2_REP3D(font.get(), 'A', &unit, &origin));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GroupSize_GEN3D(a.get()), 2);
}

TEST_F(TtfontObjects, CharactersWithoutOutline) {
  FontSpec spec = lettersFont();
  // A contour of one point cannot be sampled: it is left out, and freed.
  spec.glyphs[kV] = simpleGlyph({{{50, 50, true}}, {{0, 0, true}, {100, 0, true}, {100, 100, true}}});
  FontPtr font = readSpec(spec);
  const POINT3D unit{1, 1, 1}, origin{0, 0, 0};
  EXPECT_EQ(Char_2_REP3D(font.get(), ' ', &unit, &origin), nullptr);
  EXPECT_EQ(Char_2_REP3D(font.get(), 0xC0, &unit, &origin), nullptr);  // composite
  {
    testkit::ObjectPtr warm(Char_2_REP3D(font.get(), 'V', &unit, &origin));
  }
  testkit::LeakGuard leaks;
  {
    testkit::ObjectPtr v(Char_2_REP3D(font.get(), 'V', &unit, &origin));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(GroupSize_GEN3D(v.get()), 0) << "one curve object, not a group";
    EXPECT_NE(curveOf(v.get()), nullptr);
  }
  EXPECT_EQ(leaks.leaked(), 0);
  // A font whose reading stopped before its glyphs.
  FontSpec noMap = lettersFont();
  noMap.cmaps = {{3, 1, cmapFormat6(65, {kA})}};
  FontPtr stopped = readSpec(noMap);
  ASSERT_EQ(stopped->glyphs, nullptr);
  EXPECT_EQ(Char_2_REP3D(stopped.get(), 'A', &unit, &origin), nullptr);
  const float at[2] = {0, 0};
  EXPECT_EQ(String_2_REP3D(stopped.get(), "A", at, &unit), nullptr);
}

// V follows A at A's advance plus their kerning, in units of the em.
TEST_F(TtfontObjects, StringAlongTheBaselineWithKerning) {
  FontPtr font = readSpec(lettersFont());
  const POINT3D unit{1, 1, 1};
  const float origin[2] = {0.5f, 0.25f};
  testkit::ObjectPtr text(String_2_REP3D(font.get(), "AV", origin, &unit));
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(GroupSize_GEN3D(text.get()), 2);
  const NURBS* v = curveOf(childOf(text.get(), 1));
  ASSERT_NE(v, nullptr);
  // V's walk starts at its first point (0, 1400).
  EXPECT_FLOAT_EQ(v->ctrlPts[0].x, 0.5f + (1300.0f - 80.0f) / 2048);
  EXPECT_FLOAT_EQ(v->ctrlPts[0].y, 0.25f + 1400.0f / 2048);
  const NURBS* aOuter = curveOf(childOf(childOf(text.get(), 0), 0));
  ASSERT_NE(aOuter, nullptr);
  EXPECT_FLOAT_EQ(aOuter->ctrlPts[0].x, 0.5f);

  EXPECT_EQ(String_2_REP3D(font.get(), "   ", origin, &unit), nullptr);
  // A byte above 127 is its code: 0xE9 maps to é.
  testkit::ObjectPtr e(String_2_REP3D(font.get(), "\xE9", origin, &unit));
  ASSERT_NE(e, nullptr);
  const NURBS* ec = curveOf(e.get());
  ASSERT_NE(ec, nullptr);
  EXPECT_FLOAT_EQ(ec->ctrlPts[0].x, 0.5f + 100.0f / 2048);
  // A space leaves a gap of its advance.
  testkit::ObjectPtr spaced(String_2_REP3D(font.get(), " V", origin, &unit));
  ASSERT_NE(spaced, nullptr);
  EXPECT_FLOAT_EQ(curveOf(spaced.get())->ctrlPts[0].x, 0.5f + 500.0f / 2048);
}

}  // namespace
