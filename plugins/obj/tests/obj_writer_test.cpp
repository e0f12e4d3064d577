// The OBJ and MTL writer: indices across objects, facets with a repeated
// first point, polylines, NURBS statements, line folding, materials, file
// names, unique names, failed writes, and what tinyobjloader and assimp
// read back from the files.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/binding.h"
#include "geokern/window.h"
#include "kyrelhost/render.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "obj/obj_chunks.h"
#include "obj/obj_writer.h"
#include "obj/objx.h"
#include "image_tools.h"
#include "obj_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace objtest {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that start with the prefix.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : linesOf(text))
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

// What the statements put into a fresh OBJ file.
std::string objText(const std::function<void(objx::ObjWriter&)>& write) {
  return exporttest::writtenBy([&](kyrelplugin::OutputFile& file) {
    objx::ObjWriter writer(&file, nullptr);
    write(writer);
    writer.finish();
  });
}

class ObjWriterTest : public ::testing::Test {
 protected:
  // The scene's objects written to dir/name; the export's answer.
  bool exportScene(const std::string& name, bool nurbs = false) {
    ARRAY shapes = nullptr;
    for (GEN3D* obj : objects_) shapes = arrayAddEntry(shapes, obj);
    const bool ok = exportObjFile(nullptr, shapes, dir_.path(name).c_str(), nurbs);
    Free(shapes);
    return ok;
  }
  GEN3D* add(GEN3D* obj, const char* name) {
    exporttest::addNamed(window_.get(), obj, name);
    objects_.push_back(obj);
    return obj;
  }

  testkit::WindowScope window_;
  exporttest::TempDir dir_;
  std::vector<GEN3D*> objects_;
};

TEST_F(ObjWriterTest, SecondObjectRefersToItsOwnVerticesAndReadsBack) {
  add(testkit::unitCube(), "cube");
  add(testkit::makeShape({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}}, {4, 0, 1, 2, 3}), "quad");
  ASSERT_TRUE(exportScene("two.obj"));
  const std::string obj = exporttest::readFile(dir_.path("two.obj"));
  EXPECT_EQ(linesStarting(obj, "mtllib"), std::vector<std::string>{"mtllib two.mtl"});
  const auto faces = linesStarting(obj, "f ");
  ASSERT_FALSE(faces.empty());
  // The quad is last: its corners are vertices 9 to 12.
  std::istringstream last(faces.back());
  std::string word;
  last >> word;
  std::vector<int> corners;
  while (last >> word) corners.push_back(std::atoi(word.c_str()));
  EXPECT_EQ(corners, (std::vector<int>{9, 10, 11, 12}));

  tinyobj::ObjReader reader;
  tinyobj::ObjReaderConfig config;
  config.triangulate = false;
  ASSERT_TRUE(reader.ParseFromFile(dir_.path("two.obj"), config)) << reader.Error();
  EXPECT_EQ(reader.Warning(), "");
  EXPECT_EQ(reader.GetAttrib().vertices.size(), 12u * 3);
  ASSERT_EQ(reader.GetShapes().size(), 2u);
  ASSERT_EQ(reader.GetMaterials().size(), 2u);
  EXPECT_EQ(reader.GetMaterials()[0].name, "cube");
  EXPECT_EQ(reader.GetMaterials()[1].name, "quad");
  EXPECT_EQ(reader.GetShapes()[1].mesh.num_face_vertices.size(), 1u);
  // Colours 10, 20, 30 of addNamed.
  EXPECT_NEAR(reader.GetMaterials()[0].diffuse[2], 30 / 255.0, 1e-6);

  const std::string cmd = "ulimit -v 4000000; timeout 60 assimp info '" + dir_.path("two.obj") + "' -r 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string info;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) info.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << info;
  // assimp's figures: our two materials and its default, 6 + 1 faces.
  const auto figure = [&](const char* label) {
    const size_t at = info.find(std::string("\n") + label);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label) + 2);
  };
  EXPECT_EQ(figure("Materials:"), 3) << info;
  EXPECT_EQ(figure("Meshes:"), 2) << info;
  EXPECT_EQ(figure("Faces:"), 7) << info;
  EXPECT_EQ(info.find("Unable to locate material file"), std::string::npos) << info;
}

