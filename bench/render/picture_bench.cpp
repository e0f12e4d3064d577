// A complete picture, pixels per second: the sphere_point scene (a smooth
// sphere of about 10^5 triangles on a ground plane under a point light with
// a traced hard shadow) at 640 x 480 with 2 x 2 samples per pixel, rendered
// by rt_render after the full preparation (light set-up, materials,
// triangles and grids), beside POV-Ray rendering the same triangles on one
// thread with 2 x 2 supersampling of every pixel, launched and timed in the
// same iteration.  POV-Ray's time includes starting the program and parsing
// the mesh text (written once, before timing).  The counter ours_over_povray
// is our time over POV-Ray's (below 1 we are faster).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_timing.h"
#include "picture_scenes.h"
#include "render_prepare.h"
#include "row_picture.h"

namespace {

using benchtiming::seconds;
namespace fs = std::filesystem;

// 224 bands of 224 sectors: 2 x 224 x 222 quads' triangles and one
// triangle per pole quad, 99,904 in all.
constexpr int kSphereSide = 224;

rendertest::PictureScene benchScene() {
  rendertest::PictureScene s = rendertest::spherePointScene();
  s.width = 640;
  s.height = 480;
  s.oversampling = 2;
  s.sphereRings = s.sphereSegments = kSphereSide;
  return s;
}

struct OurPicture {
  rendertest::Context ctx;
  rendertest::RowPicture picture;
  bool ready;
  explicit OurPicture(const rendertest::PictureScene& s)
      : picture(s.width, s.height),
        ready(rendertest::buildPictureScene(ctx.get(), s) && picture.attach(ctx.c.camera) == 0) {}
  bool render() { return rendertest::prepareAndRender(ctx.get()) == 0; }
};

// POV-Ray's scene file in a folder of its own, removed at the end.
struct PovRayPicture {
  fs::path folder;
  std::string command;
  explicit PovRayPicture(const rendertest::PictureScene& s)
      : folder(fs::temp_directory_path() / ("kyrel_picture_bench_" + std::to_string(getpid()))) {
    fs::create_directories(folder);
    std::ofstream(folder / "scene.pov") << rendertest::povScene(s, true);
    command = "cd '" + folder.string() + "' && povray +Iscene.pov -F -D -GA +WT1 +W" + std::to_string(s.width) +
              " +H" + std::to_string(s.height) + " +A0.0 +AM1 +R" + std::to_string(s.oversampling) +
              " -J File_Gamma=1.0 >/dev/null 2>&1";
  }
  ~PovRayPicture() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  bool render() const { return std::system(command.c_str()) == 0; }
};

void BM_PictureBesidePovRay(benchmark::State& state) {
  const rendertest::PictureScene scene = benchScene();
  OurPicture ours(scene);
  const PovRayPicture povray(scene);
  if (!ours.ready || !ours.render()) {
    state.SkipWithError(ours.ctx.message());
    return;
  }
  if (!povray.render()) {
    state.SkipWithError("povray did not render the scene");
    return;
  }
  double oursTotal = 0, povrayTotal = 0;
  bool failed = false;
  for (auto _ : state) {
    const double a = seconds([&] { failed |= !ours.render(); });
    const double b = seconds([&] { failed |= !povray.render(); });
    oursTotal += a;
    povrayTotal += b;
    state.SetIterationTime(a + b);
  }
  if (failed) state.SkipWithError("a render failed");
  const double pixels = double(state.iterations()) * scene.width * scene.height;
  state.counters["ours_pixels_per_s"] = pixels / oursTotal;
  state.counters["povray_pixels_per_s"] = pixels / povrayTotal;
  state.counters["ours_over_povray"] = oursTotal / povrayTotal;
}
BENCHMARK(BM_PictureBesidePovRay)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
