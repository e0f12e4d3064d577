// The pictures `kyrel render` and POV-Ray draw, as the render tests read
// and compare them.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "image_tools.h"

namespace renderpictures {

// Where a person finds the pictures after the tests.
inline void keepPicture(const std::string& file, const std::string& name) {
  std::filesystem::create_directories(KYREL_RENDER_PICTURES);
  std::filesystem::copy_file(file, std::string(KYREL_RENDER_PICTURES) + "/" + name,
                             std::filesystem::copy_options::overwrite_existing);
}

// A picture's pixels as ImageMagick decodes them; its background is the
// colour of its top-left corner.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;  // top row first

  bool read(const std::string& file, int w, int h) {
    width = w;
    height = h;
    rgb = imagetest::magickRgb(file);
    return rgb.size() == size_t(w) * size_t(h) * 3;
  }
  int at(int x, int y, int channel) const { return uint8_t(rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)]); }
  int brightness(int x, int y) const { return at(x, y, 0) + at(x, y, 1) + at(x, y, 2); }
  bool isBackground(int x, int y) const {
    for (int k = 0; k < 3; ++k)
      if (at(x, y, k) != at(0, 0, k)) return false;
    return true;
  }
};

// The root-mean-square difference of two pictures of one size, as a share
// of 255, over the pixels where either differs from its own background
// (so the backgrounds' colours do not count); -1 when neither shows
// anything.
inline double rmsOverScene(const Picture& a, const Picture& b) {
  double sum = 0;
  int64_t count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (a.isBackground(x, y) && b.isBackground(x, y)) continue;
      ++count;
      for (int k = 0; k < 3; ++k) sum += std::pow(a.at(x, y, k) - b.at(x, y, k), 2) / 3;
    }
  return count ? std::sqrt(sum / double(count)) / 255 : -1;
}

// POV-Ray's picture of the scene file `folder/scene.pov`, width x height,
// kept as keepAs; empty, after a failure naming why, when POV-Ray fails.
inline Picture povRayPicture(const std::string& folder, int width, int height, const std::string& keepAs) {
  Picture picture;
  const imagetest::ToolRun pov = imagetest::runTool("cd '" + folder + "' && povray +Iscene.pov +Opov.png +W" +
                                                    std::to_string(width) + " +H" + std::to_string(height) + " -D");
  EXPECT_EQ(pov.status, 0) << pov.err;
  if (pov.status != 0) return picture;
  keepPicture(folder + "/pov.png", keepAs);
  EXPECT_TRUE(picture.read(folder + "/pov.png", width, height));
  return picture;
}

}  // namespace renderpictures