TEST_F(ObjWriterTest, FacetsWithTheirFirstPointRepeatedAndPolylines) {
  int facets[] = {5, 0, 1, 2, 3, 0, 3, 0, 2, 1};
  POINT3D points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPORT_MESH mesh{};
  mesh.facets = facets;
  mesh.facetCount = 2;
  mesh.facetLen = 10;
  mesh.points = points;
  mesh.pointCount = 4;
  const std::string text = objText([&](objx::ObjWriter& w) {
    w.beginObject("a");
    w.writeMesh(mesh);
    w.beginObject("b");
    mesh.edgeCount = 4;  // closed
    w.writePolyline(mesh);
    w.beginObject("c");
    mesh.edgeCount = 3;  // open
    w.writePolyline(mesh);
  });
  EXPECT_EQ(linesStarting(text, "f "), (std::vector<std::string>{"f 2 3 4 1", "f 1 3 2"}));
  EXPECT_EQ(linesStarting(text, "l "), (std::vector<std::string>{"l 5 6 7 8 5", "l 9 10 11 12"}));
}

TEST_F(ObjWriterTest, FoldsLongStatementsAtSpacesAndKeepsLongWordsWhole) {
  const std::string text = objText([&](objx::ObjWriter& w) {
    w.emit("f");
    for (int i = 0; i < 60; ++i) w.emit(" %d", 100000 + i);
    w.emit("\n");
    w.emit("parm u %f %f %f\n", 0.0, 1e300, 1.0);
  });
  const auto lines = linesOf(text);
  std::string joined;
  bool huge = false;
  for (const std::string& line : lines) {
    if (line.size() > 300) {
      huge = true;  // the knot of 1e300, on a line of its own
      EXPECT_EQ(line.find(' '), line.size() - 2) << line;
    } else {
      EXPECT_LE(line.size(), 128u) << line;
    }
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, " \\") == 0)
      joined += line.substr(0, line.size() - 2) + " ";
    else
      joined += line + "\n";
  }
  EXPECT_TRUE(huge);
  EXPECT_GT(lines.size(), 4u);
  // Unfolded, the text is the statements as they were formatted.
  std::string face = "f";
  for (int i = 0; i < 60; ++i) face += " " + std::to_string(100000 + i);
  EXPECT_EQ(joined.substr(0, face.size() + 1), face + "\n");
  char big[400];
  std::snprintf(big, sizeof big, "parm u 0.000000 %f 1.000000\n", 1e300);
  EXPECT_EQ(joined.substr(face.size() + 1), big);
}

TEST_F(ObjWriterTest, NurbsPatchAsFacesOrAsSurface) {
  add(testkit::bicubicPatch(4), "patch");
  ASSERT_TRUE(exportScene("off.obj", false));
  const std::string off = exporttest::readFile(dir_.path("off.obj"));
  EXPECT_FALSE(linesStarting(off, "f ").empty());
  EXPECT_TRUE(linesStarting(off, "surf").empty());
  ASSERT_TRUE(exportScene("on.obj", true));
  const std::string on = exporttest::readFile(dir_.path("on.obj"));
  EXPECT_TRUE(linesStarting(on, "f ").empty());
  ASSERT_EQ(linesStarting(on, "surf ").size(), 1u);
  EXPECT_EQ(linesStarting(on, "deg "), std::vector<std::string>{"deg 3 3"});
  EXPECT_EQ(linesStarting(on, "cstype "), std::vector<std::string>{"cstype rat bspline"});
  const auto v = linesStarting(on, "v ");
  ASSERT_EQ(v.size(), 16u);
  std::istringstream first(v[0]);
  std::string word;
  int fields = 0;
  while (first >> word) ++fields;
  EXPECT_EQ(fields, 5);  // "v" and x y z w
  EXPECT_EQ(linesStarting(on, "parm u").size(), 1u);
  EXPECT_EQ(linesStarting(on, "parm v").size(), 1u);
}

