// Real files read into containers and written as a scene: the points Coin
// draws (world coordinates) include every point where ezdxf places them,
// to 1e-4 (script tools/dxf_expected_points.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dxf/containers/dxf_container.h"
#include "dxf/dxf_parser.h"
#include "dxf_scene_fixture.h"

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
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  dxfParseFile(&list, f);
  std::fclose(f);
  const std::string text = scenetest::sceneOf([&] { list.generateLayers(); });
  sgtest::CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages();
  const scenetest::WorldShapes shapes = scenetest::worldShapes(coin);
  std::vector<SbVec3f> drawn = shapes.lineVertices;
  drawn.insert(drawn.end(), shapes.triangleVertices.begin(), shapes.triangleVertices.end());
  for (const SbVec3f& e : expected) {
    bool found = false;
    for (const SbVec3f& d : drawn)
      found = found || (std::fabs(d[0] - e[0]) <= 1e-4 && std::fabs(d[1] - e[1]) <= 1e-4 && std::fabs(d[2] - e[2]) <= 1e-4);
    EXPECT_TRUE(found) << e[0] << " " << e[1] << " " << e[2];
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DxfSceneCorpus, testing::ValuesIn(kScenePlacementRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dxfio
