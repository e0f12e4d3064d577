#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/exportmesh.h"
#include "geokern/memory.h"
#include "geokern/prefs.h"
#include "geokern/stamps.h"
#include "geokern/tmpcache.h"
#include "geokern/uv.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;

// Newell normal of facet f of the record.
POINT3D facetNormal(const EXPORT_MESH* m, const int* f) {
  double x = 0, y = 0, z = 0;
  for (int k = 1; k <= f[0]; ++k) {
    const POINT3D& a = m->points[f[k]];
    const POINT3D& b = m->points[f[k % f[0] + 1]];
    x += (double(a.y) - b.y) * (double(a.z) + b.z);
    y += (double(a.z) - b.z) * (double(a.x) + b.x);
    z += (double(a.x) - b.x) * (double(a.y) + b.y);
  }
  const double len = std::sqrt(x * x + y * y + z * z);
  return {float(x / len), float(y / len), float(z / len)};
}

::testing::AssertionResult near(const POINT3D& a, const POINT3D& b) {
  if (std::fabs(a.x - b.x) < 1e-5 && std::fabs(a.y - b.y) < 1e-5 && std::fabs(a.z - b.z) < 1e-5)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// Every named request bit at once.
constexpr int kEveryRequestBit = kExportFacetNormals | kExportVertexNormals | kExportSmoothed | kExportSimplify |
                                 kExportCreaseAngle | kExportTriQuads | kExportWriterMark | kExportNurbs |
                                 kExportSplitNormals | kExportCache | kExportTriLarge | kExportTriWarped | kExportUVs;

// ---- The plug-ins' flag words on the unit cube ---------------------------------------

struct CubeCase {
  const char* name;
  int flags;
  int facets;      // 6 quads or 12 triangles
  bool normals;    // the normals pass ran (flat on a cube)
  int uvs;         // UV count
};

class CubeExport : public testing::TestWithParam<CubeCase> {};

// The cube's faces meet at right angles: every normals pass gives flat
// normals, one per facet, each corner indexing its own facet's.
TEST_P(CubeExport, CountsNormalsAndUVs) {
  const CubeCase& c = GetParam();
  testkit::ScopedGarbage garbage;
  const testkit::ObjectPtr owned(testkit::unitCube());
  GEN3D* cube = owned.get();
  EXPORT_MESH* m = Generate_New(cube, c.flags, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->pointCount, 8);
  EXPECT_EQ(m->facetCount, c.facets);
  EXPECT_EQ(m->edgeCount, c.facets == 6 ? 12 : 18);
  EXPECT_EQ(m->cached, 0);
  if (c.normals) {
    EXPECT_EQ(m->normalMode, 0);
    ASSERT_EQ(m->splitCount, c.facets);
    const int* f = m->facets;
    for (int i = 0; i < m->facetCount; f += f[0] + 1, ++i) {
      const POINT3D n = facetNormal(m, f);
      EXPECT_TRUE(near(m->splitNormals[i], n)) << i;
      EXPECT_TRUE(near(m->facetNormals[i], n)) << i;
      for (int k = 1; k <= f[0]; ++k) EXPECT_EQ(m->normalIndices[f - m->facets + k], i);
    }
    ASSERT_NE(m->vertexNormals, nullptr);
  } else {
    EXPECT_EQ(m->splitNormals, nullptr);
    EXPECT_EQ(m->facetNormals, nullptr);
    EXPECT_EQ(m->vertexNormals, nullptr);
  }
  EXPECT_EQ(m->uvCount, c.uvs);
  if (c.uvs) {
    ASSERT_NE(m->uvIndices, nullptr);
    for (int i = 0; i < m->facetLen; i += m->facets[i] + 1)
      for (int k = 1; k <= m->facets[i]; ++k) EXPECT_EQ(m->uvIndices[i + k], m->facets[i + k]);
  }
  // The scene object is never changed.
  EXPECT_EQ(rep(cube)->numFacets, 6);
  EXPECT_EQ(uvGetVertexUVs_REP3D(rep(cube), -1, 0), nullptr);
  Generate_Close(m);
}

const CubeCase kPluginFlagWords[] = {
    {"objx", kExportCreaseAngle | kExportWriterMark | kExportNurbs | kExportSplitNormals | kExportTriLarge | kExportUVs,
     6, true, 8},
    {"vrmlio", kExportCreaseAngle | kExportWriterMark | kExportNurbs | kExportSplitNormals | kExportUVs, 6, true, 8},
    {"artx", kExportSmoothed | kExportWriterMark, 6, false, 0},
    {"ribx", kExportSmoothed | kExportWriterMark | kExportNurbs, 6, false, 0},
    {"rdsx", kExportSmoothed | kExportWriterMark | kExportTriLarge, 6, false, 0},
    {"c4dx", kExportSmoothed | kExportWriterMark | kExportNurbs | kExportTriLarge, 6, false, 0},
    {"povx", kExportSmoothed | kExportCreaseAngle | kExportWriterMark | kExportSplitNormals | kExportTriLarge, 6, true,
     0},
    {"nmox", kExportSmoothed | kExportTriQuads | kExportWriterMark | kExportSplitNormals | kExportTriLarge, 12, true,
     0},
    {"gfio", kExportSmoothed | kExportWriterMark | kExportSplitNormals | kExportTriWarped, 6, true, 0},
    {"stlx",
     kExportSmoothed | kExportTriQuads | kExportWriterMark | kExportSplitNormals | kExportTriLarge | kExportTriWarped,
     12, true, 0},
    {"webx", kExportWriterMark, 6, false, 0},
};

INSTANTIATE_TEST_SUITE_P(PluginFlags, CubeExport, testing::ValuesIn(kPluginFlagWords),
                         [](const auto& info) { return std::string(info.param.name); });

// A request that triangulates large facets, on a mesh with nothing to
// split, gives what the same request without triangulation gives and no
// normals; a facet that is split brings the normals pass back.
TEST(ExportMesh, NothingToSplitCostsNothing) {
  testkit::ScopedGarbage garbage;
  GEN3D* triangles = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}},
                                        {3, 0, 1, 2, 3, 0, 2, 3, 3, 0, 4, 1, 3, 1, 4, 2});
  const int plain = kExportNurbs | kExportSmoothed;
  EXPORT_MESH* with = Generate_New(triangles, plain | kExportTriLarge, nullptr);
  EXPORT_MESH* without = Generate_New(triangles, plain, nullptr);
  ASSERT_NE(with, nullptr);
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(std::vector<int>(with->facets, with->facets + with->facetLen),
            std::vector<int>(without->facets, without->facets + without->facetLen));
  ASSERT_EQ(with->edgeCount, without->edgeCount);
  EXPECT_EQ(std::memcmp(with->edges, without->edges, sizeof(EDGE) * size_t(with->edgeCount)), 0);
  EXPECT_EQ(with->facetNormals, nullptr);
  EXPECT_EQ(with->splitNormals, nullptr);
  Generate_Close(with);
  Generate_Close(without);
  Free_GEN3D(triangles);

  GEN3D* ell = testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
                                  {6, 0, 1, 2, 3, 4, 5});
  EXPORT_MESH* split = Generate_New(ell, plain | kExportTriLarge, nullptr);
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->facetCount, 4);
  EXPECT_GT(split->splitCount, 0);
  EXPECT_NE(split->facetNormals, nullptr);
  Generate_Close(split);
  Free_GEN3D(ell);
}

