// Blocks of the material side: the material with its tagged blocks and
// layers, the layer, the mapping, the 2D and 3D textures, the colour map
// and the image.  Each writer reserves its own bytes once and then puts
// them; each reader goes through the bounded reader, and the whole-record
// readers change their record only once the whole block has been read.
#include <cstring>

#include "records/layer_list.h"
#include "records/stream_io.h"

namespace {

constexpr int kVersion = 1;
constexpr int kColourChannels = 4;  // red, green, blue, alpha per entry

// Bytes each writer reserves for its own elements (nested records reserve
// theirs): see the layouts in the writers below.
constexpr int kMaterialBytes = 154;  // fields, blocks 2, 3 and 4, the closing tag
constexpr int kLayerTagBytes = 4;
constexpr int kLayerBytes = 34;
constexpr int kMappingBytes = 102;  // with the image name's length word
constexpr int kTextureBytes = 66;
constexpr int kTexture2DReserved = 36;  // zeros between the 2D pattern and its colour map
constexpr int kColormapBytes = 10;
constexpr int kColormapEntryBytes = 24;
constexpr int kImageBytes = 18;  // with both length words
constexpr int kWordBytes = 4;

// Tag words of the material's blocks.
enum MaterialTag : int32_t {
  kTagEnd = 0,
  kTagLayer = 1,
  kTagOpacity = 2,
  kTagReflection = 3,
  kTagAmbient = 4,
};
constexpr int32_t kExtension = 1;  // word that opens an extension group

// The fields of a material before its tagged blocks, in block order.
void writeMaterialFields(rt::Writer& w, const rt_material* m) {
  const rt_material_properties& p = m->properties;
  w.floats(p.colour, 3);
  w.floats(p.ambient_colour, 3);
  w.floats(p.emission_colour, 3);
  w.real(p.emission);
  w.real(p.diffuse);
  w.real(p.specular);
  w.real(p.shininess);
  w.floats(p.specular_colour, 3);
  w.real(p.specular_mix);
  w.real(p.highlight_threshold);
  w.word(p.specular_flags);
  w.floats(p.transmission_colour, 3);
  w.word(p.shading_model);
  w.floats(p.reflection_colour, 3);
  w.real(p.refraction_index);
  w.real(m->cast_shadows);
  w.real(m->receive_shadows);
}

bool readMaterialFields(rt::Reader& r, rt_material* m) {
  rt_material_properties& p = m->properties;
  return r.floats(p.colour, 3) && r.floats(p.ambient_colour, 3) && r.floats(p.emission_colour, 3) &&
         r.real(&p.emission) && r.real(&p.diffuse) && r.real(&p.specular) && r.real(&p.shininess) &&
         r.floats(p.specular_colour, 3) && r.real(&p.specular_mix) && r.real(&p.highlight_threshold) &&
         r.word(&p.specular_flags) && r.floats(p.transmission_colour, 3) && r.word(&p.shading_model) &&
         r.floats(p.reflection_colour, 3) && r.real(&p.refraction_index) && r.real(&m->cast_shadows) &&
         r.real(&m->receive_shadows);
}

// The pattern fields shared by both texture kinds, in block order.
template <class T>
void writePattern(rt::Writer& w, const T* t) {
  w.word(t->type);
  w.real(t->frequency);
  w.real(t->turbulence);
  w.real(t->octaves);
  w.real(t->bias);
  w.real(t->gain);
}

template <class T>
bool readPattern(rt::Reader& r, T* t) {
  return r.word(&t->type) && r.real(&t->frequency) && r.real(&t->turbulence) && r.real(&t->octaves) &&
         r.real(&t->bias) && r.real(&t->gain);
}

// The colour map a texture reads its nested map into; a texture without
// one (its allocation always makes one) is refused.
int readTextureColormap(rt::Reader& r, rt_stream* s, rt_colormap* map) {
  if (!map) {
    rt_set_message(r.context(), "rt_stream_read_colormap: the texture has no colour map\n");
    return -1;
  }
  return rt_stream_read_colormap(s, map);
}

int outOfMemory(rt_context* context, const char* what) {
  rt::outOfMemory(context, what);
  return -1;
}

// Reads a layer's nested record into a new object of the kind read; a kind
// without a record leaves the layer without an object.
int readLayerObject(rt_stream* s, rt_layer* layer, int32_t kind) {
  if (kind == RT_LAYER_TEXTURE3D) {
    rt_texture3d* t = rt_layer_new_texture3d(layer);
    return t ? rt_stream_read_texture3d(s, t) : outOfMemory(layer->context, "rt_stream_read_layer");
  }
  if (kind == RT_LAYER_MAPPING) {
    rt_mapping* m = rt_layer_new_mapping(layer);
    return m ? rt_stream_read_mapping(s, m) : outOfMemory(layer->context, "rt_stream_read_layer");
  }
  rt::freeLayerObject(layer);
  layer->kind = kind;
  return 0;
}

// Reads the tagged blocks and layers of a material into m (a scratch
// record whose layer list starts empty); 0 or -1.
int readMaterialBlocks(rt::Reader& r, rt_stream* s, rt_material* m) {
  rt::LayerTail tail(&m->layers);
  bool reflectionSeen = false;
  for (;;) {
    int32_t tag = 0;
    if (!r.word(&tag)) return -1;
    switch (tag) {
      case kTagEnd:
        if (!reflectionSeen) m->properties.reflection = m->properties.transmission = 1;
        return 0;
      case kTagLayer: {
        rt_layer* layer = rt_new_layer(m->context);
        if (!layer) return -1;
        tail.append(layer);
        if (rt_stream_read_layer(s, layer) < 0) return -1;
        break;
      }
      case kTagOpacity:
        if (!r.real(&m->properties.opacity) || !r.word(&m->properties.opacity_from_transmission)) return -1;
        break;
      case kTagReflection:
        if (!r.real(&m->properties.reflection) || !r.real(&m->properties.transmission)) return -1;
        reflectionSeen = true;
        break;
      case kTagAmbient:
        if (!r.real(&m->properties.ambient)) return -1;
        break;
      default:  // an unknown tag carries nothing we could skip
        break;
    }
  }
}

}  // namespace