TEST_F(ObjWriterTest, PathsNamesAndMaterials) {
  GEN3D* black = add(testkit::unitCube(), "cube");
  black->rgb[0] = black->rgb[1] = black->rgb[2] = 0;
  add(testkit::unitCube(), "cube");
  add(testkit::unitCube(), "a\nb");
  // No extension; a dot in the directory name is not one.
  ASSERT_EQ(mkdir(dir_.path("my.dir").c_str(), 0755), 0);
  ASSERT_TRUE(exportScene("my.dir/model"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path("my.dir/model.obj")));
  EXPECT_TRUE(std::filesystem::exists(dir_.path("my.dir/model.mtl")));
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"my.dir"});
  const std::string obj = exporttest::readFile(dir_.path("my.dir/model.obj"));
  const std::string mtl = exporttest::readFile(dir_.path("my.dir/model.mtl"));
  EXPECT_EQ(linesStarting(obj, "usemtl"), (std::vector<std::string>{"usemtl cube", "usemtl cube_1", "usemtl a_b"}));
  EXPECT_EQ(linesStarting(obj, "g "), (std::vector<std::string>{"g cube", "g cube_1", "g a_b"}));
  EXPECT_EQ(linesStarting(mtl, "newmtl"), (std::vector<std::string>{"newmtl cube", "newmtl cube_1", "newmtl a_b"}));
  const auto kd = linesStarting(mtl, "Kd ");
  ASSERT_EQ(kd.size(), 3u);
  EXPECT_EQ(kd[0], "Kd 0.800000 0.800000 0.800000");
  EXPECT_EQ(linesStarting(mtl, "Ka ")[0], "Ka 0.200000 0.200000 0.200000");
  EXPECT_EQ(linesStarting(mtl, "d "), std::vector<std::string>(3, "d 1.000000"));
}

TEST_F(ObjWriterTest, UnwritablePathLeavesNoFile) {
  add(testkit::unitCube(), "cube");
  EXPECT_FALSE(exportScene("missing/out.obj"));
  EXPECT_NE(std::string(errGetLongError()).find("missing"), std::string::npos);
  // The MTL file cannot be made where a directory holds its name: the OBJ
  // file already begun is removed too.
  ASSERT_EQ(mkdir(dir_.path("clash.mtl").c_str(), 0755), 0);
  EXPECT_FALSE(exportScene("clash.obj"));
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"clash.mtl"});
}

TEST(ObjBasePath, CutsTheExtensionOfTheLastComponentOnly) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"out/my.dir/model", "out/my.dir/model"},
      {"out/my.dir/model.obj", "out/my.dir/model"},
      {"model", "model"},
      {"a.b.obj", "a.b"},
      {"/x/.hidden", "/x/.hidden"},
  };
  for (const auto& c : cases) EXPECT_EQ(objx::objBasePath(c.path), c.base) << c.path;
}

TEST(ObjSafeName, KeepsEveryNameOnItsStatementLine) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {{"", "default"}, {"a\nb", "a_b"}, {"tab\there", "tab_here"}, {"end\\", "end_"}, {"a\\b", "a\\b"}};
  for (const auto& c : cases) EXPECT_EQ(objx::objSafeName(c.name), c.safe) << c.name;
}

