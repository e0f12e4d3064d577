// A render context for tests, with every record of its lists freed at the
// end, memory functions that count and can refuse, and builders of small
// render objects made through the token interface.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "kyrelrender/colormap.h"
#include "kyrelrender/context.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/scene.h"
#include "kyrelrender/style.h"

namespace rendertest {

// Render flags of an object drawn from the front and the back.
inline constexpr int kBothSides = 3;

struct Context {
  rt_context c{};
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() {
    freeAll(c.objects, rt_free_object);
    freeAll(c.styles, rt_free_style);
    freeAll(c.lights, rt_free_light);
    freeAll(c.cameras, rt_free_camera);
    freeAll(c.environments, rt_free_env);
    freeAll(c.materials, rt_free_material);
    freeAll(c.colormaps, rt_free_colormap);
    freeAll(c.images, rt_free_image);
    rt_release_style_data(&c);
  }
  rt_context* get() { return &c; }
  const char* message() const { return c.message; }

 private:
  template <class T>
  static void freeAll(T* head, void (*freeOne)(T**)) {
    while (head) {
      T* next = head->next;
      freeOne(&head);
      head = next;
    }
  }
};

// Installs memory functions that count live blocks, remember the largest
// request and refuse every request from the n-th on (0: never) or above a
// byte limit; the standard functions come back at the end of the scope.
class CountingMemory {
 public:
  explicit CountingMemory(long failFrom = 0, size_t limit = size_t(-1)) {
    state() = State{0, 0, failFrom, limit, 0};
    rt_set_memory_functions(&countCalloc, &countRealloc, &countFree);
  }
  ~CountingMemory() { rt_set_memory_functions(nullptr, nullptr, nullptr); }
  long live() const { return state().live; }
  // Refuses the n-th request from now on and every later one (0: never).
  void refuseFrom(long n) { state().failFrom = n ? state().calls + n : 0; }
  size_t largest() const { return state().largest; }

 private:
  struct State {
    long live, calls, failFrom;
    size_t limit, largest;
  };
  static State& state() {
    static State s;
    return s;
  }
  static bool refuse(size_t bytes) {
    State& s = state();
    if (bytes > s.largest) s.largest = bytes;
    ++s.calls;
    return (s.failFrom && s.calls >= s.failFrom) || bytes > s.limit;
  }
  static void* countCalloc(size_t n, size_t size) {
    if (refuse(n * size)) return nullptr;
    void* p = std::calloc(n, size);
    if (p) ++state().live;
    return p;
  }
  static void* countRealloc(void* p, size_t size) {
    if (refuse(size)) return nullptr;
    void* q = std::realloc(p, size);
    if (q && !p) ++state().live;
    return q;
  }
  static void countFree(void* p) {
    if (p) --state().live;
    std::free(p);
  }
};

// An image over a vector the test owns, loaded as far as sampling goes.
struct Picture {
  std::vector<unsigned char> bytes;
  rt_image im{};
  Picture(int w, int h, int type, std::vector<unsigned char> data) : bytes(std::move(data)) {
    im.width = w;
    im.height = h;
    im.pixel_type = type;
    im.pixels = bytes.data();
  }
};

// Makes the map take a value x to (x, x / 2, x / 4, x), so that each
// channel shows which lookup it came from.
inline void installChannelRamp(rt_colormap* map) {
  rt_colormap_clear(map);
  const rt_colormap_entry low{0, 0, 0, 0, 0}, high{1, 1, 0.5f, 0.25f, 1};
  rt_colormap_add_entry(map, &low, RT_COLORMAP_LINEAR);
  rt_colormap_add_entry(map, &high, RT_COLORMAP_LINEAR);
}

// Makes the map one colour for every value.
inline void installConstant(rt_colormap* map, float r, float g, float b, float a) {
  rt_colormap_clear(map);
  const rt_colormap_entry only{0, r, g, b, a};
  rt_colormap_add_entry(map, &only, RT_COLORMAP_LINEAR);
}

// A mesh as the host hands it over: points and quads, optional vertex
// normals and point uvs.
struct MeshInput {
  std::vector<float> points;  // 3 per point
  std::vector<int> quads;     // 4 point indices per face
  std::vector<float> vertexNormals;
  std::vector<float> uvs;  // 2 per point
};

// Fills an object of the context with the mesh through rt_object_interface;
// null when a token failed.
inline rt_object* buildObject(rt_context* context, int id, const MeshInput& mesh) {
  rt_object* o = rt_get_object(context, id);
  if (!o) return nullptr;
  int result = rt_object_interface(o, RT_OBJECT_N_POINTS, int(mesh.points.size() / 3),     //
                                   RT_OBJECT_N_FACES, int(mesh.quads.size() / 4),          //
                                   RT_OBJECT_FACE_TYPE, int(RT_FACES_QUADS),               //
                                   RT_OBJET_POINTS, mesh.points.data(),                     //
                                   RT_OBJECT_FACES, mesh.quads.data(), RT_END);
  if (result == 0 && !mesh.vertexNormals.empty())
    result = rt_object_interface(o, RT_OBJET_NORM_POINTS, mesh.vertexNormals.data(), RT_END);
  if (result == 0 && !mesh.uvs.empty()) result = rt_object_interface(o, RT_OBJET_UV_POINTS, mesh.uvs.data(), RT_END);
  return result == 0 ? o : nullptr;
}

// An n x n grid of unit quads in the plane z = 0 from the origin, facing +z.
inline MeshInput quadGrid(int n) {
  MeshInput m;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) m.points.insert(m.points.end(), {float(i), float(j), 0});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      m.quads.insert(m.quads.end(), {a, a + 1, a + n + 2, a + n + 1});
    }
  return m;
}

