// Texture materials in the host's render context: the image is loaded
// before anything is linked, so a refused file leaves the context as it was.
#include "generate/texture_material.h"

#include <cstring>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/window.h"
#include "kyrelrender/context.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"

namespace {

constexpr const char* kNamePrefix = "texture ";

// The material's name: the prefix and the file's own name, cut to the
// record's field (the context makes it unique).
std::string materialName(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  std::string name = kNamePrefix + (slash == std::string::npos ? file : file.substr(slash + 1));
  if (name.size() >= size_t(RT_NAME_SIZE)) name.resize(size_t(RT_NAME_SIZE) - 1);
  return name;
}

// The sampling flag of one axis's wrap.
int sampleFlags(TextureWrap wrap, int repeat, int edge) {
  switch (wrap) {
    case TextureWrap::kRepeat: return repeat;
    case TextureWrap::kEdge: return edge;
    case TextureWrap::kMaterial: return 0;
  }
  return 0;
}

std::string refuse(const std::string& file, const std::string& why) {
  const std::string text = "the texture " + file + " is left out: " + why;
  errSetStrError(text.c_str());
  return {};
}

}  // namespace

std::string MakeTextureMaterial(const std::string& file, TextureWrap wrapU, TextureWrap wrapV,
                                const float* ownColour, std::string* image) {
  rt_context* c = gWindow ? gWindow->renderContext : nullptr;
  if (!c) return refuse(file, "the window has no render context");
  if (file.size() >= size_t(RT_PATH_SIZE)) return refuse(file, "its path is longer than an image record holds");
  const rt_image* shared = image && !image->empty() ? rt_find_image(c, image->c_str()) : nullptr;
  rt_image* loaded = nullptr;
  if (!shared) {
    loaded = rt_alloc_image(c);
    if (!loaded) return refuse(file, "out of memory");
    std::memcpy(loaded->file_name, file.c_str(), file.size() + 1);
    c->message[0] = '\0';
    if (rt_load_image(loaded) != 0) {
      std::string why = c->message[0] ? c->message : "it cannot be read";
      while (!why.empty() && why.back() == '\n') why.pop_back();
      rt_free_image(&loaded);
      return refuse(file, why);
    }
  }
  rt_material* material = rt_new_material(c, materialName(file).c_str());
  rt_layer* layer = material ? rt_insert_layer(material, 0) : nullptr;
  rt_mapping* mapping = layer ? rt_layer_new_mapping(layer) : nullptr;
  if (!mapping) {
    if (material) rt_delete_material(c, &material);
    rt_free_image(&loaded);
    return refuse(file, "out of memory");
  }
  // A new image is listed under the material's unique name; the texture's
  // colour replaces the material's own.  The surface is lit as one of the
  // host's plain materials, whose finish its default material carries: a
  // white texture then shows as a white material does.
  if (loaded) {
    std::memcpy(loaded->name, material->name, sizeof loaded->name);
    loaded->next = c->images;
    c->images = loaded;
    shared = loaded;
    if (image) *image = loaded->name;
  }
  if (c->default_material) material->properties = c->default_material->properties;
  const float white[3] = {1, 1, 1};
  rt_material_interface(material, RT_MATERIAL_COLOUR, ownColour ? ownColour : white, RT_END);
  // An axis with neither flag samples nothing outside the image.
  const int sampling = int(RT_SAMPLE_FILTER) | sampleFlags(wrapU, RT_SAMPLE_WRAP_U, RT_SAMPLE_CLAMP_U) |
                       sampleFlags(wrapV, RT_SAMPLE_WRAP_V, RT_SAMPLE_CLAMP_V);
  rt_mapping_interface(mapping, RT_MAPPING_IMAGE_NAME, shared->name, RT_MAPPING_PROJECTION,
                       int(RT_PROJECT_SURFACE), RT_MAPPING_SAMPLE_FLAGS, sampling, RT_END);
  return material->name;
}
