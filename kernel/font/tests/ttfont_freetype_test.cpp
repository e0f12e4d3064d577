// DejaVu Sans read by us and by FreeType: character map, glyph points and
// kinds, advance widths and kerning must agree, and every point FreeType's
// decomposition passes through lies on our NURBS outline of the contour.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/ttfont.h"
#include "testkit.h"

namespace {

// FreeType's decomposition puts the on-curve point implied between two
// off-curve points at whole font units (half a unit off per axis, so
// sqrt(2) / 2 at most, and less for the middle of a conic next to it); our
// outline passes through the exact midpoint.
constexpr double kOnCurveTolerance = 0.75;

class DejaVu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    ASSERT_EQ(FT_New_Face(library_, DEJAVU_SANS, 0, &face_), 0) << DEJAVU_SANS;
    font_ = Read_TTFONT(DEJAVU_SANS, 3, 1, 0x409);
  }
  static void TearDownTestSuite() {
    Free_TTFONT(font_);
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  void SetUp() override {
    ASSERT_NE(font_, nullptr);
    ASSERT_EQ(font_->status, kTtfontRead) << eventerror;
  }
  // Loads glyph g unscaled, components not followed; false for a composite.
  static bool loadSimple(int g) {
    EXPECT_EQ(FT_Load_Glyph(face_, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0) << g;
    return face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
  }

  // FreeType moves an outline sideways so that its left side bearing is
  // the one hmtx gives, where the two disagree: ours keeps the file's x.
  static int originShift(const TTGLYPH& g) { return g.xMin - g.leftSideBearing; }

  static FT_Library library_;
  static FT_Face face_;
  static TTFONT* font_;
};
FT_Library DejaVu::library_ = nullptr;
FT_Face DejaVu::face_ = nullptr;
TTFONT* DejaVu::font_ = nullptr;

TEST_F(DejaVu, HeaderAndCharacterMap) {
  EXPECT_EQ(font_->numGlyphs, face_->num_glyphs);
  EXPECT_EQ(font_->unitsPerEm, face_->units_per_EM);
  EXPECT_EQ(font_->ascender, face_->ascender);
  EXPECT_EQ(font_->descender, face_->descender);
  EXPECT_STREQ(font_->family, face_->family_name);
  EXPECT_EQ(font_->cmapFormat, 4);
  for (FT_ULong code = 32; code <= 255; ++code)
    EXPECT_EQ(Glyph_Index_TTFONT(font_, uint16_t(code)), FT_Get_Char_Index(face_, code)) << code;
}

TEST_F(DejaVu, GlyphPointsAndAdvances) {
  int simple = 0, offFirst = 0, glyphsOffFirst = 0, allOff = 0;
  for (int g = 0; g < font_->numGlyphs; ++g) {
    const TTGLYPH& ours = font_->glyphs[g];
    FT_Fixed advance = 0;
    ASSERT_EQ(FT_Get_Advance(face_, FT_UInt(g), FT_LOAD_NO_SCALE, &advance), 0);
    EXPECT_EQ(ours.advanceWidth, advance) << g;
    if (!loadSimple(g)) {
      EXPECT_EQ(ours.numContours, 0) << "composite " << g;
      continue;
    }
    const FT_Outline& o = face_->glyph->outline;
    const int shift = originShift(ours);
    ASSERT_EQ(ours.numContours, o.n_contours) << g;
    if (o.n_contours > 0) ++simple;
    int at = 0;
    bool counted = false;
    for (int c = 0; c < o.n_contours; ++c) {
      const TTCONTOUR& k = ours.contours[c];
      ASSERT_EQ(at + k.numPoints - 1, o.contours[c]) << g;
      bool anyOn = false;
      for (int i = 0; i < k.numPoints; ++i, ++at) {
        EXPECT_EQ(k.points[i].x - shift, o.points[at].x) << g;
        EXPECT_EQ(k.points[i].y, o.points[at].y) << g;
        const bool on = FT_CURVE_TAG(o.tags[at]) == FT_CURVE_TAG_ON;
        EXPECT_EQ(k.points[i].kind, on ? kTtOnCurve : kTtOffCurve) << g;
        anyOn |= on;
      }
      if (k.points[0].kind == kTtOffCurve) {
        ++offFirst;
        glyphsOffFirst += !counted;
        counted = true;
      }
      allOff += !anyOn;
    }
  }
  EXPECT_GT(simple, 3000);
  // The contours whose walk must not start at their first point.
  EXPECT_EQ(offFirst, 572);
  EXPECT_EQ(glyphsOffFirst, 327);
  EXPECT_EQ(allOff, 94);
}

TEST_F(DejaVu, KerningOfLetterPairs) {
  EXPECT_EQ(font_->numKernPairs, 2727);
  std::vector<FT_UInt> letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(FT_Get_Char_Index(face_, FT_ULong(c)));
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(FT_Get_Char_Index(face_, FT_ULong(c)));
  int kerned = 0;
  for (FT_UInt l : letters)
    for (FT_UInt r : letters) {
      FT_Vector k{};
      ASSERT_EQ(FT_Get_Kerning(face_, l, r, FT_KERNING_UNSCALED, &k), 0);
      EXPECT_EQ(Kerning_TTFONT(font_, uint16_t(l), uint16_t(r)), k.x) << l << " " << r;
      kerned += k.x != 0;
    }
  EXPECT_GT(kerned, 100);
}

struct Pt2 {
  double x, y;
};
// The points FreeType's decomposition passes through, per contour: every
// segment end and the midpoint of every conic.
struct Decomposed {
  std::vector<std::vector<Pt2>> contours;
  Pt2 last{};
  void add(Pt2 p) {
    contours.back().push_back(p);
    last = p;
  }
};
Pt2 pt(const FT_Vector* v) { return {double(v->x), double(v->y)}; }
int moveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposed*>(user);
  d->contours.emplace_back();
  d->add(pt(to));
  return 0;
}
int lineTo(const FT_Vector* to, void* user) {
  static_cast<Decomposed*>(user)->add(pt(to));
  return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposed*>(user);
  const Pt2 a = d->last, c = pt(control), b = pt(to);
  d->add({(a.x + 2 * c.x + b.x) / 4, (a.y + 2 * c.y + b.y) / 4});
  d->add(b);
  return 0;
}
int cubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; }

