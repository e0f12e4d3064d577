// Hidden lines: ComputeHiddenLines beside Open CASCADE's HLRBRep_PolyAlgo on
// the same triangles, in an orthographic and a perspective view from the
// same eye, in one run.  Scenes by triangle count: 1200, a 10 x 10 field of
// boxes (two triangles per face); 2000, 20000 and 200000, a sphere.
//
// Ours: objects in, visible and hidden polylines out in window coordinates
// (projection, conversion, the three passes and the chains).  Open CASCADE:
// the triangles as planar faces sharing their edges, meshed once outside
// the timing (one triangle per face); each iteration loads them into a new
// HLRBRep_PolyAlgo, projects and builds the visible and hidden compounds.
// The counters give the polylines (ours) and edges (Open CASCADE) drawn.
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_PolyAlgo.hxx>
#include <HLRBRep_PolyHLRToShape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <benchmark/benchmark.h>
#include <gp_Ax2.hxx>

#include "bench_growth.h"
#include "bench_host.h"
#include "sphere_mesh.h"
#include "geokern/hidden.h"
#include "geokern/object.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"

namespace {

constexpr int kField = 10;      // boxes per side of the field
constexpr double kBox = 40;     // side of a box
constexpr double kSpacing = 70; // from box to box
constexpr int kFieldTriangles = kField * kField * 12;
// The eye, on the side of the scene and above it; the target is its centre.
constexpr double kEyeDistance = 600;
constexpr double kFocal = 2;
constexpr double kPixelsPerUnit = 1.5;

using Triangles = std::vector<std::array<int, 3>>;

struct Scene {
  std::vector<std::array<double, 3>> points;
  Triangles triangles;
};

Scene field() {
  Scene s;
  const double half = (kField - 1) * kSpacing / 2;
  for (int i = 0; i < kField; ++i)
    for (int j = 0; j < kField; ++j) {
      const double x = i * kSpacing - half, z = j * kSpacing - half, h = kBox * (1 + (i + j) % 3) / 2;
      const int base = int(s.points.size());
      for (int c = 0; c < 8; ++c)
        s.points.push_back({x + (c & 1 ? kBox : 0), c & 2 ? h : 0, z + (c & 4 ? kBox : 0)});
      const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
      for (const auto& q : quads) {
        s.triangles.push_back({base + q[0], base + q[1], base + q[2]});
        s.triangles.push_back({base + q[0], base + q[2], base + q[3]});
      }
    }
  return s;
}

Scene sceneOf(int triangles) {
  if (triangles == kFieldTriangles) return field();
  const solids::Mesh m = benchspheres::sphere(triangles);
  Scene s;
  for (const auto& p : m.points) s.points.push_back({p[0], p[1], p[2]});
  for (const auto& f : m.faces)
    for (size_t k = 1; k + 1 < f.size(); ++k) s.triangles.push_back({f[0], f[k], f[k + 1]});
  return s;
}

// ---- ours -------------------------------------------------------------------------------

void setView(bool perspective) {
  VIEW3D* v = GET_VIEW();
  v->perspective = perspective ? 1 : 0;
  v->focal = kFocal;
  v->eye = POINT3D{float(kEyeDistance * 0.5), float(kEyeDistance * 0.6), float(kEyeDistance * 0.8)};
  v->target = POINT3D{0, 0, 0};
  Init_view(v);
  if (!perspective) v->scaleRatio = kPixelsPerUnit;
}

void freeLines(HIDDEN_LINE* lines, int n) {
  for (int i = 0; i < n; ++i) Free(lines[i].points);
  Free(lines);
}

void ours(benchmark::State& state, bool perspective) {
  benchhost::quietWindow();
  const Scene scene = sceneOf(int(state.range(0)));
  std::vector<POINT3D> points;
  for (const auto& p : scene.points) points.push_back(POINT3D{float(p[0]), float(p[1]), float(p[2])});
  std::vector<int> facets;
  for (const auto& t : scene.triangles) facets.insert(facets.end(), {3, t[0], t[1], t[2]});
  GEN3D* shape = kyrelhost::makeMeshShape(points, facets);
  setView(perspective);
  int lines = 0;
  for (auto _ : state) {
    HIDDEN_LINE *visible = nullptr, *hidden = nullptr;
    int nVisible = 0, nHidden = 0;
    ComputeHiddenLines(&shape, 1, &visible, &nVisible, &hidden, &nHidden, 1, 0);
    state.PauseTiming();
    lines = nVisible + nHidden;
    freeLines(visible, nVisible);
    freeLines(hidden, nHidden);
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
  Free_GEN3D(shape);
}

// ---- Open CASCADE ----------------------------------------------------------------------

// Planar triangle faces sharing vertices and edges, meshed.
TopoDS_Compound occtShape(const Scene& scene) {
  std::vector<TopoDS_Vertex> vertices;
  for (const auto& p : scene.points) vertices.push_back(BRepBuilderAPI_MakeVertex(gp_Pnt(p[0], p[1], p[2])));
  std::map<std::pair<int, int>, TopoDS_Edge> edges;
  auto edge = [&](int a, int b) {
    const auto key = std::minmax(a, b);
    auto it = edges.find(key);
    if (it == edges.end())
      it = edges.emplace(key, BRepBuilderAPI_MakeEdge(vertices[size_t(key.first)], vertices[size_t(key.second)])).first;
    return a == key.first ? it->second : TopoDS::Edge(it->second.Reversed());
  };
  TopoDS_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (const auto& t : scene.triangles) {
    BRepBuilderAPI_MakeWire wire(edge(t[0], t[1]), edge(t[1], t[2]), edge(t[2], t[0]));
    if (!wire.IsDone()) continue;
    BRepBuilderAPI_MakeFace face(wire.Wire(), true);
    if (face.IsDone()) builder.Add(compound, face.Face());
  }
  // Planar triangles mesh into themselves.
  BRepMesh_IncrementalMesh mesh(compound, 1e3, false, 0.5);
  return compound;
}

HLRAlgo_Projector projector(bool perspective) {
  const gp_Pnt eye(kEyeDistance * 0.5, kEyeDistance * 0.6, kEyeDistance * 0.8);
  const gp_Dir towardsEye(eye.XYZ());
  const gp_Ax2 frame(gp_Pnt(0, 0, 0), towardsEye);
  return perspective ? HLRAlgo_Projector(frame, eye.Distance(gp_Pnt(0, 0, 0))) : HLRAlgo_Projector(frame);
}

int edgesOf(const TopoDS_Shape& s) {
  int n = 0;
  for (TopExp_Explorer e(s, TopAbs_EDGE); e.More(); e.Next()) ++n;
  return n;
}

void occt(benchmark::State& state, bool perspective) {
  const TopoDS_Compound shape = occtShape(sceneOf(int(state.range(0))));
  const HLRAlgo_Projector view = projector(perspective);
  int lines = 0;
  for (auto _ : state) {
    Handle(HLRBRep_PolyAlgo) algo = new HLRBRep_PolyAlgo();
    algo->Load(shape);
    algo->Projector(view);
    algo->Update();
    HLRBRep_PolyHLRToShape out;
    out.Update(algo);
    const TopoDS_Shape visible = out.VCompound();
    const TopoDS_Shape hidden = out.HCompound();
    state.PauseTiming();
    lines = edgesOf(visible) + edgesOf(hidden);
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
}

void BM_OursOrthographic(benchmark::State& state) { ours(state, false); }
void BM_OursPerspective(benchmark::State& state) { ours(state, true); }
void BM_OcctOrthographic(benchmark::State& state) { occt(state, false); }
void BM_OcctPerspective(benchmark::State& state) { occt(state, true); }

void scenes(benchmark::internal::Benchmark* bench) {
  for (int n : {kFieldTriangles, 2000, 20000, 200000}) bench->Arg(n);
  bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OursOrthographic)->Apply(scenes);
BENCHMARK(BM_OcctOrthographic)->Apply(scenes);
BENCHMARK(BM_OursPerspective)->Apply(scenes);
BENCHMARK(BM_OcctPerspective)->Apply(scenes);

}  // namespace

int main(int argc, char** argv) {
  benchgrowth::compare("BM_OursOrthographic", "BM_OcctOrthographic");
  benchgrowth::compare("BM_OursPerspective", "BM_OcctPerspective");
  const int status = benchgrowth::run(argc, argv);
  std::printf(
      "\nScenes by triangles: 1200 the field of 10 x 10 boxes, the others a sphere.\n"
      "Ours: ComputeHiddenLines, objects in, window polylines out, visible and hidden.\n"
      "Open CASCADE: HLRBRep_PolyAlgo on planar triangle faces meshed outside the timing, with the\n"
      "visible and hidden compounds built.\n");
  return status;
}
