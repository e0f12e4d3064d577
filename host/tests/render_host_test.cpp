// The host's render side: each window's context, the render stamp, and the
// image callback on files ImageMagick makes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "geokern/object.h"
#include "geokern/picture.h"
#include "geokern/window.h"
#include "image_tools.h"
#include "kyrelhost/host.h"
#include "kyrelhost/render.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/image.h"
#include "kyrelrender/material.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"

namespace {

// Two windows are open at once, so a context shared between them would show up as equal pointers.
TEST(HostRender, EachWindowHasItsOwnContext) {
  WINDOW3D* a = kyrelhost::openWindow();
  WINDOW3D* b = kyrelhost::openWindow();
  ASSERT_NE(a->renderContext, nullptr);
  ASSERT_NE(b->renderContext, nullptr);
  EXPECT_NE(b->renderContext, a->renderContext);
  rt_context* c = a->renderContext;
  // The defaults must be reachable by name as well as through the context's own pointers, and both
  // ways must lead to the same record.
  EXPECT_EQ(rt_find_material(c, kyrelhost::kDefaultMaterialName), c->default_material);
  EXPECT_EQ(rt_find_colormap(c, kyrelhost::kDefaultColormapName), c->default_colormap);
  EXPECT_EQ(rt_colormap_count(c->default_colormap), 2);
  EXPECT_EQ(c->image_callback, &kyrelhost::imageCallback);
  // Records made in it go with the window.
  rt_material* wood = rt_new_material(c, "Wood");
  // The new layer goes straight into the call that makes its mapping, so the one check below is on
  // the result of both steps.
  rt_mapping* mapping = rt_layer_new_mapping(rt_insert_layer(wood, 0));
  ASSERT_NE(mapping, nullptr);
  rt_get_image(c, "wood.bmp");
  rt_new_colormap(c, "Ramp");
  // Closed in the reverse of their opening, so the first window is still open while the second
  // one's context goes.
  kyrelhost::closeWindow(b);
  kyrelhost::closeWindow(a);
}

TEST(HostRender, ClosingAWindowFreesItsSceneRecords) {
  // Declared before the window is opened, so that the count covers what opening allocates as well
  // as what the test adds.
  rendertest::CountingMemory memory;
  WINDOW3D* w = kyrelhost::openWindow();
  rt_context* c = w->renderContext;
  ASSERT_NE(rendertest::buildObject(c, 1, rendertest::sphere(4, 6)), nullptr);
  rt_object* cube = rendertest::buildObject(c, 2, rendertest::cube());
  ASSERT_NE(cube, nullptr);
  // The style is made first, so that the object can be given it by number on the next line;
  // preparing it below then works on cube->style.
  rt_get_style(c, 1);
  ASSERT_EQ(rt_object_interface(cube, RT_OBJECT_STYLE, 1, RT_END), 0);
  rt_update_face_normals(&cube->geometry[0]);
  // The style's shapes and the jitter table, which the context keeps.
  ASSERT_EQ(rt_prepare_style(cube, cube->style), 0);
  ASSERT_EQ(rt_build_edge_table(&cube->geometry[0]), 0);
  ASSERT_NE(c->jitter_table, nullptr);
  // A camera with what a render leaves, a light with its map and map
  // camera, an environment.
  const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0};
  rt_camera* camera = rendertest::buildCamera(c, 1, eye, target, 4, 4);
  ASSERT_NE(camera, nullptr);
  // These stand in for a render: the buffers are filled in by hand, through the render library's
  // own allocator, because closing the window has to release them.
  camera->kept_images[0] = rt_calloc(16, 4);
  ASSERT_EQ(rt_fragment_store_resize(&camera->kept_store, 4, 4), 0);
  ASSERT_EQ(rt_row_buckets_reset(&camera->row_buckets, 4), 0);
  rt_light* light = rendertest::buildLight(c, 1, RT_LIGHT_SPOT, eye, target, RT_SHADOW_MAP);
  ASSERT_NE(light, nullptr);
  light->light_map = static_cast<float*>(rt_calloc(4, sizeof(float)));
  // A camera that hangs on the light and is not made through buildCamera, so the close has to
  // reach it too.
  light->map_camera = rt_new_camera(c);
  ASSERT_NE(rt_get_env(c, 1), nullptr);
  // Guards the last check: a counter that saw no allocation at all would also end at 0.
  EXPECT_GT(memory.live(), 0);
  kyrelhost::closeWindow(w);
  EXPECT_EQ(memory.live(), 0);
}

