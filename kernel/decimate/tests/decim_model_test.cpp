// The decimator's model: costs, collapses, the fold-over guard, compaction
// and the diagnostics.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decim_fixture.h"

using namespace decim;

namespace {

class DecimModelTest : public DecimTest {};

DecimEdge* edgeBetween(DecimModel& m, int a, int b) { return m.vertices[a]->findEdge(m.vertices[b]); }

// On a flat region only the two point terms count: the candidate is the
// midpoint and the cost 2 (L / 2)^2.
TEST_F(DecimModelTest, FlatInteriorEdgeCostsHalfItsSquaredLength) {
  TriMesh g = flatGrid(3);
  for (POINT3D& p : g.points) {
    p.x *= 2;
    p.y *= 2;
  }
  MeshDecimator d;
  feed(d, g);
  d.prepare();
  // Vertices 5 and 6 are the two interior points of the second row.
  const DecimEdge* e = edgeBetween(d.model(), 5, 6);
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->cost, 2.0f);
  EXPECT_FLOAT_EQ(e->candidate.x, 3.0f);
  EXPECT_FLOAT_EQ(e->candidate.y, 2.0f);
  EXPECT_FLOAT_EQ(e->candidate.z, 0.0f);
}

// Plane terms follow the shape of the triangles, not their size in the
// unit of the model: a sphere scaled by a power of two (every float operation
// then scales exactly) loses the same vertices, though its triangles are far
// below any fixed area.
TEST_F(DecimModelTest, DecimationDoesNotDependOnTheUnit) {
  constexpr float kScale = 1.0f / 1024;
  TriMesh small = icosphere(3);
  for (POINT3D& p : small.points) p = {p.x * kScale, p.y * kScale, p.z * kScale};
  MeshDecimator unit, tiny;
  feed(unit, icosphere(3));
  feed(tiny, small);
  for (MeshDecimator* d : {&unit, &tiny}) {
    d->prepare();
    d->decimateTo(300);
  }
  ASSERT_EQ(tiny.numTriangles(), unit.numTriangles());
  ASSERT_EQ(tiny.numVertices(), unit.numVertices());
  for (int t = 0; t < unit.numTriangles(); ++t) {
    int a[3], b[3];
    unit.getTriangle(t, &a[0], &a[1], &a[2]);
    tiny.getTriangle(t, &b[0], &b[1], &b[2]);
    EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3)) << t;
  }
  for (int i = 0; i < unit.numVertices(); ++i) {
    EXPECT_EQ(tiny.getVertex(i)->x, unit.getVertex(i)->x * kScale) << i;
    EXPECT_EQ(tiny.getVertex(i)->y, unit.getVertex(i)->y * kScale) << i;
    EXPECT_EQ(tiny.getVertex(i)->z, unit.getVertex(i)->z * kScale) << i;
  }
}

TEST_F(DecimModelTest, TetrahedronIsNeverFolded) {
  for (int target : {4, 2, 1}) {
    MeshDecimator d;
    feed(d, tetrahedron());
    d.prepare();
    d.decimateTo(target);
    EXPECT_EQ(d.numTriangles(), 4) << target;
    EXPECT_EQ(d.numVertices(), 4) << target;
    EXPECT_EQ(checkAllVertices(d.model()), 0);
  }
}

// Collapsing any edge of a tetrahedron would leave two triangles on the same
// three corners; a triangle turned over is refused as well.
TEST_F(DecimModelTest, FoldingCollapsesAreRefused) {
  MeshDecimator tet;
  feed(tet, tetrahedron());
  tet.prepare();
  EXPECT_FALSE(tet.model().collapseAllowed(edgeBetween(tet.model(), 0, 1)));

  // The centre of a fan of four pulled past the rim would turn triangles over.
  MeshDecimator fan;
  const POINT3D pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  fan.addPoints(5, pts);
  for (int i = 0; i < 4; ++i) fan.addTriangle(0, 1 + i, 1 + (i + 1) % 4);
  fan.prepare();
  DecimEdge* e = edgeBetween(fan.model(), 0, 1);
  e->candidate = {0, 0, 0};
  EXPECT_TRUE(fan.model().collapseAllowed(e));
  e->candidate = {-2, 0, 0};
  EXPECT_FALSE(fan.model().collapseAllowed(e));
}

