// Real files read into containers and written as a scene: the points Coin
// draws (world coordinates) include every point where ezdxf places them,
// to 1e-4 (script tools/dxf_expected_points.py).  The curves the
// generators of real ARCs, ELLIPSEs and SPLINEs sample lie on ezdxf's paths
// of the same entities.  Drawings ezdxf writes at test time (script
// tools/dxf_ezdxf_drawing.py) are read back, and the points our generators
// sample are where ezdxf's OCS.to_wcs and bulge_to_arc put them, to 1e-5.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dxf/containers/dxf_container.h"
#include "dxf/containers/dxf_mesh_builder.h"
#include "dxf/dxf_parser.h"
#include "dxf_scene_fixture.h"
#include "export_fixture.h"
#include "sgbridge/support.h"
#include "testkit.h"

namespace dxfio {
namespace {

std::vector<SbVec3f> ezdxfPoints(const char* mode, const std::string& path) {
  std::vector<SbVec3f> out;
  const std::string command = std::string("/usr/bin/python3 " DXFIO_TOOLS "/dxf_expected_points.py ") + mode + " " + path;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  float x, y, z;
  while (std::fscanf(p, "%f %f %f", &x, &y, &z) == 3) out.emplace_back(x, y, z);
  pclose(p);
  return out;
}

// Every expected point has one of ours within 1e-4 on each axis.
void expectEachAmong(const std::vector<SbVec3f>& expected, const std::vector<SbVec3f>& ours) {
  for (const SbVec3f& e : expected) {
    bool found = false;
    for (const SbVec3f& d : ours)
      found = found || (std::fabs(d[0] - e[0]) <= 1e-4 && std::fabs(d[1] - e[1]) <= 1e-4 && std::fabs(d[2] - e[2]) <= 1e-4);
    EXPECT_TRUE(found) << e[0] << " " << e[1] << " " << e[2];
  }
}

struct ScenePlacementRow {
  const char* name;
  const char* file;
  const char* mode;
  size_t points;  // how many ezdxf gives
};

const ScenePlacementRow kScenePlacementRows[] = {
    {"InsertedBlocks", "trimesh/insert_r14.dxf", "inserts", 16},
    {"TiltedPlanarPolylines", "ezdxf/POLI-ALL210_12.DXF", "planar", 92},
};

class DxfSceneCorpus : public testing::TestWithParam<ScenePlacementRow> {};

TEST_P(DxfSceneCorpus, PointsLandWhereEzdxfPutsThem) {
  const ScenePlacementRow& row = GetParam();
  const std::string path = std::string(DXFIO_CORPUS "/") + row.file;
  const std::vector<SbVec3f> expected = ezdxfPoints(row.mode, path);
  ASSERT_EQ(expected.size(), row.points);
  DXFLayerList list;
  ASSERT_TRUE(scenetest::parseDxfFile(list, path)) << path;
  const std::string text = scenetest::sceneOf([&] { list.generateLayers(); });
  sgtest::CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages();
  const scenetest::WorldShapes shapes = scenetest::worldShapes(coin);
  std::vector<SbVec3f> drawn = shapes.lineVertices;
  drawn.insert(drawn.end(), shapes.triangleVertices.begin(), shapes.triangleVertices.end());
  expectEachAmong(expected, drawn);
}

INSTANTIATE_TEST_SUITE_P(Files, DxfSceneCorpus, testing::ValuesIn(kScenePlacementRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A list of mesh builders read from a corpus file, every container
// generated in list order.
class MeshCorpusFile {
 public:
  explicit MeshCorpusFile(const std::string& file) : list(&DXFMeshBuilder::make) {
    // No exit function: a binary file ends the parse with its status.
    const XAV_EXITFUN exitFunction = xavSetExitFun(nullptr);
    read = scenetest::parseDxfFile(list, file);
    xavSetExitFun(exitFunction);
    for (int i = 0; i < list.count(); ++i) builder(i).generate(list);
  }
  DXFMeshBuilder& builder(int i) { return static_cast<DXFMeshBuilder&>(*list.container(i)); }
  DXFLayerList list;
  bool read = false;
};

// Every drawing of the corpus reads into mesh builders and generates, and
// destroying them leaves no kernel block (ASan sees the plug-in's own).
TEST(DxfMeshCorpus, EveryFileBuildsAndReleases) {
  const testkit::LeakGuard guard;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DXFIO_CORPUS)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".dxf") continue;
    EXPECT_TRUE(MeshCorpusFile(entry.path().string()).read) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 0);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(DxfMeshCorpus, PolyfaceMeshesKeepTheirCounts) {
  MeshCorpusFile f(DXFIO_CORPUS "/assimp/issue_2229.dxf");
  std::vector<std::array<int, 2>> meshes;
  for (int i = 0; i < f.list.count(); ++i)
    for (int j = 0; j < f.builder(i).resultCount(); ++j) {
      const REP3D& r = f.builder(i).result(j);
      if (r.status == kDxfShapeResult) meshes.push_back({r.numPts, r.numFacets});
    }
  const std::vector<std::array<int, 2>> expected = {{8, 6}, {8, 6}, {680, 1174}, {72, 104}};
  EXPECT_EQ(meshes, expected);
}

// The copies the layers hold of the inserted blocks: every inserted vertex
// where ezdxf places it.
TEST(DxfMeshCorpus, InsertedCopiesLandWhereEzdxfPutsThem) {
  const std::string path = DXFIO_CORPUS "/trimesh/insert_r14.dxf";
  const std::vector<SbVec3f> expected = ezdxfPoints("inserts", path);
  ASSERT_EQ(expected.size(), 16u);
  MeshCorpusFile f(path);
  std::vector<SbVec3f> ours;
  int copies = 0;
  for (int i = 0; i < f.list.count(); ++i) {
    if (f.builder(i).kind() != f.builder(0).kind()) continue;
    for (int j = 0; j < f.builder(i).resultCount(); ++j) {
      const REP3D& r = f.builder(i).result(j);
      copies += std::strstr(r.name, " Grp. ") != nullptr;
      for (int k = 0; k < r.numPts; ++k) ours.emplace_back(r.points[k].x, r.points[k].y, r.points[k].z);
    }
  }
  EXPECT_EQ(copies, 4);
  expectEachAmong(expected, ours);
}

using CurveVec = std::array<double, 3>;
using CurvePoints = std::vector<CurveVec>;

double curveGap(const CurveVec& a, const CurveVec& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Distance from p to the segment a b.
double gapToSegment(const CurveVec& p, const CurveVec& a, const CurveVec& b) {
  double ab = 0, ap = 0;
  for (int k = 0; k < 3; ++k) {
    ab += (b[k] - a[k]) * (b[k] - a[k]);
    ap += (p[k] - a[k]) * (b[k] - a[k]);
  }
  const double t = ab > 0 ? std::clamp(ap / ab, 0.0, 1.0) : 0.0;
  return curveGap(p, {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
}

// ezdxf's flattened paths: a count line, then that many points.
std::vector<CurvePoints> ezdxfCurves(const std::string& path) {
  std::vector<CurvePoints> out;
  const std::string command = "/usr/bin/python3 " DXFIO_TOOLS "/dxf_expected_points.py curves " + path;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  int n = 0;
  while (std::fscanf(p, "%d", &n) == 1 && n > 0) {
    CurvePoints curve(size_t(n), CurveVec{});
    for (CurveVec& q : curve)
      if (std::fscanf(p, "%lf %lf %lf", &q[0], &q[1], &q[2]) != 3) break;
    out.push_back(std::move(curve));
  }
  pclose(p);
  return out;
}

// A rational B-spline at u by de Boor's rule on homogeneous points (four
// floats each); the degree follows from the counts.
CurveVec splineAt(const std::vector<float>& controls, const std::vector<float>& knots, double u) {
  const int n = int(controls.size() / 4), p = int(knots.size()) - n - 1;
  int span = p;
  while (span + 1 < n && u >= knots[size_t(span) + 1]) ++span;
  std::vector<std::array<double, 4>> d(size_t(p) + 1);
  for (int j = 0; j <= p; ++j)
    for (int k = 0; k < 4; ++k) d[size_t(j)][size_t(k)] = controls[4 * size_t(span - p + j) + size_t(k)];
  for (int r = 1; r <= p; ++r)
    for (int j = p; j >= r; --j) {
      const double lo = knots[size_t(span - p + j)], hi = knots[size_t(span + 1 + j - r)];
      const double a = hi > lo ? (u - lo) / (hi - lo) : 0.0;
      for (int k = 0; k < 4; ++k) d[size_t(j)][size_t(k)] = (1 - a) * d[size_t(j) - 1][size_t(k)] + a * d[size_t(j)][size_t(k)];
    }
  const auto& h = d[size_t(p)];
  return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// What a generator draws: the sampled points of an arc generator, or
// sixteen points a knot span along a spline (its ends included).
CurvePoints generatorCurve(const DXFGenerator& g) {
  CurvePoints out;
  if (const auto* spline = dynamic_cast<const DXFSplineGenerator*>(&g)) {
    const std::vector<float>& knots = spline->knots();
    const int n = int(spline->controls().size() / 4), p = int(knots.size()) - n - 1;
    for (int i = p; i < n; ++i) {
      if (knots[size_t(i)] == knots[size_t(i) + 1]) continue;
      for (int s = 0; s < 16; ++s)
        out.push_back(splineAt(spline->controls(), knots, knots[size_t(i)] + (knots[size_t(i) + 1] - knots[size_t(i)]) * s / 16.0));
    }
    out.push_back(splineAt(spline->controls(), knots, knots[size_t(n)]));
    return out;
  }
  for (const POINT3D& q : g.points()) out.push_back({q.x, q.y, q.z});
  return out;
}

struct CurveFileRow {
  const char* name;
  const char* file;
  size_t curves;  // how many ezdxf finds
};

const CurveFileRow kCurveFileRows[] = {
    {"MirroredArc", "dxf-parser/arc1.dxf", 1},
    {"EllipsesWithRatiosAboveOne", "dxf-parser/ellipse.dxf", 2},
    {"Splines", "dxf-parser/splines.dxf", 2},
    {"SplinesOfDegreesOneToThree", "trimesh/spline.DXF", 6},
};

class DxfCurveCorpus : public testing::TestWithParam<CurveFileRow> {};

// Every curve of ours starts and ends where one of ezdxf's does and keeps
// to it within 1e-4 of its size (the diagonal of its bounding box) plus the
// rounding of float coordinates that far from the origin: a point 650 units
// out is rounded by up to 3e-5 on each axis, more than 1e-4 of a 0.2-unit
// arc there.
void expectOnEzdxfPaths(const std::vector<CurvePoints>& ours, const std::vector<CurvePoints>& expected) {
  ASSERT_EQ(ours.size(), expected.size());
  for (const CurvePoints& curve : ours) {
    ASSERT_GE(curve.size(), 2u);
    bool matched = false;
    for (const CurvePoints& e : expected) {
      CurveVec lo = e.front(), hi = e.front();
      for (const CurveVec& q : e)
        for (int k = 0; k < 3; ++k) lo[size_t(k)] = std::min(lo[size_t(k)], q[size_t(k)]), hi[size_t(k)] = std::max(hi[size_t(k)], q[size_t(k)]);
      const double reach = std::max(curveGap(lo, {}), curveGap(hi, {}));
      const double tolerance = 1e-4 * curveGap(lo, hi) + reach * 0x1p-23;
      if (curveGap(curve.front(), e.front()) > tolerance || curveGap(curve.back(), e.back()) > tolerance) continue;
      matched = true;
      for (const CurveVec& q : curve) {
        double gap = INFINITY;
        for (size_t i = 0; i + 1 < e.size(); ++i) gap = std::min(gap, gapToSegment(q, e[i], e[i + 1]));
        EXPECT_LE(gap, tolerance) << q[0] << " " << q[1] << " " << q[2];
      }
    }
    EXPECT_TRUE(matched) << "no ezdxf path from " << curve.front()[0] << " " << curve.front()[1] << " to "
                         << curve.back()[0] << " " << curve.back()[1];
  }
}

TEST_P(DxfCurveCorpus, GeneratorsFollowEzdxfPaths) {
  const CurveFileRow& row = GetParam();
  const std::string path = std::string(DXFIO_CORPUS "/") + row.file;
  const std::vector<CurvePoints> expected = ezdxfCurves(path);
  ASSERT_EQ(expected.size(), row.curves);
  DXFLayerList list;
  ASSERT_TRUE(scenetest::parseDxfFile(list, path)) << path;
  std::vector<CurvePoints> ours;
  for (int c = 0; c < list.count(); ++c)
    for (int g = 0; g < list.layer(c)->generatorCount(); ++g) {
      const DXFGenerator& generator = list.layer(c)->generator(g);
      if (dynamic_cast<const DXFArcGenerator*>(&generator) || dynamic_cast<const DXFSplineGenerator*>(&generator))
        ours.push_back(generatorCurve(generator));
    }
  expectOnEzdxfPaths(ours, expected);
}

// The same curves as mesh results: sampled by their own counts (splines by
// the kernel's sampler), placed alike.
TEST_P(DxfCurveCorpus, MeshResultsFollowEzdxfPaths) {
  const CurveFileRow& row = GetParam();
  const std::string path = std::string(DXFIO_CORPUS "/") + row.file;
  DXFLayerList list(&DXFMeshBuilder::make);
  ASSERT_TRUE(scenetest::parseDxfFile(list, path)) << path;
  std::vector<CurvePoints> ours;
  for (int c = 0; c < list.count(); ++c) {
    const auto& builder = static_cast<const DXFMeshBuilder&>(*list.container(c));
    for (int j = 0; j < builder.resultCount(); ++j) {
      const REP3D& r = builder.result(j);
      EXPECT_EQ(r.numFacets, 0) << r.name;
      CurvePoints curve;
      for (int i = 0; i < r.numPts; ++i) curve.push_back({r.points[i].x, r.points[i].y, r.points[i].z});
      ours.push_back(curve);
    }
  }
  expectOnEzdxfPaths(ours, ezdxfCurves(path));
}

INSTANTIATE_TEST_SUITE_P(Files, DxfCurveCorpus, testing::ValuesIn(kCurveFileRows),
                         [](const auto& info) { return std::string(info.param.name); });

// An entity's fields are the set of its group codes, in any order: an ARC
// whose radius and angles come before its centre follows ezdxf's path as
// the same ARC with its centre first does, and so does one that carries a
// group 11, which is no ARC group; an INSERT whose block name comes after
// its point places its block where ezdxf does; a LWPOLYLINE without its
// vertex count keeps every vertex ezdxf's strict reader finds.
TEST(DxfGroupOrder, FieldsReadAsEzdxfReadsThem) {
  exporttest::TempDir dir;
  const std::string head = "0\nSECTION\n2\nENTITIES\n", tail = "0\nENDSEC\n0\nEOF\n";
  const std::string centre = "10\n101.2\n20\n131.1\n30\n0.0\n", sizes = "40\n4.87\n50\n107.557\n51\n314.879\n";
  const std::string notArcGroup = "11\n3\n21\n0\n31\n0\n";
  for (const std::string& arc : {"0\nARC\n8\n0\n" + sizes + centre, "0\nARC\n8\n0\n" + centre + sizes,
                                 "0\nARC\n8\n0\n" + centre + notArcGroup + sizes}) {
    const std::string path = dir.path("arc.dxf");
    std::ofstream(path, std::ios::binary) << head << arc << tail;
    const std::vector<CurvePoints> expected = ezdxfCurves(path);
    ASSERT_EQ(expected.size(), 1u) << arc;
    DXFLayerList list;
    ASSERT_TRUE(scenetest::parseDxfFile(list, path));
    std::vector<CurvePoints> ours;
    for (int c = 0; c < list.count(); ++c)
      for (int g = 0; g < list.layer(c)->generatorCount(); ++g) ours.push_back(generatorCurve(list.layer(c)->generator(g)));
    expectOnEzdxfPaths(ours, expected);
  }
  const std::string insertPath = dir.path("insert.dxf");
  std::ofstream(insertPath, std::ios::binary)
      << "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n"
         "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n3\n21\n3\n0\nENDBLK\n0\nENDSEC\n"
      << head << "0\nINSERT\n8\nL\n10\n5\n20\n5\n2\nB\n" << tail;
  const std::vector<SbVec3f> placed = ezdxfPoints("inserts", insertPath);
  ASSERT_EQ(placed.size(), 2u);
  DXFLayerList inserts;
  ASSERT_TRUE(scenetest::parseDxfFile(inserts, insertPath));
  sgtest::CoinScene coin(scenetest::sceneOf([&] { inserts.generateLayers(); }));
  ASSERT_TRUE(coin.ok()) << coin.messages();
  expectEachAmong(placed, scenetest::worldShapes(coin).lineVertices);
  const std::string path = dir.path("lw.dxf");
  std::ofstream(path, std::ios::binary) << head << "0\nLWPOLYLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbPolyline\n"
                                           "10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n70\n1\n" << tail;
  const auto ezdxf = exporttest::runCommand("/usr/bin/python3 " DXFIO_TOOLS "/dxf_readers.py '" + path + "'");
  ASSERT_EQ(ezdxf.status, 0) << ezdxf.out;
  EXPECT_NE(ezdxf.out.find("LWPOLYLINE=1"), std::string::npos) << ezdxf.out;
  DXFLayerList list;
  ASSERT_TRUE(scenetest::parseDxfFile(list, path));
  std::vector<size_t> points;
  for (int c = 0; c < list.count(); ++c)
    for (int g = 0; g < list.layer(c)->generatorCount(); ++g) points.push_back(list.layer(c)->generator(g).points().size());
  EXPECT_EQ(points, std::vector<size_t>{3});
}

// Entities ezdxf writes, one a layer; the entity line is what
// tools/dxf_ezdxf_drawing.py reads after the layer name (angles in degrees,
// extrusion before thickness).  One ezdxf run per group.
struct EzdxfEntityRow {
  const char* group;
  const char* name;
  const char* entity;
};

const EzdxfEntityRow kEzdxfEntities[] = {
    // ARC cx cy cz r start end ex ey ez thickness; CIRCLE cx cy cz r ex ey ez thickness;
    // ELLIPSE cx cy cz mx my mz ratio start_param end_param ex ey ez
    {"Conics", "PlainArc", "ARC 1 2 0 3 30 120 0 0 1 0"},
    {"Conics", "MirroredCircle", "CIRCLE 1 0 0 2 0 0 -1 0"},
    {"Conics", "ArcAlongX", "ARC 0 0 5 2 0 90 1 0 0 0"},
    {"Conics", "TiltedArcWithThickness", "ARC 1 1 2 2.5 200 40 0.6 0 0.8 3"},
    {"Conics", "ArcNearZUsesWorldY", "ARC 1 2 3 1.5 270 90 0.01 0.001 1 0"},
    {"Conics", "UnnormalisedCircleWithThickness", "CIRCLE 1 2 3 1 1 2 3 2"},
    {"Conics", "Ellipse", "ELLIPSE 0 0 0 4 0 0 0.5 0 6.283185307179586 0 0 1"},
    {"Conics", "MirroredEllipticArc", "ELLIPSE 1 2 3 3 4 0 0.5 0.5 2 0 0 -1"},
    {"Conics", "TiltedEllipticArcPastZero", "ELLIPSE 0 1 0 0 5 0 0.3 4 1 0.6 0 0.8"},
    // SOLID corners ex ey ez thickness; LWPOLYLINE elevation closed ex ey ez (x y bulge)...
    {"SolidsAndPolylines", "MirroredTriangleWithThickness", "SOLID 0 0 1 2 0 1 0 1 1 0 0 -1 2"},
    {"SolidsAndPolylines", "TiltedQuad", "SOLID 0 0 0 2 0 0 0 1 0 2 1 0 0.6 0 0.8 0"},
    {"SolidsAndPolylines", "QuadAlongXWithThickness", "SOLID 1 1 2 3 1 2 1 2 2 3 2 2 1 0 0 1.5"},
    {"SolidsAndPolylines", "HalfCircleBulge", "LWPOLYLINE 0 0 0 0 1 0 0 1 2 0 0 2 1 0"},
    {"SolidsAndPolylines", "MirroredClosedWithNegativeBulges", "LWPOLYLINE 1.5 1 0 0 -1 0 0 0 2 0 -0.5 2 2 0 0 2 0.25"},
    {"SolidsAndPolylines", "TiltedLargeBulge", "LWPOLYLINE 0.5 0 0.6 0 0.8 0 0 -3 3 1 0"},
    {"SolidsAndPolylines", "UnnormalisedSmallBulge", "LWPOLYLINE -1 0 1 2 3 0 0 0.1 3 0 0 3 3 0"},
};

struct EzdxfLine {
  std::string word;
  std::vector<double> values;
};
using EzdxfEntity = std::vector<EzdxfLine>;

// ezdxf's report, by entity (layer) name.
std::map<std::string, EzdxfEntity> ezdxfReport(const std::string& text) {
  std::map<std::string, EzdxfEntity> out;
  std::istringstream lines(text);
  EzdxfEntity* current = nullptr;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    EzdxfLine l;
    words >> l.word;
    if (l.word == "entity") {
      std::string name;
      words >> name;
      current = &out[name];
      continue;
    }
    for (double v; words >> v;) l.values.push_back(v);
    if (current) current->push_back(l);
  }
  return out;
}

constexpr double kEzdxfTolerance = 1e-5;

CurveVec vecAt(const std::vector<double>& v, size_t at) { return {v[at], v[at + 1], v[at + 2]}; }
CurveVec plusVec(const CurveVec& a, const CurveVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// A "curve" line: o + cos t u + sin t v at the fraction f of t0 .. t1.
CurveVec curveAt(const std::vector<double>& c, double f) {
  const double t = c[9] + f * (c[10] - c[9]);
  CurveVec p;
  for (size_t k = 0; k < 3; ++k) p[k] = c[k] + std::cos(t) * c[3 + k] + std::sin(t) * c[6 + k];
  return p;
}

void expectNearEzdxf(const CurveVec& ours, const CurveVec& ezdxf, const std::string& what) {
  EXPECT_LE(curveGap(ours, ezdxf), kEzdxfTolerance)
      << what << ": ours " << ours[0] << " " << ours[1] << " " << ours[2] << ", ezdxf " << ezdxf[0] << " "
      << ezdxf[1] << " " << ezdxf[2];
}

// ours holds n points along the curve (n - 1 equal steps of the
// parameter), then, with a thickness, the same n moved by the offset.
void checkCurve(const CurvePoints& ours, const EzdxfEntity& e) {
  ASSERT_GE(e.size(), 1u);
  const std::vector<double>& c = e[0].values;
  ASSERT_EQ(c.size(), 11u);
  const CurveVec offset = e.size() > 1 ? vecAt(e[1].values, 0) : CurveVec{};
  const size_t n = curveGap(offset, {}) > 0 ? ours.size() / 2 : ours.size();
  ASSERT_GE(n, 2u);
  ASSERT_EQ(ours.size(), curveGap(offset, {}) > 0 ? 2 * n : n);
  for (size_t k = 0; k < n; ++k) {
    const CurveVec p = curveAt(c, double(k) / double(n - 1));
    expectNearEzdxf(ours[k], p, "point " + std::to_string(k));
    if (ours.size() > n) expectNearEzdxf(ours[n + k], plusVec(p, offset), "moved point " + std::to_string(k));
  }
}

void checkSolid(const CurvePoints& ours, const EzdxfEntity& e) {
  ASSERT_GE(e.size(), 4u);
  const size_t corners = e.size() - 1;
  const CurveVec offset = vecAt(e.back().values, 0);
  ASSERT_EQ(ours.size(), curveGap(offset, {}) > 0 ? 2 * corners : corners);
  for (size_t k = 0; k < corners; ++k) {
    const CurveVec p = vecAt(e[k].values, 0);
    expectNearEzdxf(ours[k], p, "corner " + std::to_string(k));
    if (ours.size() > corners) expectNearEzdxf(ours[corners + k], plusVec(p, offset), "top corner " + std::to_string(k));
  }
}

// ours runs through ezdxf's vertices in order; between two vertices joined
// by a bulge's arc it holds the arc's points at equal steps of its angle,
// between others nothing.  A closed polyline does not repeat its first
// vertex at the end.
void checkBulges(const CurvePoints& ours, const EzdxfEntity& e) {
  ASSERT_FALSE(ours.empty());
  ASSERT_EQ(e.front().word, "point");
  expectNearEzdxf(ours[0], vecAt(e.front().values, 0), "first vertex");
  size_t at = 0;
  for (size_t i = 1; i < e.size(); ++i) {
    const bool arc = e[i].word == "curve";
    if (arc) ++i;
    ASSERT_LT(i, e.size());
    const CurveVec vertex = vecAt(e[i].values, 0);
    size_t next = at + 1;
    while (next < ours.size() && curveGap(ours[next], vertex) > kEzdxfTolerance) ++next;
    const bool closing = next == ours.size() && i + 1 == e.size() && curveGap(ours[0], vertex) <= kEzdxfTolerance;
    ASSERT_TRUE(next < ours.size() || closing) << "vertex " << i << " not reached";
    if (!arc) {
      EXPECT_EQ(next, at + 1) << "points on the straight segment to vertex " << i;
    } else {
      const size_t steps = next - at;
      EXPECT_GE(steps, 2u) << "arc to vertex " << i;
      for (size_t j = 1; j < steps; ++j)
        expectNearEzdxf(ours[at + j], curveAt(e[i - 1].values, double(j) / double(steps)),
                   "arc to vertex " + std::to_string(i) + ", point " + std::to_string(j));
    }
    at = next;
  }
  const bool closed = e.size() > 2 && curveGap(vecAt(e.front().values, 0), vecAt(e.back().values, 0)) <= kEzdxfTolerance;
  EXPECT_EQ(at, closed ? ours.size() : ours.size() - 1) << "points after the last vertex";
}

class DxfEzdxfCrossCheck : public testing::TestWithParam<const char*> {};

TEST_P(DxfEzdxfCrossCheck, SampledPointsMatchEzdxf) {
  exporttest::TempDir dir;
  {
    std::ofstream entities(dir.path("entities.txt"));
    for (const EzdxfEntityRow& row : kEzdxfEntities)
      if (std::string(row.group) == GetParam()) entities << row.name << " " << row.entity << "\n";
  }
  const auto run = exporttest::runCommand("/usr/bin/python3 " DXFIO_TOOLS "/dxf_ezdxf_drawing.py '" +
                                          dir.path("entities.txt") + "' '" + dir.path("ezdxf.dxf") + "'");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::map<std::string, EzdxfEntity> expected = ezdxfReport(run.out);
  DXFLayerList list;
  ASSERT_TRUE(scenetest::parseDxfFile(list, dir.path("ezdxf.dxf")));
  for (const EzdxfEntityRow& row : kEzdxfEntities) {
    if (std::string(row.group) != GetParam()) continue;
    SCOPED_TRACE(row.name);
    const auto e = expected.find(row.name);
    ASSERT_NE(e, expected.end());
    const DXFLayer* layer = list.layer(list.find(row.name));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->generatorCount(), 1);
    const CurvePoints ours = generatorCurve(layer->generator(0));
    const std::string kind = std::string(row.entity).substr(0, std::string(row.entity).find(' '));
    if (kind == "SOLID") checkSolid(ours, e->second);
    else if (kind == "LWPOLYLINE") checkBulges(ours, e->second);
    else checkCurve(ours, e->second);
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, DxfEzdxfCrossCheck, testing::Values("Conics", "SolidsAndPolylines"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace dxfio