TEST(HostRender, TheRenderStampNamesTheMaterial) {
  WINDOW3D* w = kyrelhost::openWindow();
  GEN3D* obj = Init_GEN3D(kKindShape, nullptr);
  EXPECT_EQ(kyrelhost::renderMaterialOf(obj), nullptr);
  kyrelhost::setRenderMaterial(obj, "Wood");
  EXPECT_STREQ(kyrelhost::renderMaterialOf(obj), "Wood");
  // Setting a second name replaces the first. It is longer than "Wood" and holds a space, so
  // neither the old length nor a cut at the first word would pass.
  kyrelhost::setRenderMaterial(obj, "Polished stone");
  EXPECT_STREQ(kyrelhost::renderMaterialOf(obj), "Polished stone");
  // The test does not release the object itself; it puts it into the window's scene before closing
  // the window.
  kyrelhost::addToScene(w, obj);
  kyrelhost::closeWindow(w);
}

// A scratch directory, a window and a source picture of random pixels.
class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    imagetest::requireTool("convert");
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kyrel_render_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    window_ = kyrelhost::openWindow();
    context_ = window_->renderContext;
    // 13 x 7: rows of BMP files are padded.
    std::mt19937 rng(29);
    // Binary PPM: a text header, then 13 * 7 * 3 = 273 bytes of RGB. The fixed seed gives the same
    // picture on every run. As 24-bit BMP a row takes 39 bytes and is padded to 40.
    std::string ppm = "P6\n13 7\n255\n";
    for (int i = 0; i < 13 * 7 * 3; ++i) ppm += char(rng() & 0xff);
    std::ofstream(path("source.ppm"), std::ios::binary) << ppm;
  }
  // The context belongs to the window, so context_ and the images made in it must not be used
  // after this.
  void TearDown() override {
    kyrelhost::closeWindow(window_);
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Makes file from the source with ImageMagick options, as format.
  void make(const std::string& file, const std::string& options, const std::string& format) {
    // The options stay unquoted so that the shell splits them into separate arguments. The format
    // prefix, and not the file's extension, decides what ImageMagick writes.
    const auto run = imagetest::runTool("convert '" + path("source.ppm") + "' " + options + " '" + format + ":" +
                                        path(file) + "'");
    ASSERT_EQ(run.status, 0) << run.err;
  }
  // Loads file through token 10 of a new image; the token's answer.
  int load(const std::string& file, rt_image** image) {
    *image = rt_get_image(context_, file.c_str());
    // Neither of the answers the tests expect, 0 and 1, so a load that never sets it fails the
    // check.
    int loaded = -1;
    // The arguments are read as tokens with their values up to RT_END. The image is named by the
    // bare file name, but the file to read is given with its full path.
    rt_image_interface(*image, RT_IMAGE_FILE_NAME, path(file).c_str(), RT_IMAGE_LOAD, &loaded, RT_END);
    return loaded;
  }

  std::string dir_;
  WINDOW3D* window_ = nullptr;
  rt_context* context_ = nullptr;
};

struct FileCase {
  const char* file;
  const char* options;
  const char* format;
  int tolerance;  // per byte, against ImageMagick's own decoding
};

// BMP keeps every byte, so its rows allow no difference; JPEG decoders may round differently,
// hence 1. The 200 colours of palette256 are too many for a 4-bit index, which 16 colours still
// fit.
const FileCase kFileCases[] = {
    {"rgb.bmp", "-type TrueColor", "BMP3", 0},
    {"grey.bmp", "-colorspace Gray -type Grayscale", "BMP3", 0},
    {"palette.bmp", "-colors 16 -type Palette", "BMP3", 0},
    {"palette256.bmp", "-colors 200 -type Palette", "BMP3", 0},
    {"rgb.jpg", "-quality 90", "JPEG", 1},
    {"grey.jpg", "-colorspace Gray -quality 90", "JPEG", 1},
    {"progressive.jpg", "-interlace Plane -quality 75", "JPEG", 1},
};