// Without kExportSplitNormals the facet and vertex normals come separately;
// the vertex normals of a flat grid all point up.
TEST(ExportMesh, GridFacetAndVertexNormals) {
  testkit::ScopedGarbage garbage;
  GEN3D* g = testkit::grid(2, 2);
  EXPORT_MESH* m = Generate_New(g, kExportFacetNormals | kExportVertexNormals, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->pointCount, 9);
  EXPECT_EQ(m->facetCount, 4);
  ASSERT_NE(m->facetNormals, nullptr);
  ASSERT_NE(m->vertexNormals, nullptr);
  const POINT3D up = facetNormal(m, m->facets);
  EXPECT_NEAR(std::fabs(up.y), 1.0, 1e-6);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(near(m->vertexNormals[i], up)) << i;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(m->facetNormals[i], up)) << i;
  EXPECT_EQ(m->splitNormals, nullptr);
  Generate_Close(m);
  Free_GEN3D(g);
}

// The host's 30 degrees leave a flat grid without creases: the split
// normals are the vertex normals (mode 1).
TEST(ExportMesh, GridSplitNormalsAtTheCreaseAngle) {
  testkit::ScopedGarbage garbage;
  const int saved = gPrefsPtr ? gPrefsPtr->creaseAngleSplit : 0;
  ASSERT_NE(gPrefsPtr, nullptr);
  gPrefsPtr->creaseAngleSplit = 1;
  GEN3D* g = testkit::grid(2, 2);
  EXPORT_MESH* m = Generate_New(g, kExportCreaseAngle | kExportSplitNormals, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->normalMode, 1);
  EXPECT_EQ(m->splitCount, 9);
  for (int i = 0; i < m->facetLen; i += m->facets[i] + 1)
    for (int k = 1; k <= m->facets[i]; ++k) EXPECT_EQ(m->normalIndices[i + k], m->facets[i + k]);
  Generate_Close(m);

  // Without the host's crease angle the default (0) gives flat normals.
  const auto slot = _KRUN_rendu_get_angle_cassure;
  _KRUN_rendu_get_angle_cassure = nullptr;
  m = Generate_New(g, kExportCreaseAngle | kExportSplitNormals, nullptr);
  EXPECT_EQ(m->normalMode, 0);
  EXPECT_EQ(m->splitCount, 4);
  Generate_Close(m);
  _KRUN_rendu_get_angle_cassure = slot;
  gPrefsPtr->creaseAngleSplit = saved;
  Free_GEN3D(g);
}

