// Patch editing beside Open CASCADE doing the same, in one run: degree
// elevation (IncreaseDegree) and sub-patch extraction (Segment) of a 50 x 50
// rational bicubic patch, and the crossings of 1,000 lines with a 20 x 20
// patch (GeomAPI_IntCS, one line at a time).  Items are patch rows for the
// edits and lines for the crossings; the summary after the table gives our
// time over the peer's.
#include <benchmark/benchmark.h>

#include <GeomAPI_IntCS.hxx>
#include <Geom_Line.hxx>
#include <gp_Dir.hxx>
#include <gp_Lin.hxx>

#include <array>
#include <random>
#include <vector>

#include "bench_growth.h"
#include "geokern/memory.h"
#include "geokern/nurbs_patch_edit.h"
#include "kernel/nurbs/occt_curve.h"

namespace {

constexpr int kDegree = 3;
constexpr int kEditNet = 50;
constexpr int kCrossingNet = 20;
constexpr int kLines = 1000;
// The sub-patch: the middle of the domain, its ends inside spans.
constexpr double kCutFrom = 0.231, kCutTo = 0.769;

void elevate(benchmark::State& state) {
  PATCH_NURBS* source = benchnurbs::wavyPatch(kDegree, int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    PATCH_NURBS* s = Affecter_Patch_NURBS(source);
    state.ResumeTiming();
    Augmenter_Degre_Patch_En_U(s);
    benchmark::DoNotOptimize(s->numPtsU);
    Free_Patch_NURBS(s);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Free_Patch_NURBS(source);
}

void increaseDegree(benchmark::State& state) {
  PATCH_NURBS* source = benchnurbs::wavyPatch(kDegree, int(state.range(0)));
  const Handle(Geom_BSplineSurface) original = benchnurbs::toOcct(source);
  Free_Patch_NURBS(source);
  for (auto _ : state) {
    state.PauseTiming();
    Handle(Geom_BSplineSurface) o = Handle(Geom_BSplineSurface)::DownCast(original->Copy());
    state.ResumeTiming();
    o->IncreaseDegree(kDegree + 1, kDegree);
    benchmark::DoNotOptimize(o->NbUPoles());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void subPatch(benchmark::State& state) {
  PATCH_NURBS* source = benchnurbs::wavyPatch(kDegree, int(state.range(0)));
  for (auto _ : state) {
    PATCH_NURBS* piece = Cut_Piece_Patch_NURBS(source, kCutFrom, kCutTo, kCutFrom, kCutTo);
    benchmark::DoNotOptimize(piece->numPtsU);
    Free_Patch_NURBS(piece);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Free_Patch_NURBS(source);
}

void segment(benchmark::State& state) {
  PATCH_NURBS* source = benchnurbs::wavyPatch(kDegree, int(state.range(0)));
  const Handle(Geom_BSplineSurface) original = benchnurbs::toOcct(source);
  Free_Patch_NURBS(source);
  for (auto _ : state) {
    // Segment works in place: the copy is part of the job, as ours copies.
    Handle(Geom_BSplineSurface) o = Handle(Geom_BSplineSurface)::DownCast(original->Copy());
    o->Segment(kCutFrom, kCutTo, kCutFrom, kCutTo);
    benchmark::DoNotOptimize(o->NbUPoles());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Lines through the patch's footprint, steep enough to cross it once or
// twice.
std::vector<std::array<POINT3D, 2>> lines(int count, int net) {
  std::mt19937 rng(238);
  std::uniform_real_distribution<float> xy(1, float(net - 2)), slope(-0.5f, 0.5f);
  std::vector<std::array<POINT3D, 2>> out;
  for (int k = 0; k < count; ++k) {
    const float x = xy(rng), y = xy(rng);
    out.push_back({POINT3D{x, y, 2}, POINT3D{x + slope(rng), y + slope(rng), -2}});
  }
  return out;
}

void crossings(benchmark::State& state) {
  PATCH_NURBS* s = benchnurbs::wavyPatch(kDegree, kCrossingNet);
  const auto all = lines(int(state.range(0)), kCrossingNet);
  for (auto _ : state)
    for (const auto& line : all) {
      PATCH_HIT* hits = nullptr;
      benchmark::DoNotOptimize(Intersection_Patch_Line(s, line.data(), &hits, 0));
      Free(hits);
    }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Free_Patch_NURBS(s);
}

void intCS(benchmark::State& state) {
  PATCH_NURBS* s = benchnurbs::wavyPatch(kDegree, kCrossingNet);
  const Handle(Geom_BSplineSurface) o = benchnurbs::toOcct(s);
  Free_Patch_NURBS(s);
  const auto all = lines(int(state.range(0)), kCrossingNet);
  for (auto _ : state)
    for (const auto& line : all) {
      const gp_Dir dir(line[1].x - line[0].x, line[1].y - line[0].y, line[1].z - line[0].z);
      GeomAPI_IntCS inter(new Geom_Line(gp_Lin(gp_Pnt(line[0].x, line[0].y, line[0].z), dir)), o);
      benchmark::DoNotOptimize(inter.NbPoints());
    }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    void (*run)(benchmark::State&);
    int size;
  } families[] = {{"PatchElevate/bicubic", elevate, kEditNet},
                  {"OcctIncreaseDegree/bicubic", increaseDegree, kEditNet},
                  {"PatchCut/bicubic", subPatch, kEditNet},
                  {"OcctSegment/bicubic", segment, kEditNet},
                  {"PatchLine/bicubic", crossings, kLines},
                  {"OcctIntCS/bicubic", intCS, kLines}};
  for (const auto& family : families)
    benchmark::RegisterBenchmark(family.name, family.run)->Arg(family.size)->Unit(benchmark::kMillisecond);
  benchgrowth::compare("PatchElevate/bicubic", "OcctIncreaseDegree/bicubic");
  benchgrowth::compare("PatchCut/bicubic", "OcctSegment/bicubic");
  benchgrowth::compare("PatchLine/bicubic", "OcctIntCS/bicubic");
  return benchgrowth::run(argc, argv);
}
