// The import driver: a DXF file in, the scene text of its layers and the
// read summary out; files that cannot be read give no text and say why.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dxf/dxfio.h"
#include "dxf_scan.h"
#include "dxf_scene_fixture.h"
#include "export_fixture.h"
#include "geokern/memory.h"
#include "named_scene_text.h"
#include "sgbridge/writer.h"

namespace dxftest {
namespace {

// The import frame with its text road opened for the tests.
class TextImport : public DxfImport {
 public:
  using DxfImport::translateFile;
};

std::string slashLines(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\n';
  return text;
}

// The DEF names of the parts, in order.
std::vector<std::string> partDefs(const std::string& scene) {
  std::vector<std::string> out;
  for (const std::string& d : dxfio::scenetest::defsAndUses(scene))
    if (d.rfind("DEF Layer_", 0) == 0) out.push_back(d.substr(4));
  return out;
}

class DxfImportText : public testing::Test {
 protected:
  std::string translate(const std::string& name, const std::string& dxf) {
    const std::string path = dir_.path(name);
    writeWhole(path, dxf);
    TextImport importer;
    const char* text = importer.translateFile(path.c_str());
    return text ? NamedSceneText(text, wrNamesBeside()) : "";
  }
  exporttest::TempDir dir_;
};

// One product named by the path; the default layer's part first, even
// empty, then the layers in the order their names first appear (a LAYER
// table entry counts).
TEST_F(DxfImportText, LayersInOrderOfFirstAppearance) {
  const std::string scene = translate(
      "two.dxf", slashLines("0/SECTION/2/TABLES/0/TABLE/2/LAYER/70/2/0/LAYER/2/Roof/70/0/62/1/6/CONTINUOUS/"
                            "0/LAYER/2/Walls/70/0/62/2/6/CONTINUOUS/0/ENDTAB/0/ENDSEC/"
                            "0/SECTION/2/ENTITIES/0/LINE/8/Walls/10/0/20/0/11/1/21/0/"
                            "0/LINE/8/Roof/10/0/20/0/11/0/21/1/0/ENDSEC/0/EOF/"));
  ASSERT_FALSE(scene.empty());
  EXPECT_NE(scene.find("two_dxf"), std::string::npos) << scene;
  const std::vector<std::string> parts = partDefs(scene);
  ASSERT_EQ(parts.size(), 3u) << scene;
  EXPECT_EQ(parts[1], "Layer_Roof");
  EXPECT_EQ(parts[2], "Layer_Walls");
}

// The summary comes before generation, so its counts are those the parse
// left; a container of another kind than the default layer's is a block.
TEST_F(DxfImportText, SummaryCountsBeforeGeneration) {
  LogFile log;
  translate("summary.dxf", slashLines("0/SECTION/2/ENTITIES/0/LINE/8/A/10/0/20/0/11/1/21/0/"
                                      "0/LINE/8/A/10/1/20/0/11/1/21/1/0/INSERT/8/A/2/B/10/0/20/0/0/ENDSEC/0/EOF/"));
  const std::string text = log.text();
  const size_t at = text.find("L0: //\n");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at),
            "L0: //\n"
            "L0: // Layers (and Blocks) list cardinal:  3\n"
            "L0: //\n"
            "L0: // DXFLayer ~~ Default Layer ~~\n"
            "L0: // DXFLayer A\n"
            "L0: //    Number of edges:  2\n"
            "L0: //    Number of edges points:  3\n"
            "L0: //    Number of inserted blocks:  1\n"
            "L0: // Block Block_B\n"
            "L0: //\n");
}

TEST_F(DxfImportText, UnreadableFileGivesNoText) {
  TextImport importer;
  const std::string path = dir_.path("missing.dxf");
  EXPECT_EQ(importer.translateFile(path.c_str()), nullptr);
  EXPECT_NE(std::string(errGetLongError()).find(path), std::string::npos) << errGetLongError();
}

}  // namespace
}  // namespace dxftest