// A square with a square hole is triangulated by the Triangle path (no
// method stamp) into 8 triangles covering the ring.
TEST(ExportMesh, HoledFacetIsTriangulated) {
  testkit::ScopedGarbage garbage;
  GEN3D* s = testkit::makeShape({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}},
                                {10, 0, 1, 2, 3, 0, 4, 5, 6, 7, 4});
  EXPORT_MESH* m =
      Generate_New(s, kExportSmoothed | kExportWriterMark | kExportSplitNormals | kExportTriLarge, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->facetCount, 8);
  double area = 0;
  for (int i = 0; i < m->facetLen; i += 4) {
    ASSERT_EQ(m->facets[i], 3);
    const POINT3D &a = m->points[m->facets[i + 1]], &b = m->points[m->facets[i + 2]], &c = m->points[m->facets[i + 3]];
    area += ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
  }
  EXPECT_NEAR(area, 12.0, 1e-5);
  EXPECT_EQ(m->splitCount, 8);
  Generate_Close(m);
  Free_GEN3D(s);
}

// Out of memory at every allocation of a mesh generation inside a tool,
// in a window (so the working copies join its list of objects, which keeps
// them): the tool fails, the host releases its set, nothing is freed twice,
// and once the copies the window kept are released nothing is left behind.
TEST(ExportMesh, FatalErrorInsideGenerationLeavesNothingBehind) {
  testkit::WindowScope window;
  GEN3D* s = testkit::makeShape({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}},
                                {10, 0, 1, 2, 3, 0, 4, 5, 6, 7, 4});
  const int tool = kyrelhost::registerTool("export-mesh-oom", "", nullptr);
  Generate_Close(Generate_New(s, kExportSmoothed | kExportWriterMark | kExportSplitNormals | kExportTriLarge,
                              nullptr));  // warm up module buffers
  testkit::LeakGuard guard;
  bool completed = false;
  for (long failAt = 1; failAt < 400 && !completed; ++failAt) {
    const auto outcome = kyrelhost::runTool(tool, [&] {
      testkit::ScopedAllocFailure fail(failAt);
      for (const int flags :
           {kExportSmoothed | kExportWriterMark, kExportSmoothed | kExportWriterMark | kExportNurbs | kExportTriLarge,
            kExportSmoothed | kExportTriQuads | kExportWriterMark | kExportSplitNormals | kExportTriLarge})
        Generate_Close(Generate_New(s, flags, nullptr));
    });
    completed = outcome == kyrelhost::ToolOutcome::Completed;
    for (int i = arraySize(window->allObjects) - 1; i >= 0; --i)
      if (window->allObjects[i] != s) Free_GEN3D(static_cast<GEN3D*>(window->allObjects[i]));
  }
  EXPECT_TRUE(completed);
  EXPECT_EQ(guard.leaked(), 0);
  EXPORT_MESH* m =
      Generate_New(s, kExportSmoothed | kExportWriterMark | kExportSplitNormals | kExportTriLarge, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->facetCount, 8);
  Generate_Close(m);
  Free_GEN3D(s);
}