int rt_stream_write_colormap(rt_stream* s, rt_colormap* map) {
  const int n = map ? map->count : 0;
  if (rt_stream_grow(s, kColormapBytes + kColormapEntryBytes * n) != 0) return -1;
  rt::Writer w(s);
  w.version(kVersion);
  w.word(n);
  for (int i = 0; i < n; ++i) {
    const float* c = map->colours + kColourChannels * i;
    w.floats(c, 3);
    w.real(map->positions[i]);
    w.real(c[3]);
    w.word(map->modes[i]);
  }
  w.word(0);
  return 0;
}

// The entries are checked to lie within the block, with the terminator
// word after them, before any is stored: a damaged block leaves the map as
// it was.
int rt_stream_read_colormap(rt_stream* s, rt_colormap* map) {
  rt::Reader r(s, map->context, "rt_stream_read_colormap");
  int32_t n = 0;
  if (!r.version(kVersion, "unknown texture3d version %d\n") ||
      !r.count(&n, RT_COLORMAP_MAX_ENTRIES, kColormapEntryBytes, kWordBytes))
    return -1;
  if (n > map->capacity) rt_colormap_reserve(map, n);
  if (n > map->capacity) return outOfMemory(map->context, "rt_stream_read_colormap");
  for (int i = 0; i < n; ++i) {
    float* c = map->colours + kColourChannels * i;
    r.floats(c, 3);
    r.real(&map->positions[i]);
    r.real(&c[3]);
    r.word(&map->modes[i]);
  }
  int32_t end = 0;
  r.word(&end);
  map->count = n;
  return r.ok() ? 0 : -1;
}

int rt_stream_write_texture2d(rt_stream* s, rt_texture2d* t) {
  if (rt_stream_grow(s, kTextureBytes) != 0) return -1;
  rt::Writer w(s);
  w.version(kVersion);
  writePattern(w, t);
  w.zeros(kTexture2DReserved);
  if (rt_stream_write_colormap(s, t->colormap) < 0) return -1;
  w.word(0);
  return 0;
}

int rt_stream_read_texture2d(rt_stream* s, rt_texture2d* t) {
  rt::Reader r(s, t->context, "rt_stream_read_texture2d");
  if (!r.version(kVersion, "unknown texture2d version %d\n") || !readPattern(r, t) || !r.skip(kTexture2DReserved))
    return -1;
  if (readTextureColormap(r, s, t->colormap) < 0) return -1;
  int32_t end = 0;
  return r.word(&end) ? 0 : -1;
}

int rt_stream_write_texture3d(rt_stream* s, rt_texture3d* t) {
  if (rt_stream_grow(s, kTextureBytes) != 0) return -1;
  rt::Writer w(s);
  w.version(kVersion);
  writePattern(w, t);
  w.floats(t->scale, 3);
  w.floats(t->offset, 3);
  w.floats(t->rotation, 3);
  if (rt_stream_write_colormap(s, t->colormap) < 0) return -1;
  w.word(0);
  return 0;
}