// One unit quad at z = 0 facing +z.
inline MeshInput unitQuad() { return quadGrid(1); }

// A square ground plane of side 2 * half centred on the origin at height y,
// facing +y.
inline MeshInput groundPlane(float half, float y) {
  MeshInput m;
  m.points = {-half, y, -half, half, y, -half, half, y, half, -half, y, half};
  m.quads = {0, 3, 2, 1};
  return m;
}

// The cube [-1, 1]^3 with outward faces.
inline MeshInput cube() {
  MeshInput m;
  for (int k = 0; k < 8; ++k)
    m.points.insert(m.points.end(), {k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f});
  m.quads = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
  return m;
}

// A unit sphere of `rings` bands and `segments` sectors, quads throughout
// (the pole quads have two equal corners), with vertex normals and uvs.
inline MeshInput sphere(int rings, int segments) {
  MeshInput m;
  const double pi = std::acos(-1.0);
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      const double theta = pi * r / rings, phi = 2 * pi * s / segments;
      const float p[3] = {float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                          float(std::cos(theta))};
      m.points.insert(m.points.end(), p, p + 3);
      m.vertexNormals.insert(m.vertexNormals.end(), p, p + 3);
      m.uvs.insert(m.uvs.end(), {float(s) / float(segments), float(r) / float(rings)});
    }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const int a = r * (segments + 1) + s;
      m.quads.insert(m.quads.end(), {a, a + segments + 1, a + segments + 2, a + 1});
    }
  return m;
}

// A perspective camera of the context through the token interface: at eye,
// looking at target with up +y, a width x height picture rendered whole,
// the field of view in degrees, oversampling s.  Null when a token failed.
inline rt_camera* buildCamera(rt_context* context, int number, const float eye[3], const float target[3],
                              int width, int height, double fieldOfView = 45, double aspect = 1, int s = 1) {
  rt_camera* camera = rt_get_camera(context, number);
  const float up[3] = {0, 1, 0};
  if (!camera || rt_camera_interface(camera, RT_CAMERA_EYE, eye, RT_CAMERA_TARGET, target, RT_CAMERA_UP, up,
                                     RT_CAMERA_FIELD_OF_VIEW, fieldOfView, RT_CAMERA_ASPECT, aspect,
                                     RT_CAMERA_SIZE, width, height, RT_CAMERA_SUBREGION, 0, 0, width - 1,
                                     height - 1, RT_CAMERA_OVERSAMPLING, s, RT_END) != 0)
    return nullptr;
  return camera;
}

// A light of the context through the token interface: kind, position,
// target and shadow method; null when a token failed.
inline rt_light* buildLight(rt_context* context, int number, int kind, const float position[3],
                            const float target[3], int shadowMethod = RT_SHADOW_RAYS) {
  rt_light* light = rt_get_light(context, number);
  if (!light || rt_light_interface(light, RT_LIGHT_KIND, kind, RT_LIGHT_POSITION, position, RT_LIGHT_TARGET,
                                   target, RT_LIGHT_SHADOW_METHOD, shadowMethod, RT_END) != 0)
    return nullptr;
  return light;
}

// An environment of the context with a background colour and, when given,
// a background image name and fit flags; null when a token failed.
inline rt_env* buildEnv(rt_context* context, int number, const float background[3], const char* imageName = "",
                        int fit = 0) {
  rt_env* env = rt_get_env(context, number);
  if (!env || rt_env_interface(env, RT_ENV_BACKGROUND, background, RT_ENV_IMAGE_NAME, imageName, RT_ENV_FIT, fit,
                               RT_END) != 0)
    return nullptr;
  return env;
}

// A material of one image-mapped layer naming the image.
inline rt_material* mappedMaterial(rt_context* context, const char* name, const char* imageName) {
  rt_material* m = rt_new_material(context, name);
  rt_mapping* mapping = m ? rt_layer_new_mapping(rt_insert_layer(m, 0)) : nullptr;
  if (!mapping) return nullptr;
  std::strcpy(mapping->image_name, imageName);
  return m;
}

