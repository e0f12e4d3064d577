// The polygon tessellator: the documented polygons, the call-order errors,
// and the trapezoidation's answers to degenerate and crossing input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "polygon_gen.h"
#include "tessellate/tessellator.h"
#include "writer_fixture.h"

namespace sgtest {
namespace {

using Contour = std::vector<std::array<float, 3>>;

// The callbacks here get no context pointer, so they report through these globals. tessellate
// clears them before each run, and they keep the last run's strips until the next one; a test that
// needs two runs must copy them first.
std::vector<std::vector<intptr_t>> gStrips;
std::vector<int> gBegins;

// Opens the list that onVertex then appends to. A vertex arriving before any begin would call
// back() on an empty vector, which is undefined behaviour.
void onBegin(int kind) {
  gBegins.push_back(kind);
  gStrips.emplace_back();
}
void onVertex(void* data) { gStrips.back().push_back(reinterpret_cast<intptr_t>(data)); }
void onEnd() {}
// Installed for kTessSuppress, where its mere presence switches the output off. A call to it would
// fail the running test.
void never() { ADD_FAILURE() << "never called"; }

// One tessellation's outcome, copied out of the globals. strips and lengths describe the strips as
// emitted; triangles is derived from them, so a strip shorter than three vertices counts in strips
// but adds no triangle.
struct Result {
  std::vector<std::array<intptr_t, 3>> triangles;  // strips expanded, winding kept
  std::string errors;
  size_t strips = 0;
  std::vector<size_t> lengths;  // of the strips
};

// Tessellates contours (the first exterior, the rest interior); vertices
// carry their running number from 1 as user data.
Result tessellate(const std::vector<Contour>& contours, bool suppress = false) {
  gStrips.clear();
  gBegins.clear();
  Result r;
  TESS_OBJECT* tess = CreateTessellator();
  // The begin and vertex callbacks take arguments that TessCallback does not declare, hence the
  // casts; onEnd and never convert as they stand. The signatures must match what the tessellator
  // calls for each kind, since the compiler can no longer check them.
  SetTessCallback(tess, kTessBegin, reinterpret_cast<TessCallback>(onBegin));
  SetTessCallback(tess, kTessVertex, reinterpret_cast<TessCallback>(onVertex));
  SetTessCallback(tess, kTessEnd, onEnd);
  if (suppress) SetTessCallback(tess, kTessSuppress, never);
  intptr_t number = 0;
  r.errors = ErrorsOf([&] {
    BeginPolygon(tess);
    for (size_t c = 0; c < contours.size(); ++c) {
      // BeginPolygon has already opened the exterior contour, so only the later ones are started
      // here.
      if (c > 0) StartContour(tess, kTessInterior);
      // The increment comes first, so the numbers start at 1 and run on over the contours: a
      // square with a square hole gets 1 to 4 outside and 5 to 8 inside. area relies on this
      // order.
      for (const auto& p : contours[c]) AddTessVertex(tess, p.data(), reinterpret_cast<void*>(++number));
    }
    EndPolygon(tess);
  });
  DestroyTessellator(tess);
  r.strips = gStrips.size();
  for (const auto& s : gStrips) r.lengths.push_back(s.size());
  // In a strip the winding alternates, so odd triangles swap their first two corners. The strip 1
  // 2 4 3 gives (1, 2, 4) for i = 0 and (4, 2, 3) for i = 1, both counterclockwise on the unit
  // square. Writing the bound as i + 2 < size keeps short strips from wrapping the unsigned
  // subtraction.
  for (const auto& s : gStrips)
    for (size_t i = 0; i + 2 < s.size(); ++i)
      r.triangles.push_back(i % 2 ? std::array<intptr_t, 3>{s[i + 1], s[i], s[i + 2]}
                                  : std::array<intptr_t, 3>{s[i], s[i + 1], s[i + 2]});
  // The expansion above reads the vertices as strips, which only holds if each begin announces
  // that same kind.
  for (int b : gBegins) EXPECT_EQ(b, 5);
  return r;
}

Contour regular(int n, float radius, bool clockwise = false, float cx = 0, float cy = 0) {
  Contour c;
  for (int i = 0; i < n; ++i) {
    // Clockwise walks the angles down from n - i: for n = 4 they are 360, 270, 180 and 90 degrees
    // instead of 0, 90, 180 and 270. Both directions start at the same corner, up to rounding.
    const double t = 2 * M_PI * (clockwise ? n - i : i) / n;
    c.push_back({float(cx + radius * std::cos(t)), float(cy + radius * std::sin(t)), 0});
  }
  return c;
}

// Signed area in the plane z = 0 of the triangles, the vertices numbered
// over the contours.
double area(const std::vector<Contour>& contours, const Result& r) {
  // Flattens the contours in the order in which tessellate numbered them, so vertex number t sits
  // at index t - 1.
  std::vector<std::array<float, 3>> all;
  for (const auto& c : contours) all.insert(all.end(), c.begin(), c.end());
  double sum = 0;
  for (const auto& t : r.triangles) {
    const auto &a = all[size_t(t[0] - 1)], &b = all[size_t(t[1] - 1)], &c = all[size_t(t[2] - 1)];
    // Half the cross product of two sides: positive for counterclockwise, negative for clockwise.
    // z is ignored, so triangles standing upright on the plane contribute 0.
    sum += ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2.0;
  }
  return sum;
}

const Contour kSquareContour = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};

class TessellatorTest : public WriterTest {};

TEST_F(TessellatorTest, Polygons) {
  const Contour hole = {{{0.25f, 0.25f, 0}, {0.25f, 0.75f, 0}, {0.75f, 0.75f, 0}, {0.75f, 0.25f, 0}}};
  const Contour clockwiseSquare = {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};
  const Contour horizontal = {{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}}};
  const Contour nearTwin = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1 + 4e-8f, 1, 0}, {0, 1, 0}}};
  const Contour upright = {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}};  // in the plane x = 0
  // The triangle counts follow n + 2h - 2 for n vertices in total and h holes: 8 + 2 - 2 = 8 for
  // the square with a hole, 570 + 4 - 2 = 572 for the 500-gon with two.
  const struct {
    const char* name;
    std::vector<Contour> contours;
    size_t triangles;
    double area;
  } cases[] = {
      {"triangle", {{{{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}}}, 1, 6},
      {"square", {kSquareContour}, 2, 1},
      {"clockwise square keeps its winding", {clockwiseSquare}, 2, -1},
      {"square with a clockwise hole", {kSquareContour, hole}, 8, 0.75},
      {"horizontal edges", {horizontal}, 3, 2},
      {"69-gon", {regular(69, 10)}, 67, 0},
      {"70-gon", {regular(70, 10)}, 68, 0},
      {"500-gon with two holes", {regular(500, 10), regular(30, 1, true, 3, 0), regular(40, 1, true, -3, 0)}, 572, 0},
      {"upright square", {upright}, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = tessellate(c.contours);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.triangles.size(), c.triangles);
    // An expected area of 0 marks a row whose area is not compared. The upright square has none in
    // the projection, and the plain regular polygons are measured in the next test.
    if (c.area != 0) {
      EXPECT_NEAR(area(c.contours, r), c.area, 1e-5);
    }
  }
  const Result square = tessellate({kSquareContour});
  EXPECT_EQ(square.strips, 1u) << "one strip of two triangles";
  // Points closer than 1e-7 count as one: the near twin adds no triangle of
  // its own area.
  const Result twin = tessellate({nearTwin});
  EXPECT_NEAR(area({nearTwin}, twin), 1, 1e-5);
}