// The picture as djpeg decodes it: 8-bit red, green, blue, top row first;
// empty when djpeg fails or warns (it then exits 2) or writes no colour
// picture.
std::string djpegRgb(const std::string& file, int* width = nullptr, int* height = nullptr) {
  const imagetest::ToolRun run = imagetest::runTool("djpeg -pnm '" + file + "'");
  EXPECT_EQ(run.status, 0) << file << ": " << run.err;
  int w = 0, h = 0, max = 0, used = 0;
  if (run.status != 0 || std::sscanf(run.out.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255)
    return {};
  if (width) *width = w;
  if (height) *height = h;
  return run.out.substr(size_t(used) + 1);  // one white space after the maximum
}

// The mean of the byte differences, or a huge value when the sizes differ.
double meanDifference(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
  return sum / double(a.size());
}

TEST(KyrelExportObj, WritesTheSampleScenesAndListsTheFiles) {
  for (const char* sample : {"primitives", "names"}) {
    exporttest::TempDir dir;
    const auto run = exporttest::kyrelExport(dir, std::string("--yes --sample ") + sample + " x.obj");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("x.obj"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("x.mtl"), std::string::npos) << run.out;
    tinyobj::ObjReader reader;
    ASSERT_TRUE(reader.ParseFromFile(dir.path("x.obj"))) << reader.Error();
    EXPECT_FALSE(reader.GetShapes().empty());
    EXPECT_EQ(reader.GetShapes().size(), reader.GetMaterials().size()) << sample;
  }
}

// The sample scene's box maps the picture of samples/: kyrel, run in an
// other directory, loads it, writes it as a JPEG beside the OBJ file, names
// it in the material and lists it among the files written.
TEST(KyrelExportObj, WritesTheSampleBoxTextureAndListsIt) {
  exporttest::TempDir dir;
  const auto run = exporttest::kyrelExport(dir, "--yes x.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto maps = linesStarting(exporttest::readFile(dir.path("x.mtl")), "map_Kd ");
  ASSERT_EQ(maps.size(), 1u);
  const std::string texture = maps[0].substr(7);
  EXPECT_EQ(linesOf(run.out), (std::vector<std::string>{dir.path(texture), dir.path("x.mtl"), dir.path("x.obj")}));
  tinyobj::ObjReader reader;
  ASSERT_TRUE(reader.ParseFromFile(dir.path("x.obj"))) << reader.Error();
  int textured = 0;
  for (const auto& m : reader.GetMaterials()) textured += m.diffuse_texname == texture;
  EXPECT_EQ(textured, 1);
  int width = 0, height = 0;
  const std::string got = djpegRgb(dir.path(texture), &width, &height);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  EXPECT_LT(meanDifference(got, imagetest::magickRgb(OBJX_SAMPLES "/gradient.bmp")), 2.0);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

// A picture loaded into the window's render context under the name.
rt_image* loadedImage(const char* name, int type, int width, int height) {
  rt_image* image = rt_get_image(gWindow->renderContext, name);
  const int bytes = type == RT_PIXELS_RGBA ? 4 : type == RT_PIXELS_RGB ? 3 : 1;
  image->pixels = static_cast<unsigned char*>(std::malloc(size_t(width) * height * bytes));
  // Smooth ramps that JPEG keeps; the alpha bytes a constant of their own.
  for (int p = 0; p < width * height; ++p)
    for (int c = 0; c < bytes; ++c)
      image->pixels[p * bytes + c] = uint8_t(c == 3 ? 77 : (p % width) * 8 + (p / width) * 6 + c * 40);
  for (int i = 0; i < 256; ++i) {  // a palette unlike the grey indices
    image->palette[i * 4] = uint8_t(255 - i);
    image->palette[i * 4 + 1] = uint8_t(i / 2);
    image->palette[i * 4 + 2] = 200;
  }
  image->width = width;
  image->height = height;
  image->pixel_type = type;
  return image;
}

// A material whose layer 1 is a procedural 2D texture and layer 2 maps the
// image.
void texturedMaterial(const char* material, const char* image) {
  rt_material* m = rt_new_material(gWindow->renderContext, material);
  rt_mapping* procedural = rt_layer_new_mapping(rt_insert_layer(m, 0));
  rt_mapping_new_texture2d(procedural);
  rt_mapping* mapped = rt_layer_new_mapping(rt_insert_layer(m, 1));
  rt_mapping_interface(mapped, RT_MAPPING_IMAGE_NAME, image, -1);
}

TEST_F(ObjWriterTest, TexturesAsJpegFilesBesideTheObjFile) {
  const struct {
    int type;
    const char* image;
  } images[] = {{RT_PIXELS_RGB, "rgb"}, {RT_PIXELS_RGBA, "rgba"}, {RT_PIXELS_INDEXED, "palette"}};
  for (const auto& i : images) {
    loadedImage(i.image, i.type, 16, 8);
    texturedMaterial(i.image, i.image);
    GEN3D* a = add(testkit::unitCube(), "../a/b");  // three objects of one name
    kyrelhost::setRenderMaterial(a, i.image);
  }
  ASSERT_TRUE(exportScene("tex.obj"));
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"___a_b.jpg", "___a_b_1.jpg", "___a_b_2.jpg", "tex.mtl", "tex.obj"}));
  const std::string mtl = exporttest::readFile(dir_.path("tex.mtl"));
  EXPECT_EQ(linesStarting(mtl, "map_Kd"),
            (std::vector<std::string>{"map_Kd ___a_b.jpg", "map_Kd ___a_b_1.jpg", "map_Kd ___a_b_2.jpg"}));
  const char* files[] = {"___a_b.jpg", "___a_b_1.jpg", "___a_b_2.jpg"};
  // Each picture as ImageMagick sees it (no CMYK) and as djpeg decodes it,
  // against the source's colours: RGB as it is, RGBA without its alpha,
  // the palette's colours.
  for (size_t k = 0; k < std::size(images); ++k) {
    const imagetest::ToolRun identify =
        imagetest::runTool("identify -regard-warnings -format '%[colorspace] %w %h' '" + dir_.path(files[k]) + "'");
    EXPECT_EQ(identify.status, 0) << identify.err;
    EXPECT_EQ(identify.out, "sRGB 16 8") << files[k];
    const rt_image* image = rt_find_image(gWindow->renderContext, images[k].image);
    std::string expected;
    for (int p = 0; p < 16 * 8; ++p)
      for (int c = 0; c < 3; ++c)
        expected.push_back(char(images[k].type == RT_PIXELS_RGB    ? image->pixels[p * 3 + c]
                                : images[k].type == RT_PIXELS_RGBA ? image->pixels[p * 4 + c]
                                                                   : image->palette[image->pixels[p] * 4 + c]));
    EXPECT_LT(meanDifference(djpegRgb(dir_.path(files[k])), expected), 2.0) << files[k];
  }
  // assimp finds the library and the three pictures it names.
  const imagetest::ToolRun assimp = imagetest::runTool(
      "ulimit -v 4000000; cd '" + dir_.path("") + "' && timeout 60 assimp export tex.obj out.ply -l 2>&1");
  EXPECT_EQ(assimp.status, 0) << assimp.out;
  EXPECT_EQ(assimp.out.find("Unable to locate material file"), std::string::npos) << assimp.out;
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

TEST(ObjChunks, TrianglesAndColourBytes) {
  const int triangles[] = {0, 1, 258};
  EXPECT_EQ(exporttest::writtenBy([&](kyrelplugin::OutputFile& f) { writeTriangleList(f.stream(), triangles, 1); }),
            std::string("\0\0\0\0\0\0\0\1\0\0\1\2", 12));
  testkit::ObjectPtr black(testkit::unitCube());
  black->rgb[0] = black->rgb[1] = black->rgb[2] = 0;
  testkit::ObjectPtr red(testkit::unitCube());
  red->rgb[0] = 255;
  red->rgb[1] = 128;
  red->rgb[2] = 0;
  EXPECT_EQ(exporttest::writtenBy([&](kyrelplugin::OutputFile& f) { writeColourChunk(f.stream(), black.get()); }),
            "COLR\xcc\xcc\xcc\xff");
  EXPECT_EQ(exporttest::writtenBy([&](kyrelplugin::OutputFile& f) { writeColourChunk(f.stream(), red.get()); }),
            std::string("COLR\xff\x80\0\xff", 8));
}

}  // namespace
}  // namespace objtest
