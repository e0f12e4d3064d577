// Files of many parts through the import road, at two sizes each with the
// growth exponent between them:
//   - a height field coloured per vertex (every face a colour of its own,
//     so one object per face) beside the same field uncoloured, at 80,000
//     and 320,000 triangles, through Coin's parse and the traversal;
//   - the same fields converted to STL by the `kyrel` program beside this
//     one (`kyrel convert`, a process per conversion), at 80,000, 320,000
//     and 1,280,000 triangles: the child's processor time (user and
//     system) and its peak resident memory (`peak_mb`), the coloured one's
//     also over the plain one's of its size (`peak_over_plain`);
//   - OBJ files of a group a triangle, a material a triangle, many
//     materials defined and one used, both, and neither, at 20,000 and
//     80,000 triangles, through the whole OBJ import.
// Each import is timed once per iteration, the scene emptied after it.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_growth.h"
#include "child_use.h"
#include "geokern/object.h"
#include "import_road.h"
#include "obj/objx.h"

namespace fs = std::filesystem;

namespace {

// A VRML 2.0 height field of side x side quads, two triangles each, its
// corners coloured each its own colour (none when plain).
std::string colouredGrid(int side, bool plain) {
  std::string pts, cols, idx;
  char buf[128];
  for (int j = 0; j <= side; ++j)
    for (int i = 0; i <= side; ++i) {
      const double z = std::sin(i * 0.1) * std::cos(j * 0.1);
      std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f,", i * 0.01, j * 0.01, z);
      pts += buf;
      std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f,", (z + 1) / 2, double(i) / side, double(j) / side);
      cols += buf;
    }
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int a = j * (side + 1) + i, b = a + 1, c = a + side + 2, d = a + side + 1;
      std::snprintf(buf, sizeof buf, "%d,%d,%d,-1,%d,%d,%d,-1,", a, b, c, a, c, d);
      idx += buf;
    }
  return "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { " +
         (plain ? std::string() : "color Color { color [ " + cols + " ] } ") + "coord Coordinate { point [ " + pts +
         " ] } coordIndex [ " + idx + " ] } }\n";
}

// The side of a grid of about that many triangles.
int sideFor(long triangles) { return int(std::lround(std::sqrt(double(triangles) / 2))); }

void gridImport(benchmark::State& state, bool plain) {
  const int side = sideFor(state.range(0));
  const std::string scene = colouredGrid(side, plain);
  benchimport::stagedRun(state, [&] { return scene.c_str(); });
  benchimport::perTriangle(state, 2 * side * side);
}

// A scratch folder of this run, removed at exit.
const fs::path& scratch() {
  static const fs::path* const dir = [] {
    auto* made = new fs::path(fs::temp_directory_path() / ("kyrel-many-parts-convert-" + std::to_string(getpid())));
    fs::create_directories(*made);
    std::atexit([] { fs::remove_all(scratch()); });
    return made;
  }();
  return *dir;
}

// `kyrel convert --quiet --yes --plugins DIR input output`, its processor
// time and its own peak.
benchchild::ChildUse convertInChild(const fs::path& input, const fs::path& output) {
  return benchchild::runMeasured(
      {KYREL_BINARY, "convert", "--quiet", "--yes", "--plugins", KYREL_PLUGIN_DIR, input.string(), output.string()});
}

// The plain field's peak at each size, for the coloured one's ratio; the
// plain rows run first.
std::map<long, double>& plainPeaks() {
  static std::map<long, double> peaks;
  return peaks;
}

void gridConvert(benchmark::State& state, bool plain) {
  const int side = sideFor(state.range(0));
  const fs::path input = scratch() / ((plain ? "plain-" : "coloured-") + std::to_string(side) + ".wrl");
  const fs::path output = scratch() / "out.stl";
  if (!fs::exists(input)) {
    const std::string scene = colouredGrid(side, plain);
    FILE* f = std::fopen(input.c_str(), "w");
    if (!f || std::fwrite(scene.data(), 1, scene.size(), f) != scene.size()) state.SkipWithError("no input written");
    if (f) std::fclose(f);
  }
  double peak = 0;
  for (auto _ : state) {
    const benchchild::ChildUse use = convertInChild(input, output);
    if (use.seconds < 0) {
      state.SkipWithError("kyrel convert failed");
      break;
    }
    state.SetIterationTime(use.seconds);
    peak = std::max(peak, use.peakBytes / (1024 * 1024));
  }
  state.counters["peak_mb"] = peak;
  if (plain) plainPeaks()[state.range(0)] = peak;
  else if (const auto p = plainPeaks().find(state.range(0)); p != plainPeaks().end() && p->second > 0)
    state.counters["peak_over_plain"] = peak / p->second;
  benchimport::perTriangle(state, 2 * side * side);
}