// ---- The cache ---------------------------------------------------------------------------

int gCalls = 0;
void doublePoint(POINT3D* p, int) {
  ++gCalls;
  p->x *= 2;
  p->y *= 2;
  p->z *= 2;
}
void shiftPoint(POINT3D* p, int) { p->x += 10; }

// Two equal cached requests for facet and vertex normals: the second is a hit with the same arrays
// and no edges.  A request with another point function, or with UVs, is
// not served from the cache; a flush keeps what a live record holds.
TEST(ExportMesh, CacheServesOnlyEqualRequests) {
  GEN3D* cube = testkit::unitCube();
  gCalls = 0;
  EXPORT_MESH* a = Generate_New(cube, kExportFacetNormals | kExportVertexNormals | kExportCache, doublePoint);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(gCalls, 8);
  EXPECT_EQ(a->cached, 1);
  EXPECT_FLOAT_EQ(a->points[6].x, 2.0f);
  EXPECT_EQ(a->edgeCount, 12);

  EXPORT_MESH* b = Generate_New(cube, kExportFacetNormals | kExportVertexNormals | kExportCache, doublePoint);
  EXPECT_EQ(gCalls, 8);
  EXPECT_EQ(b->cached, 1);
  EXPECT_EQ(b->points, a->points);
  EXPECT_EQ(b->facets, a->facets);
  EXPECT_EQ(b->vertexNormals, a->vertexNormals);
  EXPECT_EQ(b->facetNormals, a->facetNormals);
  EXPECT_EQ(b->pointCount, 8);
  EXPECT_EQ(b->facetCount, 6);
  EXPECT_EQ(b->edges, nullptr);
  EXPECT_EQ(b->edgeCount, 0);

  tmpFlush();
  EXPECT_EQ(b->points[6].x, 2.0f);

  EXPORT_MESH* c = Generate_New(cube, kExportFacetNormals | kExportVertexNormals | kExportCache, shiftPoint);
  EXPECT_NE(c->points, a->points);
  EXPECT_FLOAT_EQ(c->points[6].x, 11.0f);
  EXPORT_MESH* d =
      Generate_New(cube, kExportFacetNormals | kExportVertexNormals | kExportCache | kExportUVs, doublePoint);
  EXPECT_EQ(d->cached, 0);
  EXPECT_EQ(d->uvCount, 8);
  EXPECT_NE(d->points, a->points);
  for (EXPORT_MESH* m : {a, b, c, d}) Generate_Close(m);

  // Facet normals only: stored, but never a hit (no vertex normals).
  EXPORT_MESH* e = Generate_New(cube, kExportFacetNormals | kExportCache, nullptr);
  EXPORT_MESH* f = Generate_New(cube, kExportFacetNormals | kExportCache, nullptr);
  EXPECT_NE(e->points, f->points);
  Generate_Close(e);
  Generate_Close(f);
  tmpNotifyFree(cube);
  Free_GEN3D(cube);
}