// The curve at every half parameter: its knots are whole numbers, so these
// include the ends and the middle of every span.
std::vector<Pt2> halfSteps(const NURBS* c) {
  std::vector<Pt2> out;
  const double end = c->knots[c->numKnots - 1];
  for (double t = 0; t <= end; t += 0.5) {
    POINT3D p;
    Calcul_Point_Segment_NURBS(&p, c, Indice_Segment(c->knots, t, c->degree, c->numPts), t);
    out.push_back({p.x, p.y});
  }
  return out;
}

TEST_F(DejaVu, DecomposedPointsLieOnTheOutlines) {
  const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
  const POINT3D unit{1, 1, 1};
  long checked = 0;
  for (int g = 0; g < font_->numGlyphs; ++g) {
    if (!loadSimple(g)) continue;
    Decomposed d;
    ASSERT_EQ(FT_Outline_Decompose(&face_->glyph->outline, &funcs, &d), 0) << g;
    const TTGLYPH& ours = font_->glyphs[g];
    ASSERT_EQ(int(d.contours.size()), ours.numContours) << g;
    for (int c = 0; c < ours.numContours; ++c) {
      NURBS* curve = Contour_2_NURBS(&ours, c, 1.0, 0.0, &unit);
      ASSERT_NE(curve, nullptr) << g;
      const POINT3D &first = curve->ctrlPts[0], &last = curve->ctrlPts[curve->numPts - 1];
      EXPECT_TRUE(first.x == last.x && first.y == last.y) << "glyph " << g << " contour " << c << " open";
      std::vector<Pt2> on = halfSteps(curve);
      for (Pt2& p : on) p.x -= originShift(ours);
      Free_NURBS(curve);
      for (const Pt2& q : d.contours[c]) {
        double best = INFINITY;
        for (const Pt2& p : on) best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
        EXPECT_LT(best, kOnCurveTolerance) << "glyph " << g << " contour " << c << " at " << q.x << ", " << q.y;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100000);
}

}  // namespace