// An OBJ file of n triangles (and its material library) in a mode: a group
// a triangle, a material a triangle, n materials defined and one used,
// both a group and a material a triangle, or one group of one colour.
enum class ObjMode { kGroups, kMaterials, kDefined, kBoth, kPlain };

std::string writeObjParts(long n, ObjMode mode) {
  const fs::path dir = fs::temp_directory_path() / ("kyrel-many-parts-bench-" + std::to_string(getpid()) + "-" +
                                                    std::to_string(int(mode)) + "-" + std::to_string(n));
  fs::create_directories(dir);
  static std::vector<fs::path> made;
  if (made.empty()) std::atexit([] {
      for (const fs::path& d : made) fs::remove_all(d);
    });
  made.push_back(dir);
  const bool library = mode != ObjMode::kGroups && mode != ObjMode::kPlain;
  const bool groups = mode == ObjMode::kGroups || mode == ObjMode::kBoth;
  const bool materials = mode == ObjMode::kMaterials || mode == ObjMode::kBoth;
  FILE* f = std::fopen((dir / "parts.obj").c_str(), "w");
  if (library) {
    FILE* m = std::fopen((dir / "parts.mtl").c_str(), "w");
    for (long k = 0; k < n; ++k)
      std::fprintf(m, "newmtl m%ld\nKd %.4f %.4f %.4f\n", k, double(k % 97) / 96, double(k / 97 % 97) / 96,
                   double(k / 9409 % 97) / 96);
    std::fclose(m);
    std::fputs("mtllib parts.mtl\n", f);
  }
  if (!groups) std::fputs("g one\n", f);
  if (mode == ObjMode::kDefined) std::fputs("usemtl m5\n", f);
  for (long k = 0; k < n; ++k) {
    const long x = k % 200, y = k / 200;
    if (groups) std::fprintf(f, "g g%ld\n", k);
    if (materials) std::fprintf(f, "usemtl m%ld\n", k);
    std::fprintf(f, "v %ld %ld 0\nv %ld %ld 0\nv %ld %ld 0\nf -3 -2 -1\n", x, y, x + 1, y, x, y + 1);
  }
  std::fclose(f);
  return (dir / "parts.obj").string();
}

void objImport(benchmark::State& state, ObjMode mode) {
  benchimport::setUpHost();
  const std::string path = writeObjParts(state.range(0), mode);
  for (auto _ : state) {
    if (!importObjFile(path.c_str())) state.SkipWithError("the file was not read");
    state.PauseTiming();
    Libere_scene();
    state.ResumeTiming();
  }
  benchimport::perTriangle(state, int(state.range(0)));
}

}  // namespace

int main(int argc, char** argv) {
  for (const bool plain : {false, true})
    benchmark::RegisterBenchmark(plain ? "Grid/plain" : "Grid/coloured",
                                 [plain](benchmark::State& s) { gridImport(s, plain); })
        ->Arg(80000)
        ->Arg(320000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  benchgrowth::compare("Grid/coloured", "Grid/plain");
  for (const bool plain : {true, false})
    benchmark::RegisterBenchmark(plain ? "Convert/plain" : "Convert/coloured",
                                 [plain](benchmark::State& s) { gridConvert(s, plain); })
        ->Arg(80000)
        ->Arg(320000)
        ->Arg(1280000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  benchgrowth::compare("Convert/coloured", "Convert/plain");
  const std::pair<const char*, ObjMode> modes[] = {{"Obj/groups", ObjMode::kGroups},
                                                   {"Obj/materials", ObjMode::kMaterials},
                                                   {"Obj/defined", ObjMode::kDefined},
                                                   {"Obj/both", ObjMode::kBoth},
                                                   {"Obj/plain", ObjMode::kPlain}};
  for (const auto& [name, mode] : modes) {
    benchmark::RegisterBenchmark(name, [mode = mode](benchmark::State& s) { objImport(s, mode); })
        ->Arg(20000)
        ->Arg(80000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    if (mode != ObjMode::kPlain) benchgrowth::compare(name, "Obj/plain");
  }
  return benchgrowth::run(argc, argv);
}