// The cheapest edge of the grid, taken from the heap and collapsed at its
// midpoint.
struct MidpointCollapse {
  MeshDecimator d;
  int kept, removed;
  int trianglesOfEdge;

  explicit MidpointCollapse(const TriMesh& mesh, uint32_t keptColor = 0, uint32_t removedColor = 0) {
    feed(d, mesh);
    // Colours are fixed before preparation; the two ends are known after it.
    for (int i = 0; i < int(mesh.points.size()); ++i) d.setColor(i, keptColor);
    d.prepare();
    DecimModel& m = d.model();
    DecimEdge* e = m.heap.popMin();
    kept = e->first->index;
    removed = e->second->index;
    trianglesOfEdge = e->triangles.count();
    m.colors[removed] = {{uint8_t(removedColor >> 24), uint8_t(removedColor >> 16), uint8_t(removedColor >> 8),
                          uint8_t(removedColor)}};
    e->candidate = scaled(sum(toVec(e->first->position), toVec(e->second->position)), 0.5f);
    m.collapse(e);
  }
};

TEST_F(DecimModelTest, MidpointCollapseBlendsColoursAtLevel127) {
  MidpointCollapse c(flatGrid(3), 0x10203040, 0xF0E0D0C0);
  DecimModel& m = c.d.model();
  const uint8_t p[4] = {0x10, 0x20, 0x30, 0x40}, q[4] = {0xF0, 0xE0, 0xD0, 0xC0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m.colors[c.kept].b[k], (p[k] * 128 + q[k] * 127) / 255) << k;
}

TEST_F(DecimModelTest, CompactionFillsAHoleWithTheLastVertex) {
  MeshDecimator untouched;
  feed(untouched, flatGrid(2));
  untouched.prepare();
  untouched.model().compact();
  for (int i = 0; i < untouched.numVertices(); ++i) EXPECT_EQ(untouched.getVertex(i)->x, float(i % 3));

  MidpointCollapse c(flatGrid(3));
  DecimModel& m = c.d.model();
  const int n = m.vertices.count();
  ASSERT_LT(c.removed, n - 1);
  DecimVertex* last = m.vertices[n - 1];
  EXPECT_EQ(m.compact(), 18 - c.trianglesOfEdge);
  EXPECT_EQ(m.vertices.count(), n - 1);
  EXPECT_EQ(m.vertices[c.removed], last);
  EXPECT_EQ(last->index, c.removed);
  EXPECT_EQ(m.vertices.capacity(), n - 1);
  EXPECT_EQ(checkAllVertices(m), 0);
}

// A single triangle: its three edges fold it away one after the other until
// the heap has nothing left to offer.
TEST_F(DecimModelTest, LoopEndsWhenTheHeapRunsOut) {
  MeshDecimator d;
  const POINT3D pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  d.addPoints(4, pts);
  d.addTriangle(0, 1, 2);
  d.prepare();
  d.model().targetTriangles = -1;
  EXPECT_EQ(d.model().decimate(), 0);
  EXPECT_EQ(d.model().heap.count(), 0);
  EXPECT_EQ(d.numVertices(), 2);
}

// ---- diagnostics ------------------------------------------------------------------

std::string statsOf(const DecimModel& m) {
  testing::internal::CaptureStdout();
  m.printStats();
  return testing::internal::GetCapturedStdout();
}

TEST_F(DecimModelTest, StatsOfTetrahedronTriangleAndEmptyModel) {
  MeshDecimator tet;
  feed(tet, tetrahedron());
  tet.prepare();
  EXPECT_EQ(statsOf(tet.model()),
            "\nVERTICES:  4/1025\nTRIANGLES: 4/1025\nEDGES:     6\n\n"
            "alones:      0\nboundaries:  0\nmanifold:    6\nnonmanifold: 0\n\n");

  MeshDecimator one;
  const POINT3D pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  one.addPoints(3, pts);
  one.addTriangle(0, 1, 2);
  one.prepare();
  int census[4];
  one.model().edgeCensus(census);
  EXPECT_EQ(census[0], 0);
  EXPECT_EQ(census[1], 3);
  EXPECT_EQ(census[2], 0);
  EXPECT_EQ(census[3], 0);

  MeshDecimator empty;
  empty.prepare();
  EXPECT_EQ(statsOf(empty.model()),
            "\nVERTICES:  0/1\nTRIANGLES: 0/1\nEDGES:     0\n\n"
            "alones:      0\nboundaries:  0\nmanifold:    0\nnonmanifold: 0\n\n");
}