// ---- Texture coordinates ---------------------------------------------------------------

// A plain mesh that carries a table of one entry per point keeps it.
TEST(ExportMesh, PlainMeshKeepsItsOwnTable) {
  testkit::ScopedGarbage garbage;
  GEN3D* g = testkit::grid(1, 1);
  int32_t table[1 + 8 + 2] = {4};
  float* pairs = reinterpret_cast<float*>(table + 1);
  for (int i = 0; i < 8; ++i) pairs[i] = 0.125f * float(i);
  uvSetREP3DUV(rep(g), table, nullptr);
  EXPORT_MESH* m = Generate_New(g, kExportUVs, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->uvCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m->uvs[i][0], pairs[2 * i]);
    EXPECT_EQ(m->uvs[i][1], pairs[2 * i + 1]);
  }
  Generate_Close(m);
  Free_GEN3D(g);
}

// A plain mesh whose table is split along a seam (more entries than points)
// keeps it when its index list gives every corner an entry of the table;
// one entry outside the table makes the generator map the mesh itself.
TEST(ExportMesh, PlainMeshKeepsASeamTableItsCornersName) {
  testkit::ScopedGarbage garbage;
  REP3D* g = rep(testkit::grid(2, 1));
  ASSERT_EQ(g->numFacets, 2);
  const int corners = g->facetLen - g->numFacets;
  ASSERT_GT(corners, g->numPts) << "every facet needs entries of its own";
  for (const bool outside : {false, true}) {
    std::vector<int32_t> table(size_t(1 + 2 * corners + 2), 0);
    table[0] = corners;
    float* pairs = reinterpret_cast<float*>(table.data() + 1);
    for (int e = 0; e < 2 * corners; ++e) pairs[e] = 0.0625f * float(e);
    std::vector<int32_t> index(size_t(1 + g->facetLen + 1), 0);
    index[0] = g->facetLen;
    for (int at = 0, e = 0; at < g->facetLen; at += g->facets[at] + 1) {
      index[size_t(1 + at)] = g->facets[at];
      for (int k = 1; k <= g->facets[at]; ++k) index[size_t(1 + at + k)] = e++;
    }
    if (outside) index[2] = corners;
    uvSetREP3DUV(g, table.data(), index.data());
    EXPORT_MESH* m = Generate_New(g, kExportUVs, nullptr);
    ASSERT_NE(m, nullptr);
    if (outside) {
      EXPECT_EQ(m->uvCount, g->numPts) << "a table of its own making";
    } else {
      ASSERT_EQ(m->uvCount, corners);
      for (int at = 0; at < m->facetLen; at += m->facets[at] + 1)
        for (int k = 1; k <= m->facets[at]; ++k) {
          const int e = index[size_t(1 + at + k)];
          EXPECT_EQ(m->uvIndices[at + k], e);
          EXPECT_EQ(m->uvs[e][0], pairs[2 * e]);
        }
    }
    Generate_Close(m);
  }
  Free_GEN3D(g);
}