int rt_stream_read_texture3d(rt_stream* s, rt_texture3d* t) {
  rt::Reader r(s, t->context, "rt_stream_read_texture3d");
  if (!r.version(kVersion, "unknown texture3d version %d\n") || !readPattern(r, t) || !r.floats(t->scale, 3) ||
      !r.floats(t->offset, 3) || !r.floats(t->rotation, 3))
    return -1;
  if (readTextureColormap(r, s, t->colormap) < 0) return -1;
  int32_t end = 0;
  return r.word(&end) ? 0 : -1;
}

int rt_stream_write_mapping(rt_stream* s, rt_mapping* m) {
  const int name = rt::paddedStringBytes(m->image_name, sizeof m->image_name);
  if (rt_stream_grow(s, kMappingBytes - kWordBytes + name) != 0) return -1;
  rt::Writer w(s);
  w.version(kVersion);
  w.word(m->projection);
  w.floats(m->origin, 3);
  w.floats(m->axis_u, 3);
  w.floats(m->axis_v, 3);
  w.floats(m->axis_w, 3);
  w.word(m->sample_flags);
  w.floats(m->uv_scale, 2);
  w.floats(m->uv_offset, 2);
  w.real(m->uv_angle);
  w.string(m->image_name, sizeof m->image_name);
  w.word(m->texture2d ? 1 : 0);
  if (m->texture2d && rt_stream_write_texture2d(s, m->texture2d) < 0) return -1;
  w.word(kExtension);
  w.real(m->repeat_u);
  w.real(m->repeat_v);
  w.word(0);
  return 0;
}

int rt_stream_read_mapping(rt_stream* s, rt_mapping* m) {
  rt::Reader r(s, m->context, "rt_stream_read_mapping");
  int32_t present = 0;
  if (!r.version(kVersion, "unknown mapping version %d\n") || !r.word(&m->projection) || !r.floats(m->origin, 3) ||
      !r.floats(m->axis_u, 3) || !r.floats(m->axis_v, 3) || !r.floats(m->axis_w, 3) || !r.word(&m->sample_flags) ||
      !r.floats(m->uv_scale, 2) || !r.floats(m->uv_offset, 2) || !r.real(&m->uv_angle) ||
      !r.string(m->image_name, sizeof m->image_name) || !r.word(&present))
    return -1;
  if (present) {
    rt_texture2d* t = rt_mapping_new_texture2d(m);
    if (!t) return outOfMemory(m->context, "rt_stream_read_mapping");
    if (rt_stream_read_texture2d(s, t) < 0) return -1;
  } else {
    rt_free_texture2d(&m->texture2d);
  }
  int32_t group = 0, end = 0;
  if (!r.word(&group)) return -1;
  if (group != 0 && !(r.real(&m->repeat_u) && r.real(&m->repeat_v) && r.word(&end))) return -1;
  return 0;
}

int rt_stream_write_layer(rt_stream* s, rt_layer* layer) {
  if (rt_stream_grow(s, kLayerBytes) != 0) return -1;
  // A kind that names an object the layer lacks would promise a nested
  // record that never comes.
  const bool hasObject = layer->object && (layer->kind == RT_LAYER_TEXTURE3D || layer->kind == RT_LAYER_MAPPING);
  rt::Writer w(s);
  w.version(kVersion);
  w.word(hasObject || (layer->kind != RT_LAYER_TEXTURE3D && layer->kind != RT_LAYER_MAPPING) ? layer->kind
                                                                                            : RT_LAYER_EMPTY);
  w.word(layer->blend);
  w.word(layer->channel);
  w.real(layer->amount);
  w.word(layer->enabled);
  if (hasObject) {
    const int nested = layer->kind == RT_LAYER_TEXTURE3D
                           ? rt_stream_write_texture3d(s, static_cast<rt_texture3d*>(layer->object))
                           : rt_stream_write_mapping(s, static_cast<rt_mapping*>(layer->object));
    if (nested < 0) return -1;
  }
  w.word(kExtension);
  w.real(layer->bump_step);
  w.word(0);
  return 0;
}