TEST_F(DecimModelTest, CheckCodesNameTheFault) {
  MeshDecimator d;
  feed(d, flatGrid(3));
  d.prepare();
  DecimModel& m = d.model();
  DecimVertex* v0 = m.vertices[0];
  DecimVertex* v1 = m.vertices[1];
  DecimVertex* v5 = m.vertices[5];
  DecimEdge* e01 = edgeBetween(m, 0, 1);
  EXPECT_EQ(m.checkVertex(nullptr), 1);
  EXPECT_EQ(m.checkEdge(e01, v0, v1), 0);
  EXPECT_EQ(m.checkEdge(e01, v5, v1), 105);
  EXPECT_EQ(m.checkEdge(e01, v0, v5), 106);

  // Triangle (0, 1, 5): its edge from 0 to 5 missing from 5's edge set.
  DecimTriangle* t = m.triangles[0];
  ASSERT_EQ(t->corner[2], v5);
  EXPECT_EQ(m.checkTriangle(t, v1, v0, v5), 0);
  DecimEdge* e05 = edgeBetween(m, 0, 5);
  v5->edges.remove(e05);
  EXPECT_EQ(m.checkTriangle(t, v0, v1, v5), 308);
  v5->edges.addUnique(e05);

  // A second edge to the same neighbour: code 7, and no mark is left behind.
  auto* twin = new DecimEdge;
  twin->first = v0;
  twin->second = v1;
  v0->edges.addUnique(twin);
  v1->edges.addUnique(twin);
  EXPECT_EQ(m.checkVertex(v0), 7);
  v0->edges.remove(twin);
  v1->edges.remove(twin);
  delete twin;
  for (int i = 0; i < m.vertices.count(); ++i) EXPECT_EQ(m.vertices[i]->index, i);

  e01->cost = -1;
  EXPECT_EQ(m.checkVertex(v0), 8);
  e01->cost = 0;

  d.decimateTo(10);
  EXPECT_EQ(checkAllVertices(m), 0);
}

TEST_F(DecimModelTest, CollapsedVertexChecksAsDead) {
  MidpointCollapse c(flatGrid(3));
  DecimModel& m = c.d.model();
  EXPECT_EQ(m.checkVertex(m.vertices[c.removed]), 2);
  EXPECT_EQ(m.checkVertex(m.vertices[c.kept]), 0);
  m.compact();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(DecimModelTest, DumpsPrintWholeAddressesAndReportUnopenablePaths) {
  MeshDecimator d;
  feed(d, tetrahedron());
  d.prepare();
  DecimModel& m = d.model();
  const std::string dir = testing::TempDir();
  const std::string model = dir + "decim_model.txt", vertex = dir + "decim_vertex.txt";
  ASSERT_EQ(m.dumpModel(model.c_str()), 0);
  ASSERT_EQ(m.dumpVertex(vertex.c_str(), m.vertices[2]), 0);
  char address[32];
  std::snprintf(address, sizeof address, "(%p)=", static_cast<void*>(m.vertices[3]));
  const std::string text = fileText(model);
  EXPECT_NE(text.find(std::string("\nvertex[3]") + address), std::string::npos);
  EXPECT_NE(text.find("manifold:    6\n"), std::string::npos);
  std::snprintf(address, sizeof address, "V: %p\n", static_cast<void*>(m.vertices[2]));
  EXPECT_EQ(fileText(vertex).rfind(address, 0), 0u);
  std::remove(model.c_str());
  std::remove(vertex.c_str());

  const std::string missing = dir + "no_such_dir/x/dump.txt";
  EXPECT_NE(m.dumpModel(missing.c_str()), 0);
  EXPECT_NE(m.dumpVertex(missing.c_str(), m.vertices[0]), 0);
}

}  // namespace