// ImageFiles is already a Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class LoadsImageMagickFiles : public ImageFiles, public ::testing::WithParamInterface<FileCase> {};

TEST_P(LoadsImageMagickFiles, WithThePixelsImageMagickDecodes) {
  const FileCase& k = GetParam();
  make(k.file, k.options, k.format);
  // Decoded from the file just made and not from the source, so what JPEG or the colour reduction
  // lost is the same on both sides. Grey and palette files are compared as RGB too.
  const std::string expected = imagetest::magickRgb(path(k.file));
  ASSERT_EQ(expected.size(), size_t(13 * 7 * 3));

  rt_image* image = nullptr;
  ASSERT_EQ(load(k.file, &image), 1) << context_->message;
  EXPECT_EQ(image->width, 13);
  EXPECT_EQ(image->height, 7);
  EXPECT_EQ(image->pixel_type, RT_PIXELS_RGB);
  // The context counts the bytes of loaded pixels: 273 here, and back to 0 once they are freed
  // below.
  EXPECT_EQ(context_->image_memory, 13 * 7 * 3);
  int worst = 0;
  // The largest difference over all bytes decides. The uint8_t cast matters where char is signed:
  // 0xFF would otherwise read as -1 and be 256 away from an equal pixel of 255.
  for (size_t i = 0; i < expected.size(); ++i)
    worst = std::max(worst, std::abs(int(image->pixels[i]) - int(uint8_t(expected[i]))));
  EXPECT_LE(worst, k.tolerance);
  // Operation 11 gives the pixels back.
  ASSERT_EQ(rt_image_interface(image, RT_IMAGE_FREE, RT_END), 0);
  EXPECT_EQ(image->pixels, nullptr);
  EXPECT_EQ(context_->image_memory, 0);
}

INSTANTIATE_TEST_SUITE_P(Host, LoadsImageMagickFiles, ::testing::ValuesIn(kFileCases), [](const auto& info) {
  // googletest allows only letters, digits and underscores in these names, so rgb.bmp becomes
  // rgb_bmp.
  std::string name = info.param.file;
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
});

struct BrokenCase {
  const char* label;
  size_t keep;             // bytes of a good JPEG kept (0: all; 1: half)
  size_t smash;            // offset overwritten with junk (0: none)
  const char* reasonPart;  // in the message after the path
};

// An empty reasonPart is found in any message; for those rows the length check at the end of the
// test is what demands a reason.
const BrokenCase kBrokenCases[] = {
    {"truncated_in_the_scan", 1, 0, "Premature end of JPEG file"},
    {"truncated_in_the_header", 40, 0, ""},
    {"junk_markers", 0, 2, ""},
};

