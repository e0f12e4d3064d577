// Image textures of the OBJ export: the first image layer of an object's
// render material, written as a JPEG file beside the OBJ file and named in
// the material's "map_Kd" line.
#include <cstring>
#include <string>
#include <vector>

#include "geokern/binding.h"
#include "geokern/stamps.h"
#include "geokern/window.h"
#include "kyrelplugin/chunk_output.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "obj/obj_texture.h"
#include "obj/obj_writer.h"

namespace objx {

namespace {

constexpr uint32_t kRenderClass = 0x726e6420;    // 'rnd '
constexpr uint32_t kMaterialStamp = 0x73686164;  // 'shad'
constexpr size_t kMaxFileStem = 64;

// Whether the mapping is written with MTL's "-clamp on" (the picture shown
// once, the material's own colour beside it): along neither axis does it
// repeat the picture.  A picture whose edge continues beyond it (Inventor's
// and VRML's clamps) has no MTL form; "-clamp on" is the nearest, since
// repeating it would show copies the file never showed.  MTL's one switch
// covers both axes: a picture repeated along one of them stays repeated.
bool showsOnce(rt_mapping* mapping) {
  int flags = 0;
  rt_mapping_interface(mapping, RT_GET | RT_MAPPING_SAMPLE_FLAGS, &flags, -1);
  return !(flags & (RT_SAMPLE_WRAP_U | RT_SAMPLE_WRAP_V));
}

}  // namespace

std::string textureFileStem(std::string_view name) {
  std::string stem;
  for (char c : name.substr(0, kMaxFileStem)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    stem.push_back(plain ? c : '_');
  }
  if (stem.empty()) stem.assign(1, '_');
  return stem;
}

rt_material* objectRenderMaterial(GEN3D* object) {
  const auto* shader = static_cast<const char*>(stampGetData(object, kRenderClass, kMaterialStamp));
  if (!shader || !gWindow || !gWindow->renderContext) return nullptr;
  return rt_find_material(gWindow->renderContext, shader);
}

std::vector<unsigned char> texturePixels(const rt_image& image, const unsigned char* pixels, bool keepAlpha,
                                         int* components) {
  const size_t count = size_t(image.width) * size_t(image.height);
  std::vector<unsigned char> rgb;
  switch (image.pixel_type) {
    case RT_PIXELS_RGB:
      *components = 3;
      return {pixels, pixels + count * 3};
    case RT_PIXELS_RGBA:
      if (keepAlpha) {
        *components = 4;
        return {pixels, pixels + count * 4};
      }
      rgb.resize(count * 3);
      for (size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], pixels + i * 4, 3);
      *components = 3;
      return rgb;
    case RT_PIXELS_INDEXED:
      rgb.resize(count * 3);
      for (size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], image.palette + size_t(pixels[i]) * 4, 3);
      *components = 3;
      return rgb;
    default:
      *components = 1;
      return {pixels, pixels + count};
  }
}

int writeTextureMap(GEN3D* object, ObjWriter* writer) {
  rt_material* material = objectRenderMaterial(object);
  if (!material) return 0;
  rt_context* context = gWindow->renderContext;
  for (int i = 1, n = rt_count_layers(material); i <= n; ++i) {
    rt_mapping* mapping = rt_layer_get_mapping(rt_get_layer(material, i));
    if (!mapping || rt_mapping_get_texture2d(mapping)) continue;
    char name[RT_NAME_SIZE] = "";
    rt_mapping_interface(mapping, RT_GET | RT_MAPPING_IMAGE_NAME, name, -1);
    rt_image* image = rt_get_image(context, name);
    if (!image) return 0;
    int width = 0, height = 0, type = 0;
    rt_image_interface(image, RT_GET | RT_IMAGE_WIDTH, &width, RT_GET | RT_IMAGE_HEIGHT, &height,
                       RT_GET | RT_IMAGE_PIXEL_TYPE, &type, -1);
    unsigned char* pixels = nullptr;
    rt_image_interface(image, RT_GET | RT_IMAGE_PIXELS, &pixels, -1);
    if (width <= 0 || height <= 0 || !pixels) return 0;
    int components = 0;
    const std::vector<unsigned char> data = texturePixels(*image, pixels, false, &components);
    writer->writeTextureJpeg(data.data(), width, height, components, 100.0f, showsOnce(mapping));
    return 1;
  }
  return 0;
}

void ObjWriter::writeTextureJpeg(const unsigned char* pixels, int width, int height, int components,
                                 float quality, bool once) {
  if (!run_) return;
  std::string jpeg;
  if (!jpegCompress(pixels, width, height, components, quality, &jpeg)) return;
  kyrelplatform::Claim how;
  const std::string file = textureFiles_.claim(textureFileStem(materialName_), &how);
  kyrelplugin::OutputFile* out = run_->create((directory_ + file).c_str(), mtlFile_, how);
  if (!out) return;  // no picture, no "map_Kd" line; the export goes on
  out->write(jpeg.data(), jpeg.size());
  mtl("map_Kd %s%s\n", once ? "-clamp on " : "", file.c_str());
}

}  // namespace objx