int rt_stream_read_layer(rt_stream* s, rt_layer* layer) {
  rt::Reader r(s, layer->context, "rt_stream_read_layer");
  int32_t kind = 0, blend = 0, channel = 0, enabled = 0;
  float amount = 0;
  if (!r.version(kVersion, "unknown texture version %d\n") || !r.word(&kind) || !r.word(&blend) ||
      !r.word(&channel) || !r.real(&amount) || !r.word(&enabled))
    return -1;
  layer->blend = blend;
  layer->channel = channel;
  layer->amount = amount;
  layer->enabled = enabled;
  if (readLayerObject(s, layer, kind) < 0) return -1;
  int32_t group = 0, end = 0;
  if (!r.word(&group)) return -1;
  if (group != 0 && !(r.real(&layer->bump_step) && r.word(&end))) return -1;
  return 0;
}

int rt_material_write(rt_material* m, uint8_t** bytes, int* size) {
  if (!m || !bytes || !size) return -1;
  rt_stream s{};
  int result = rt_stream_grow(&s, kMaterialBytes + kLayerTagBytes * rt_count_layers(m));
  if (result == 0) {
    rt::Writer w(&s);
    w.version(kVersion);
    writeMaterialFields(w, m);
    w.word(kTagOpacity);
    w.real(m->properties.opacity);
    w.word(m->properties.opacity_from_transmission);
    w.word(kTagReflection);
    w.real(m->properties.reflection);
    w.real(m->properties.transmission);
    w.word(kTagAmbient);
    w.real(m->properties.ambient);
    for (rt_layer* l = m->layers; l && result == 0; l = l->next) {
      w.word(kTagLayer);
      result = rt_stream_write_layer(&s, l);
    }
    if (result == 0) w.word(kTagEnd);
  }
  return rt::handOver(&s, result, bytes, size);
}

// Read into a scratch copy of the material with no layers, so that a
// damaged block leaves the material, its fields and its layers as they were;
// on success the old layers go in one walk and the copy takes their place.
int rt_material_read(rt_material* m, const uint8_t* bytes, int size) {
  if (!m) return -1;
  rt_stream s = rt::readingStream(bytes, size);
  rt::Reader r(&s, m->context, "rt_material_read");
  if (!r.version(kVersion, "unknown mtl version %d\n")) return -1;
  rt_material scratch = *m;
  scratch.layers = nullptr;
  if (!readMaterialFields(r, &scratch) || readMaterialBlocks(r, &s, &scratch) < 0) {
    rt::freeLayers(scratch.layers);
    return -1;
  }
  rt::freeLayers(m->layers);
  *m = scratch;
  if (m->context) rt_invalidate_material(m->context, m);
  return 0;
}

int rt_colormap_write(rt_colormap* map, uint8_t** bytes, int* size) {
  if (!map || !bytes || !size) return -1;
  rt_stream s{};
  return rt::handOver(&s, rt_stream_write_colormap(&s, map), bytes, size);
}

int rt_colormap_read(rt_colormap* map, const uint8_t* bytes, int size) {
  if (!map) return -1;
  rt_stream s = rt::readingStream(bytes, size);
  return rt_stream_read_colormap(&s, map) < 0 ? -1 : 0;
}

int rt_texture2d_write(rt_texture2d* t, uint8_t** bytes, int* size) {
  if (!t || !bytes || !size) return -1;
  rt_stream s{};
  return rt::handOver(&s, rt_stream_write_texture2d(&s, t), bytes, size);
}

int rt_image_write(rt_image* image, uint8_t** bytes, int* size) {
  if (!image || !bytes || !size) return -1;
  rt_stream s{};
  const int strings = rt::paddedStringBytes(image->name, sizeof image->name) +
                      rt::paddedStringBytes(image->file_name, sizeof image->file_name);
  int result = rt_stream_grow(&s, kImageBytes - 2 * kWordBytes + strings);
  if (result == 0) {
    rt::Writer w(&s);
    w.version(kVersion);
    w.string(image->name, sizeof image->name);
    w.string(image->file_name, sizeof image->file_name);
    w.word(image->animated);
    w.word(0);
  }
  return rt::handOver(&s, result, bytes, size);
}

int rt_image_read(rt_image* image, const uint8_t* bytes, int size) {
  if (!image) return -1;
  rt_stream s = rt::readingStream(bytes, size);
  rt::Reader r(&s, image->context, "rt_image_read");
  char name[sizeof image->name] = {}, fileName[sizeof image->file_name] = {};
  int32_t animated = 0, end = 0;
  if (!r.version(kVersion, "unknown image version %d\n") || !r.string(name, sizeof name) ||
      !r.string(fileName, sizeof fileName) || !r.word(&animated) || !r.word(&end))
    return -1;
  std::memcpy(image->name, name, sizeof name);
  std::memcpy(image->file_name, fileName, sizeof fileName);
  image->animated = animated;
  return 0;
}