TEST_F(TessellatorTest, RegularPolygonsCoverTheirArea) {
  for (int n : {3, 10, 69, 70, 71, 200, 1000}) {
    SCOPED_TRACE(n);
    const std::vector<Contour> c = {regular(n, 10)};
    const Result r = tessellate(c);
    ASSERT_EQ(r.triangles.size(), size_t(n - 2));
    // A regular n-gon of radius r covers n / 2 * r * r * sin(2 pi / n), which is n * 50 * sin(2 pi
    // / n) for radius 10. The tolerance grows with n because more rounded triangle areas are
    // summed.
    EXPECT_NEAR(area(c, r), n * 50 * std::sin(2 * M_PI / n), 1e-3 * n);
  }
}

// ---- lone convex outlines: one strip, against the triangulator ----

// The triangles as sets of three vertex numbers, winding dropped.
std::set<std::array<intptr_t, 3>> triangleSet(const Result& r) {
  std::set<std::array<intptr_t, 3>> out;
  // t is a copy, so sorting it leaves the result's winding alone. (3, 1, 2) and (2, 3, 1) both
  // become {1, 2, 3}.
  for (auto t : r.triangles) {
    std::sort(t.begin(), t.end());
    out.insert(t);
  }
  return out;
}

double signedArea(const Contour& c) {
  // The shoelace sum over the closed outline, positive for counterclockwise. It works in double
  // from the float coordinates, independently of the triangles it is later compared with.
  double twice = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const auto &a = c[i], &b = c[(i + 1) % c.size()];
    twice += double(a[0]) * b[1] - double(b[0]) * a[1];
  }
  return twice / 2;
}