class BrokenJpeg : public ImageFiles, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenJpeg, FailsTheLoadAndSaysWhy) {
  const BrokenCase& k = GetParam();
  const auto made = imagetest::runTool("convert -seed 29 -size 96x64 plasma: -quality 95 '" + path("good.jpg") + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  std::string bytes = imagetest::slurp(path("good.jpg"));
  // Large enough that keeping 40 bytes is a real cut and that the 8 bytes of junk fall inside the
  // file.
  ASSERT_GT(bytes.size(), size_t(1000));
  // A keep of 1 stands for half the file, so 5000 bytes would become 2500; other values are byte
  // counts, and 0 leaves the length alone.
  if (k.keep) bytes.resize(k.keep == 1 ? bytes.size() / 2 : k.keep);
  // At offset 2 the junk leaves the opening FF D8 in place, so the file still starts as a JPEG
  // does. The length 8 is given because the junk holds a zero byte, where a plain C string would
  // end.
  if (k.smash) bytes.replace(k.smash, 8, "\xFF\xD8\xFF\x01\x02\xFF\x00\x10", 8);
  std::ofstream(path("broken.jpg"), std::ios::binary) << bytes;

  rt_image* image = nullptr;
  EXPECT_EQ(load("broken.jpg", &image), 0);
  // A failed load may leave neither pixels nor any bytes on the context's count.
  EXPECT_EQ(image->pixels, nullptr);
  EXPECT_EQ(context_->image_memory, 0);
  const std::string message = context_->message;
  // rfind from position 0 can match only at the start, so this asks that the message begin with
  // the path.
  EXPECT_EQ(message.rfind(path("broken.jpg") + ": ", 0), 0u) << message;
  EXPECT_NE(message.find(k.reasonPart), std::string::npos) << message;
  // The path, a colon, a space and a newline make the path's size plus 3, so anything longer holds
  // at least one character of reason.
  EXPECT_GT(message.size(), path("broken.jpg").size() + 3) << message;
}

INSTANTIATE_TEST_SUITE_P(Host, BrokenJpeg, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImageFiles, MissingUnknownAndBrokenBmpFilesFailWithTheirReason) {
  std::ofstream(path("notes.txt")) << "not a picture";
  // Starts with BMP's two letters, so it is taken for a BMP, but ends long before its header is
  // complete.
  std::ofstream(path("short.bmp"), std::ios::binary) << "BM\x10";
  rt_image* image = nullptr;
  EXPECT_EQ(load("absent.bmp", &image), 0);
  EXPECT_EQ(std::string(context_->message), path("absent.bmp") + ": cannot be opened\n");
  EXPECT_EQ(load("notes.txt", &image), 0);
  EXPECT_EQ(std::string(context_->message), path("notes.txt") + ": neither a BMP nor a JPEG file\n");
  EXPECT_EQ(load("short.bmp", &image), 0);
  // The kernel reader's own reason.
  EXPECT_EQ(std::string(context_->message).rfind("short.bmp: ", 0), 0u) << context_->message;
  // A scene may name anything: a FIFO without a writer is refused at once
  // rather than waited on, a folder rather than read.
  ASSERT_EQ(mkfifo(path("pipe.jpg").c_str(), 0600), 0);
  std::filesystem::create_directory(path("folder.jpg"));
  for (const char* name : {"pipe.jpg", "folder.jpg"}) {
    EXPECT_EQ(load(name, &image), 0);
    EXPECT_EQ(std::string(context_->message), path(name) + ": is not a regular file\n");
  }
}

// A JPEG whose frame header states more RGB pixels than kPictureMaxBytes
// is refused before anything is decoded or allocated.
TEST_F(ImageFiles, JpegAboveTheLargestPictureIsRefused) {
  const auto made = imagetest::runTool("convert -size 8x8 xc:red -quality 90 '" + path("small.jpg") + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  std::string bytes = imagetest::slurp(path("small.jpg"));
  // FF C0 marks a baseline frame header. After the marker come 2 bytes of length and 1 of
  // precision, which puts the height at 5 and the width at 7 from the marker's start.
  const size_t frame = bytes.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // The smallest square side whose RGB pixels pass the limit.
  int side = 1;
  while (uint64_t(side) * uint64_t(side) * 3 <= uint64_t(kPictureMaxBytes)) ++side;
  // JPEG stores both sizes as 16-bit numbers, high byte first, so the side must stay within 65535.
  for (size_t at : {frame + 5, frame + 7}) {
    bytes[at] = char(side >> 8);
    bytes[at + 1] = char(side & 0xFF);
  }
  // Cleared first, so that the null check after the refusal means that no pixels were handed out.
  kyrelhost::JpegPicture picture{};
  char why[200] = "";
  EXPECT_FALSE(kyrelhost::decodeJpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &picture,
                                     why, sizeof why));
  EXPECT_STREQ(why, "picture too large");
  EXPECT_EQ(picture.pixels, nullptr);
}

TEST(HostRender, DecodingJpegFromMemoryRefusesJunk) {
  // A start marker, then an application segment whose length of 2 covers only the length field
  // itself, then a stray zero: it opens like a JPEG but has no frame or scan.
  const unsigned char junk[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x00};
  kyrelhost::JpegPicture picture{};
  char why[200] = "";
  EXPECT_FALSE(kyrelhost::decodeJpeg(junk, sizeof junk, &picture, why, sizeof why));
  EXPECT_EQ(picture.pixels, nullptr);
  EXPECT_STRNE(why, "");
  // With a size of 0 there is not even a first byte to look at, and that too must be refused.
  EXPECT_FALSE(kyrelhost::decodeJpeg(junk, 0, &picture, why, sizeof why));
}

}  // namespace