// Gives the map the entries (position, red, green, blue, alpha, mode) in
// the order given, unsorted, as a block may carry them.
struct RawEntry {
  float position, red, green, blue, alpha;
  int32_t mode;
};
inline void setRawEntries(rt_colormap* map, std::initializer_list<RawEntry> entries) {
  rt_colormap_reserve(map, int(entries.size()));
  int i = 0;
  for (const RawEntry& e : entries) {
    map->positions[i] = e.position;
    float* c = map->colours + 4 * i;
    c[0] = e.red, c[1] = e.green, c[2] = e.blue, c[3] = e.alpha;
    map->modes[i++] = e.mode;
  }
  map->count = i;
}

// A material with three layers of the three kinds, in this order: a solid
// texture, an image mapping with its own 2D texture and an image name, and
// an empty layer; every colour map has its entries out of order, and the
// fields differ from the defaults.
inline rt_material* richMaterial(rt_context* context, const char* name) {
  rt_material* m = rt_new_material(context, name);
  m->properties.diffuse = 0.25f;
  m->properties.ambient = 0.125f;
  m->properties.opacity_from_transmission = 1;
  m->properties.reflection = 0.5f;
  m->properties.shading_model = RT_SHADING_FILTER;
  rt_layer* solid = rt_insert_layer(m, 0);
  rt_texture3d* t3 = rt_layer_new_texture3d(solid);
  t3->type = 5;
  t3->rotation[1] = 0.75f;
  setRawEntries(t3->colormap, {{0.9f, 1, 0, 0, 1, 2}, {0.1f, 0, 1, 0, 0.5f, 1}});
  solid->blend = 3;
  rt_layer* mapped = rt_insert_layer(m, 1);
  rt_mapping* map = rt_layer_new_mapping(mapped);
  std::strcpy(map->image_name, "bricks.png");
  map->uv_angle = 0.5f;
  map->repeat_v = 3;
  rt_texture2d* t2 = rt_mapping_new_texture2d(map);
  t2->type = RT_PATTERN_CELLS;
  t2->gain = 0.25f;
  setRawEntries(t2->colormap, {{0.6f, 0, 0, 1, 1, 1}, {0.3f, 1, 1, 1, 1, 2}, {0.0f, 0, 0, 0, 1, 1}});
  mapped->amount = 0.75f;
  mapped->bump_step = 2;
  rt_layer* empty = rt_insert_layer(m, 2);
  empty->channel = 4;
  return m;
}

using Bytes = std::vector<uint8_t>;

// Hand-made record blocks, big-endian like the library's; raw arrays
// little-endian.
struct BlockBuilder {
  Bytes b;
  BlockBuilder& version(int v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
    return *this;
  }
  BlockBuilder& word(int32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(uint32_t(w) >> shift));
    return *this;
  }
  BlockBuilder& real(float f) { return word(std::bit_cast<int32_t>(f)); }
  BlockBuilder& reals(std::initializer_list<float> fs) {
    for (float f : fs) real(f);
    return *this;
  }
  BlockBuilder& rawWord(int32_t w) {
    for (int shift = 0; shift < 32; shift += 8) b.push_back(uint8_t(uint32_t(w) >> shift));
    return *this;
  }
  BlockBuilder& text(const char* s, int paddedLength) {
    word(paddedLength);
    const size_t at = b.size();
    b.resize(at + size_t(paddedLength), 0);
    std::memcpy(b.data() + at, s, std::min(std::strlen(s), size_t(paddedLength)));
    return *this;
  }
  // The fields of a default material up to its tagged blocks.
  BlockBuilder& materialFields() {
    version(1).reals({1, 0, 0, 1, 1, 1, 0.3f, 0.3f, 0.3f, 0, 0.8f, 0.8f, 120, 1, 1, 1, 1, 0});
    word(0).reals({1, 1, 1}).word(0).reals({1, 1, 1, 1, 1, 1});
    return *this;
  }
  // A layer of kind 0 with the given amount, with or without its extension group.
  BlockBuilder& plainLayer(float amount, bool extension = true) {
    version(1).word(0).word(1).word(1).real(amount).word(1);
    if (extension) word(1).real(1);
    return word(0);
  }
};

// The bytes handed out by a whole-record writer, freed through the library;
// none when the writer fails.
template <class R>
Bytes written(int (*write)(R*, uint8_t**, int*), R* record) {
  uint8_t* bytes = nullptr;
  int size = -1;
  const int result = write(record, &bytes, &size);
  Bytes out(bytes, bytes + (bytes && result == 0 ? size : 0));
  rt_free(bytes);
  return out;
}

}  // namespace rendertest