Contour turned(Contour c, double angle) {
  for (auto& p : c) {
    const double x = p[0], y = p[1];
    p = {float(x * std::cos(angle) - y * std::sin(angle)), float(x * std::sin(angle) + y * std::cos(angle)), p[2]};
  }
  return c;
}

Contour reversed(Contour c) {
  std::reverse(c.begin(), c.end());
  return c;
}

// The benchmark's wavy outline.
Contour wave(int n) {
  const std::vector<std::vector<POINT3D>> contours = polytest::wavePolygon(n, 0);
  Contour c;
  for (const POINT3D& q : contours[0]) c.push_back({q.x, q.y, q.z});
  return c;
}

// Where sameTriangles is false, the two roads may pick different diagonals, so only the triangle
// count and the area are compared.
struct ConvexCase {
  const char* name;
  Contour outline;  // in the plane z = 0
  bool sameTriangles;  // the triangulator's diagonals zigzag from the top too
};

// The strip against the triangulator's triangles of the same outline: one
// strip of every vertex, n - 2 triangles of the given winding tiling the
// outline (each of non-zero area, with three distinct corners of the
// outline, their areas summing to the outline's: inside a convex outline
// they cannot overlap), and the triangulator's very triangles in another
// order where its diagonals also zigzag from the top.
TEST_F(TessellatorTest, ConvexOutlinesAreOneStripTilingThem) {
  const ConvexCase cases[] = {
      {"triangle", {{{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}}, true},
      {"unit square", kSquareContour, true},
      {"clockwise square", reversed(kSquareContour), true},
      {"regular 10-gon", regular(10, 10), true},
      {"regular 69-gon", regular(69, 10), true},
      {"regular 200-gon", regular(200, 10), false},
      {"turned 12-gon", turned(regular(12, 5), 0.3), true},
      {"clockwise turned 9-gon", reversed(turned(regular(9, 5), 1.1)), true},
      {"the benchmark's 10-gon", wave(10), true},
      {"sliver", {{{0, 0, 0}, {1000, 0, 0}, {1000, 0.001f, 0}, {500, 0.002f, 0}}}, true},
      {"rectangle at an angle", turned({{{0, 0, 0}, {8, 0, 0}, {8, 1, 0}, {0, 1, 0}}}, 0.7), true},
      {"regular 11-gon", regular(11, 10), false},
      {"lopsided hexagon", {{{0, 0, 0}, {10, 1, 0}, {11, 2, 0}, {11.5f, 4, 0}, {3, 9, 0}, {-1, 2, 0}}}, false},
  };
  for (const ConvexCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result strip = tessellate({c.outline});
    // The first run relies on the strips being switched on. The switch is global and outlasts the
    // tessellator, so it has to go back on before the next case, or that case would compare the
    // triangulator with itself.
    SetConvexStrips(false);
    const Result general = tessellate({c.outline});
    SetConvexStrips(true);
    const intptr_t n = intptr_t(c.outline.size());
    EXPECT_EQ(strip.errors, "");
    // One strip whose length is the vertex count. Together with the n - 2 triangles of distinct
    // corners below, this rules out repeated vertices used to join pieces.
    ASSERT_EQ(strip.lengths, std::vector<size_t>{size_t(n)});
    ASSERT_EQ(strip.triangles.size(), size_t(n - 2));
    const double outline = signedArea(c.outline);
    for (const auto& t : strip.triangles) {
      EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
      for (intptr_t v : t) EXPECT_TRUE(v >= 1 && v <= n) << v;
      // Dividing by the outline's signed area lets one check serve both windings: a clockwise
      // triangle of -0.5 in an outline of -1 gives 0.5. A triangle of no area fails too.
      EXPECT_GT(area({c.outline}, Result{{t}, "", 1, {3}}) / outline, 0) << "winding";
    }
    // The areas are summed from float differences.
    EXPECT_NEAR(area({c.outline}, strip), outline, 1e-6 * std::fabs(outline));
    EXPECT_EQ(general.triangles.size(), strip.triangles.size());
    EXPECT_NEAR(area({c.outline}, general), outline, 1e-6 * std::fabs(outline));
    if (c.sameTriangles) {
      EXPECT_EQ(triangleSet(strip), triangleSet(general));
    }
  }
}

// A strip callback gets the strips the vertex callback gets, as vertex
// numbers into the table of user data, whichever road the polygon takes.
std::vector<std::vector<intptr_t>> gTableStrips;
// The entries of vertices are indices into table, and table holds the user data given to
// AddTessVertex. Looking them up yields the running numbers that onVertex records, so the two
// lists can be compared directly.
void onStrip(int length, const int* vertices, void** table) {
  gTableStrips.emplace_back();
  for (int k = 0; k < length; ++k) gTableStrips.back().push_back(reinterpret_cast<intptr_t>(table[vertices[k]]));
}

TEST_F(TessellatorTest, AStripCallbackGetsTheSameStrips) {
  const Contour concave = {{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}};
  for (const Contour& c : {regular(7, 3), reversed(regular(6, 2)), concave}) {
    tessellate({c});
    // Copied as the reference for the second run, which installs only the strip callback and so
    // records into gTableStrips. The outlines include convex ones of both windings and a concave
    // one, to cover both roads.
    const std::vector<std::vector<intptr_t>> byVertex = gStrips;
    gTableStrips.clear();
    TESS_OBJECT* tess = CreateTessellator();
    SetTessCallback(tess, kTessStrip, reinterpret_cast<TessCallback>(onStrip));
    BeginPolygon(tess);
    intptr_t number = 0;
    for (const auto& p : c) AddTessVertex(tess, p.data(), reinterpret_cast<void*>(++number));
    EndPolygon(tess);
    DestroyTessellator(tess);
    // Without this, two empty lists would compare equal and the test would pass with no strips at
    // all.
    EXPECT_FALSE(byVertex.empty());
    EXPECT_EQ(gTableStrips, byVertex);
  }
}

// Every other polygon is the triangulator's, strips and messages alike.
TEST_F(TessellatorTest, OtherPolygonsAreTheTriangulators) {
  // The corners step by 144 degrees, so every turn is to the left but the outline goes round twice
  // (5 * 144 = 720). Checking the turn direction alone would take it for convex.
  const Contour pentagram = {{{10, 0, 0}, {-8.09f, 5.88f, 0}, {3.09f, -9.51f, 0}, {3.09f, 9.51f, 0}, {-8.09f, -5.88f, 0}}};
  const struct {
    const char* name;
    std::vector<Contour> contours;
  } cases[] = {
      {"concave L", {{{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}}}},
      {"star turning left throughout", {pentagram}},
      {"straight corner", {{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}}}},
      {"square with a hole", {kSquareContour, {{{0.25f, 0.25f, 0}, {0.25f, 0.75f, 0}, {0.75f, 0.75f, 0}, {0.75f, 0.25f, 0}}}}},
      {"two points", {{{{0, 0, 0}, {1, 0, 0}}}}},
      {"beyond the triangulator's reach", {{{{0, 0, 0}, {2e9f, 0, 0}, {0, 1, 0}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result taken = tessellate(c.contours);
    SetConvexStrips(false);
    const Result general = tessellate(c.contours);
    SetConvexStrips(true);
    EXPECT_EQ(taken.errors, general.errors);
    EXPECT_EQ(taken.strips, general.strips);
    // Compares the triangles in order and with their winding, unlike the set comparison for convex
    // outlines, since both runs should take the same road.
    EXPECT_EQ(taken.triangles, general.triangles);
  }
}

TEST_F(TessellatorTest, NoUsableNormal) {
  // The normal is (1, 1, 1) up to scale, so no axis stands out as the one to project along. The
  // collinear points below fail differently: their normal is zero.
  const Contour tilted = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // x + y + z = 1: |n| equal on every axis
  const Contour line = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
  for (const auto& c : {tilted, line}) {
    const Result r = tessellate({c});
    EXPECT_EQ(r.errors, "Error no normal found");
    EXPECT_TRUE(r.triangles.empty());
  }
}

TEST_F(TessellatorTest, CallOrderErrors) {
  gStrips.clear();
  TESS_OBJECT* tess = CreateTessellator();
  SetTessCallback(tess, kTessBegin, reinterpret_cast<TessCallback>(onBegin));
  SetTessCallback(tess, kTessVertex, reinterpret_cast<TessCallback>(onVertex));
  // The second BeginPolygon sets the error, and the two calls after it are ignored without a
  // further message. The polygon therefore still has one contour of four vertices when it is
  // inspected below.
  std::string errors = ErrorsOf([&] {
    BeginPolygon(tess);
    for (const auto& p : kSquareContour) AddTessVertex(tess, p.data(), nullptr);
    BeginPolygon(tess);
    StartContour(tess, kTessInterior);
    AddTessVertex(tess, kSquareContour[0].data(), nullptr);
  });
  EXPECT_EQ(errors, "Error in Triangulation: Unexpected -> Missing EndPolygon\n\n");
  EXPECT_EQ(tess->error, kTessMissingEnd);
  EXPECT_EQ(tess->contours, 1);
  EXPECT_EQ(tess->first->count, 4);
  // Ending the polygon after the error still emits the four vertices collected before it and
  // clears the error, so the same tessellator can be used again.
  EndPolygon(tess);
  EXPECT_EQ(gStrips.size(), 1u) << "the polygon as it stood at the error";
  EXPECT_EQ(tess->error, 0);

  gStrips.clear();
  errors = ErrorsOf([&] {
    // A vertex with no open polygon is reported and dropped. EndPolygon then finds nothing to take
    // a normal from and adds its own message.
    AddTessVertex(tess, kSquareContour[0].data(), nullptr);
    EndPolygon(tess);
  });
  EXPECT_EQ(errors, "Error in Triangulation: Unexpected -> Missing BeginPolygon\n\nError no normal found");
  EXPECT_TRUE(gStrips.empty());

  errors = ErrorsOf([&] {
    StartContour(tess, kTessInterior);  // opens a polygon of one interior contour
    for (const auto& p : kSquareContour) AddTessVertex(tess, p.data(), nullptr);
    EndPolygon(tess);
    // An unknown callback kind leaves its error set until the next EndPolygon, which clears it, as
    // the checks below show.
    SetTessCallback(tess, 99, nullptr);
  });
  EXPECT_EQ(errors, "Error no normal foundError in Triangulation: Unexpected -> Unknown error\n\n");
  EXPECT_EQ(tess->error, kTessUnknownError);
  EXPECT_EQ(ErrorsOf([&] { EndPolygon(tess); }), "Error no normal found");
  EXPECT_EQ(tess->error, 0);
  DestroyTessellator(tess);
}

TEST_F(TessellatorTest, SuppressionEmitsNothing) {
  const Result r = tessellate({kSquareContour}, true);
  EXPECT_EQ(r.strips, 0u);
}

TEST_F(TessellatorTest, CrossingContoursAreReportedAndReturn) {
  const Contour crossing = {{{1, 0, 0}, {2, 5, 0}, {2, 0, 0}, {8, 7, 0}, {8, 3, 0}, {7, 1, 0}, {3, 3, 0}}};
  const Result r = tessellate({crossing});
  // Looks for the message within the output rather than comparing it whole, and asks nothing of
  // the triangles. Reaching this line at all shows that the crossing did not trap the
  // trapezoidation.
  EXPECT_NE(r.errors.find("Error in DoIt: Unexpected -> Self Insecting Polygons\n"), std::string::npos) << r.errors;
}

TEST_F(TessellatorTest, HugeAndNonFiniteCoordinatesGiveThePolygonUp) {
  const float big = 2e9f;
  for (const Contour& c : {Contour{{{0, 0, 0}, {big, 0, 0}, {0, 1, 0}}},
                           Contour{{{0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
                           Contour{{{0, 0, 0}, {1, 0, 0}, {INFINITY, 1, 0}, {0, 1, 0}}}}) {
    const Result r = tessellate({c});
    // Only the absence of triangles is required here; the message is left open.
    EXPECT_TRUE(r.triangles.empty());
  }
}

}  // namespace
}  // namespace sgtest
