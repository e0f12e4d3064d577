// The tessellator over the kernel's polygon corpus and procedural polygons
// up to 10,000 vertices: the laws every triangulation keeps, and the area of
// GLU's tessellation of the same polygon.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corpus.h"
#include "polygon_gen.h"
#include "tessellate/tessellator.h"
#include "tessellate/trapezoid.h"

namespace sgtest {
namespace {

using polytest::Polygon;
using polytest::Triangle;

std::vector<std::vector<intptr_t>> gCorpusStrips;

void corpusBegin(int) { gCorpusStrips.emplace_back(); }
void corpusVertex(void* data) { gCorpusStrips.back().push_back(reinterpret_cast<intptr_t>(data)); }
void corpusEnd() {}

std::vector<Triangle> tessellate(const Polygon& p) {
  gCorpusStrips.clear();
  const std::vector<POINT3D> points = p.points();
  TESS_OBJECT* tess = CreateTessellator();
  SetTessCallback(tess, kTessBegin, reinterpret_cast<TessCallback>(corpusBegin));
  SetTessCallback(tess, kTessVertex, reinterpret_cast<TessCallback>(corpusVertex));
  SetTessCallback(tess, kTessEnd, corpusEnd);
  BeginPolygon(tess);
  intptr_t number = 0;
  for (size_t c = 0; c < p.contours.size(); ++c) {
    if (c > 0) StartContour(tess, kTessInterior);
    for (const POINT3D& q : p.contours[c]) {
      const float xyz[3] = {q.x, q.y, q.z};
      AddTessVertex(tess, xyz, reinterpret_cast<void*>(number++));
    }
  }
  EndPolygon(tess);
  DestroyTessellator(tess);
  std::vector<Triangle> out;
  for (const auto& s : gCorpusStrips)
    for (size_t i = 0; i + 2 < s.size(); ++i) {
      const POINT3D &a = points[size_t(s[i])], &b = points[size_t(s[i + 1])], &c = points[size_t(s[i + 2])];
      out.push_back(i % 2 ? Triangle{b, a, c} : Triangle{a, b, c});
    }
  return out;
}

// GLU's triangles of the same polygon (odd winding), as a total area.
std::vector<const GLdouble*> gGluVertices;
double gluArea(const Polygon& p) {
  std::vector<GLdouble> coords;
  for (const auto& c : p.contours)
    for (const POINT3D& q : c) coords.insert(coords.end(), {q.x, q.y, q.z});
  gGluVertices.clear();
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(+[](void* v) {
                    gGluVertices.push_back(static_cast<const GLdouble*>(v));
                  }));
  // An edge-flag callback makes GLU hand out separate triangles only.
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(+[](GLboolean) {}));
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, nullptr);
  size_t at = 0;
  for (const auto& c : p.contours) {
    gluTessBeginContour(tess);
    for (size_t k = 0; k < c.size(); ++k, ++at) gluTessVertex(tess, &coords[3 * at], &coords[3 * at]);
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  double area = 0;
  for (size_t i = 0; i + 2 < gGluVertices.size(); i += 3) {
    const GLdouble *a = gGluVertices[i], *b = gGluVertices[i + 1], *c = gGluVertices[i + 2];
    area += ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
  }
  return area;
}

void expectLaws(const Polygon& p) {
  const std::vector<Triangle> triangles = tessellate(p);
  polytest::expectTriangulation(p, triangles);
  double area = 0;
  for (const Triangle& t : triangles) area += polytest::signedArea(t);
  const double reference = gluArea(p);
  EXPECT_NEAR(area, reference, 1e-4 * std::fabs(reference) + 1e-6) << p.name;
}

class CorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusTest, TriangulationLaws) { expectLaws(polytest::loadPolygon(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, ::testing::ValuesIn(polytest::corpusNames()),
                         [](const auto& info) { return info.param; });

TEST(CorpusSizes, WavesWithHolesUpToTenThousandVertices) {
  for (const auto& [n, holes] : {std::pair{10, 0}, {69, 0}, {70, 1}, {500, 4}, {2000, 9}, {10000, 16}})
    expectLaws(polytest::waveWithHoles(n, holes));
}

// Locating a vertex once for both its segments changes no triangle: every
// polygon's strips are those of relocating both ends of every segment, on
// the corpus and on waves, stars and combs (convex ones through the
// triangulator too).
TEST(CorpusRelocation, LocatingAVertexOnceGivesTheSameStrips) {
  std::vector<Polygon> polygons;
  for (const std::string& name : polytest::corpusNames()) polygons.push_back(polytest::loadPolygon(name));
  for (const auto& [n, holes] : {std::pair{10, 0}, {69, 0}, {500, 4}, {2000, 9}})
    polygons.push_back(polytest::waveWithHoles(n, holes));
  polygons.push_back(Polygon{"star", true, {polytest::starOutline(200)}});
  polygons.push_back(Polygon{"comb", true, {polytest::combOutline(200)}});
  SetConvexStrips(false);
  for (const Polygon& p : polygons) {
    SCOPED_TRACE(p.name);
    tessellate(p);
    const std::vector<std::vector<intptr_t>> spared = gCorpusStrips;
    SetPlainRelocation(true);
    tessellate(p);
    SetPlainRelocation(false);
    EXPECT_FALSE(spared.empty());
    EXPECT_EQ(spared, gCorpusStrips);
  }
  SetConvexStrips(true);
}

}  // namespace
}  // namespace sgtest