// An open controlled grid gets a table without an index list: the first
// reading gives one UV per point and the facet list as indices, and the
// triangulation rewrites them with the triangles.
TEST(ExportMesh, OpenGridUVsFollowTheTriangles) {
  testkit::ScopedGarbage garbage;
  REP3D* g = rep(testkit::grid(3, 2));
  g->gridRow = 4;
  g->status |= kCtrlSweep | kStatusOpenGridU | kStatusOpenGridV;
  EXPORT_MESH* m = Generate_New(g, kExportTriQuads | kExportUVs, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->facetCount, 12);
  ASSERT_EQ(m->uvCount, 12);
  for (int i = 0; i < m->facetLen; i += m->facets[i] + 1)
    for (int k = 1; k <= m->facets[i]; ++k) EXPECT_EQ(m->uvIndices[i + k], m->facets[i + k]);
  EXPECT_EQ(stampGetData(g, kUVClass, kUVTable), nullptr);
  Generate_Close(m);
  Free_GEN3D(g);
}

// A NURBS patch hands over a copy of its record alone with kExportNurbs; asked for
// UVs it gets the patch parameters, one per sample, and an open patch's
// table has no index list, so the first reading gives the facet list as
// indices.
TEST(ExportMesh, NurbsPatchRecordAndParameterUVs) {
  testkit::ScopedGarbage garbage;
  GEN3D* patch = testkit::bicubicPatch(2);
  const auto* record = static_cast<const PATCH_NURBS*>(rep(patch)->nurbs);
  // The centre sample of a bicubic Bezier patch: the inner weights are
  // B1(1/2) = B2(1/2) = 3/8, so h = (3/8 + 3/8)^2.
  ASSERT_EQ(rep(patch)->numPts, 9);
  EXPECT_TRUE(near(rep(patch)->points[4], {1.5f, 0.5625f, 1.5f}));

  EXPORT_MESH* m = Generate_New(patch, kExportNurbs, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->patch, nullptr);
  EXPECT_NE(m->patch, record);
  EXPECT_TRUE(Equal_PATCH_NURBS(m->patch, record));
  EXPECT_EQ(m->curve, nullptr);
  EXPECT_EQ(m->pointCount, 9);
  EXPECT_EQ(m->facetCount, 4);
  EXPECT_EQ(m->uvCount, 0);
  EXPECT_EQ(m->vertexNormals, nullptr);
  EXPECT_EQ(rep(patch)->nurbs, record);
  EXPECT_TRUE(patch->status & kStatusNurbs);
  Generate_Close(m);

  m = Generate_New(patch, kExportUVs, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->patch, nullptr);
  ASSERT_EQ(m->pointCount, 9);
  ASSERT_EQ(m->uvCount, 9);
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) {
      EXPECT_FLOAT_EQ(m->uvs[3 * k + c][0], 0.5f * float(c)) << k << " " << c;
      EXPECT_FLOAT_EQ(m->uvs[3 * k + c][1], 0.5f * float(k)) << k << " " << c;
      EXPECT_TRUE(near(m->points[3 * k + c], rep(patch)->points[3 * k + c]));
    }
  ASSERT_NE(m->uvIndices, nullptr);
  EXPECT_EQ(0, std::memcmp(m->uvIndices, m->facets, sizeof(int32_t) * size_t(m->facetLen)));
  Generate_Close(m);
  Free_GEN3D(patch);
}

// A writer's axes exchange Y and Z.
void swapYZ(POINT3D* p, int) { std::swap(p->y, p->z); }

// The point function reaches the handed-over NURBS record as it reaches the
// mesh, once each, whichever set the object shows: a record left in scene
// space came out of an axis-swapping writer as the mirror of its mesh.
TEST(ExportMesh, ThePointFunctionMovesTheNurbsRecordWithTheMesh) {
  for (const bool ctrlMode : {false, true}) {
    SCOPED_TRACE(ctrlMode ? "control-point mode" : "display mode");
    testkit::ScopedGarbage garbage;
    GEN3D* patch = testkit::bicubicPatch(2);
    if (ctrlMode) patch->status |= kStatusCtrlPoints;
    const auto* record = static_cast<const PATCH_NURBS*>(rep(patch)->nurbs);
    EXPORT_MESH* m = Generate_New(patch, kExportNurbs, swapYZ);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->patch, nullptr);
    for (int i = 0; i < record->numPtsU; ++i)
      for (int j = 0; j < record->numPtsV; ++j) {
        const POINT3D& p = record->ctrlPts[i][j];
        EXPECT_TRUE(near(m->patch->ctrlPts[i][j], {p.x, p.z, p.y})) << i << " " << j;
      }
    ASSERT_EQ(m->pointCount, rep(patch)->numPts);
    for (int i = 0; i < m->pointCount; ++i) {
      const POINT3D& p = rep(patch)->points[i];
      EXPECT_TRUE(near(m->points[i], {p.x, p.z, p.y})) << i;
    }
    Generate_Close(m);
    Free_GEN3D(patch);
  }
}

