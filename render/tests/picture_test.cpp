// Complete pictures against POV-Ray: each scene rendered by rt_render
// through the test kit's row callback into render_pictures/<scene>.bmp, and
// by POV-Ray from the same description into render_pictures/<scene>.pov.png,
// side by side for a person; ImageMagick's normalised RMSE between the two
// stays under the scene's limit.  A leak guard watches every full render.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "image_tools.h"
#include "picture_scenes.h"
#include "render_prepare.h"
#include "row_picture.h"

namespace {

namespace fs = std::filesystem;

struct PictureRow {
  const char* name;
  rendertest::PictureScene (*scene)();
  double rmseLimit;
};

const PictureRow kScenes[] = {
    {"sphere_point", rendertest::spherePointScene, 0.1},
    {"sphere_spot", rendertest::sphereSpotScene, 0.1},
    {"mirror_glass", rendertest::mirrorGlassScene, 0.15},
};

// POV-Ray renders the scene in a folder of its own (its own files stay
// there); the picture is copied beside ours.
std::string renderWithPovRay(const rendertest::PictureScene& s, const fs::path& picture) {
  const fs::path folder = fs::temp_directory_path() / ("kyrel_pov_" + std::to_string(getpid()) + "_" + s.name);
  fs::create_directories(folder);
  std::ofstream(folder / "scene.pov") << rendertest::povScene(s);
  const imagetest::ToolRun run = imagetest::runTool(
      "cd '" + folder.string() + "' && povray +Iscene.pov +Oscene.png +W" + std::to_string(s.width) + " +H" +
      std::to_string(s.height) + " +A -D +FN File_Gamma=1.0 -GA");
  std::error_code ignored;
  if (run.status == 0) fs::copy_file(folder / "scene.png", picture, fs::copy_options::overwrite_existing, ignored);
  fs::remove_all(folder, ignored);
  return run.status == 0 ? std::string() : "povray failed: " + run.err;
}

// compare's normalised RMSE, the figure in parentheses on its standard
// error (its exit status 1 only says the pictures differ); -1 when none.
double normalisedRmse(const std::string& a, const std::string& b) {
  const imagetest::ToolRun run = imagetest::runTool("compare -metric RMSE '" + a + "' '" + b + "' null:");
  const size_t open = run.err.find('('), close = run.err.find(')', open);
  if (run.status > 1 || open == std::string::npos || close == std::string::npos) return -1;
  return std::stod(run.err.substr(open + 1, close - open - 1));
}

class PovRayPicture : public testing::TestWithParam<PictureRow> {};

TEST_P(PovRayPicture, MatchesWithinItsRmse) {
  imagetest::requireTool("povray");
  imagetest::requireTool("compare");
  const rendertest::PictureScene s = GetParam().scene();
  std::string ours;
  {
    rendertest::CountingMemory memory;
    {
      rendertest::Context ctx;
      ASSERT_TRUE(rendertest::buildPictureScene(ctx.get(), s));
      rendertest::RowPicture picture(s.width, s.height, s.name);
      ASSERT_EQ(picture.attach(ctx.c.camera), 0);
      ASSERT_EQ(rendertest::prepareAndRender(ctx.get()), 0) << ctx.message();
      ASSERT_TRUE(picture.finish()) << picture.problem();
      ours = picture.path();
    }
    EXPECT_EQ(memory.live(), 0) << "blocks left after the render";
  }
  // ImageMagick reads our BMP at its size ("BMP" or "BMP3", width, height).
  const std::string identified = imagetest::magickIdentify(ours);
  const std::string size = " " + std::to_string(s.width) + " " + std::to_string(s.height);
  EXPECT_TRUE(identified.starts_with("BMP") && identified.ends_with(size)) << identified;
  const std::string theirs = (rendertest::picturesFolder() / (s.name + ".pov.png")).string();
  ASSERT_EQ(renderWithPovRay(s, theirs), "");
  const double rmse = normalisedRmse(ours, theirs);
  ASSERT_GE(rmse, 0) << "compare gave no figure";
  EXPECT_LT(rmse, GetParam().rmseLimit) << ours << " against " << theirs;
  RecordProperty("rmse", std::to_string(rmse));
}

INSTANTIATE_TEST_SUITE_P(Scenes, PovRayPicture, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<PictureRow>& info) { return std::string(info.param.name); });

}  // namespace