// ---- Kinds and degenerate objects ------------------------------------------------------------

// A shape with facets but no edges (as the import bridge hands meshes on):
// its record has every facet side as an edge, once, also when the
// triangulation adds its diagonals; the object keeps no edges.
TEST(ExportMesh, AShapeWithoutEdgesGetsItsFacetSides) {
  const struct {
    const char* name;
    int flags;
  } rows[] = {{"writer", kExportNurbs | kExportSmoothed | kExportWriterMark},
              {"triangulated", kExportTriQuads | kExportFacetNormals}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::ScopedGarbage garbage;
    const testkit::ObjectPtr cube(testkit::unitCube());
    REP3D* r = rep(cube.get());
    Free(r->edges);
    r->edges = nullptr;
    r->numEdges = 0;
    EXPORT_MESH* m = Generate_New(cube.get(), row.flags, nullptr);
    ASSERT_NE(m, nullptr);
    auto key = [](int a, int b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    std::set<std::pair<int, int>> sides, edges;
    for (int at = 0; at < m->facetLen; at += m->facets[at] + 1)
      for (int k = 1; k <= m->facets[at]; ++k)
        sides.insert(key(m->facets[at + k], m->facets[at + k % m->facets[at] + 1]));
    for (int e = 0; e < m->edgeCount; ++e) edges.insert(key(m->edges[e].first, m->edges[e].second));
    EXPECT_EQ(size_t(m->edgeCount), edges.size());
    EXPECT_EQ(edges, sides);
    EXPECT_EQ(r->numEdges, 0);
    Generate_Close(m);
  }
}

// A writer of facets alone asks for no edges: a shape without edges gets
// none made, not even the diagonals of its split quads, its facets and
// normals as the request without the bit gives them; a shape's own edges
// still come, with the diagonals.
TEST(ExportMesh, AWriterOfFacetsGetsNoEdgesMade) {
  constexpr int kFlags = kExportTriQuads | kExportFacetNormals | kExportWriterMark;
  for (const bool ownEdges : {false, true}) {
    SCOPED_TRACE(ownEdges ? "own edges" : "no edges");
    testkit::ScopedGarbage garbage;
    const testkit::ObjectPtr cube(testkit::unitCube());
    REP3D* r = rep(cube.get());
    if (!ownEdges) {
      Free(r->edges);
      r->edges = nullptr;
      r->numEdges = 0;
    }
    EXPORT_MESH* with = Generate_New(cube.get(), kFlags, nullptr);
    EXPORT_MESH* without = Generate_New(cube.get(), kFlags | kExportNoEdges, nullptr);
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_GT(with->edgeCount, 0);
    EXPECT_EQ(without->edgeCount, ownEdges ? with->edgeCount : 0);
    ASSERT_EQ(with->facetLen, without->facetLen);
    EXPECT_EQ(std::memcmp(with->facets, without->facets, sizeof(int32_t) * size_t(with->facetLen)), 0);
    ASSERT_EQ(with->facetCount, without->facetCount);
    EXPECT_EQ(std::memcmp(with->facetNormals, without->facetNormals, sizeof(POINT3D) * size_t(with->facetCount)), 0);
    Generate_Close(with);
    Generate_Close(without);
  }
}

TEST(ExportMesh, CurveGivesPointsAndEdgesOnly) {
  testkit::ScopedGarbage garbage;
  GEN3D* c = testkit::polyline(4);
  EXPORT_MESH* m = Generate_New(c,
                                kExportFacetNormals | kExportVertexNormals | kExportCreaseAngle | kExportWriterMark |
                                    kExportNurbs | kExportSplitNormals | kExportTriLarge | kExportUVs,
                                nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->pointCount, 4);
  EXPECT_EQ(m->edgeCount, 3);
  EXPECT_EQ(m->facetCount, 0);
  EXPECT_EQ(m->facetNormals, nullptr);
  EXPECT_EQ(m->uvCount, 0);
  Generate_Close(m);
  Free_GEN3D(c);
}

// Only an object whose points all coincide gives the zero record.
TEST(ExportMesh, CoincidentPointsGiveTheZeroRecord) {
  testkit::ScopedGarbage garbage;
  GEN3D* s = testkit::makeShape({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {3, 0, 1, 2});
  EXPORT_MESH* m = Generate_New(s, kEveryRequestBit, nullptr);
  ASSERT_NE(m, nullptr);
  const EXPORT_MESH zero{};
  EXPECT_EQ(0, std::memcmp(m, &zero, sizeof zero));
  Generate_Close(m);
  Free_GEN3D(s);
}

// However small, an object keeps its facets, each with a unit normal: the
// degeneracy tests follow the object's own scale.
TEST(ExportMesh, SmallObjectsKeepTheirFacetsAndNormals) {
  testkit::ScopedGarbage garbage;
  for (const float leg : {1e-2f, 1e-4f, 1e-5f, 1e-7f}) {
    GEN3D* s = testkit::makeShape({{0, 0, 0}, {leg, 0, 0}, {leg, leg, 0}, {0, leg, 0}}, {4, 0, 1, 2, 3});
    for (const int flags : {kExportFacetNormals | kExportVertexNormals | kExportTriQuads,
                            kExportSplitNormals | kExportTriQuads | kExportTriLarge}) {
      EXPORT_MESH* m = Generate_New(s, flags, nullptr);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->facetCount, 2) << leg;
      EXPECT_EQ(m->pointCount, 4) << leg;
      for (const POINT3D* normals : {m->facetNormals, m->vertexNormals, m->splitNormals}) {
        const int n = normals == m->facetNormals ? m->facetCount
                      : normals == m->vertexNormals ? m->pointCount
                                                    : m->splitCount;
        for (int i = 0; normals && i < n; ++i) {
          EXPECT_FLOAT_EQ(normals[i].z, 1.0f) << leg << " flags " << flags << " normal " << i;
          EXPECT_EQ(normals[i].x, 0.0f);
        }
      }
      Generate_Close(m);
    }
    Free_GEN3D(s);
  }
}

// A facet without area takes a neighbour's normal: no normal of the record
// carries the no-normal marker or is zero.
TEST(ExportMesh, FacetWithoutAreaTakesANeighboursNormal) {
  testkit::ScopedGarbage garbage;
  // A unit square and a sliver on its edge whose corners lie on a line.
  GEN3D* s = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0, 0}},
                                {3, 0, 2, 3, 3, 0, 1, 2, 3, 0, 4, 1});
  EXPORT_MESH* m = Generate_New(s, kExportFacetNormals | kExportVertexNormals, nullptr);
  ASSERT_NE(m, nullptr);
  for (int f = 0; f < m->facetCount; ++f) EXPECT_FLOAT_EQ(std::fabs(m->facetNormals[f].z), 1.0f) << f;
  for (int p = 0; p < m->pointCount; ++p) EXPECT_FLOAT_EQ(std::fabs(m->vertexNormals[p].z), 1.0f) << p;
  Generate_Close(m);
  Free_GEN3D(s);
}

}  // namespace
