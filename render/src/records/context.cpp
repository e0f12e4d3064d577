// Memory hooks, messages, unique names, list walkers, change marking, the
// placement frame and row delivery.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kyrelrender/colormap.h"
#include "kyrelrender/context.h"
#include "kyrelrender/image.h"
#include "kyrelrender/material.h"
#include "kyrelrender/scene.h"
#include "records/token.h"

namespace {

// Blocks go back through whichever gFree is current, so hooks have to be set before the first
// allocation and stay the same while any block lives.
rt_calloc_fn gCalloc = std::calloc;
rt_realloc_fn gRealloc = std::realloc;
rt_free_fn gFree = std::free;

// A requested name keeps this many characters, so that ".<counter>" fits the
// 63 of a name field in most cases.
constexpr size_t kNameKeep = 59;
constexpr size_t kNameMax = RT_NAME_SIZE - 1;

// The records whose names are unique within a list share this layout.
template <class T>
void uniqueName(T* head, T* record, const char* requested) {
  char name[RT_NAME_SIZE];
  rt::copyName(name, kNameKeep + 1, requested);
  char base[RT_NAME_SIZE];
  std::strcpy(base, name);
  // The counter replaces everything from the first dot: a clash on "wood.3" tries "wood.1", then
  // "wood.2", and not "wood.3.1".
  if (char* dot = std::strchr(base, '.')) *dot = '\0';
  std::strcpy(record->name, name);
  // Each pass compares the current candidate with the list from its head, skipping the record
  // itself, which may already be linked. The first pass tests the requested name as it stands, so
  // a counter is added only after a clash.
  for (int counter = 1;;) {
    bool clash = false;
    for (T* r = head; r && !clash; r = r->next) clash = r != record && std::strcmp(r->name, record->name) == 0;
    if (!clash) return;
    char suffix[16];
    const int n = std::snprintf(suffix, sizeof suffix, ".%d", counter++);
    // A long base with a long counter: the base gives way to the counter.
    const size_t keep = std::min(std::strlen(base), kNameMax - size_t(n));
    // With 59 characters kept, ".1" leaves room for all of them, while ".1000" takes 5 of the 63
    // and cuts the base to 58.
    std::snprintf(record->name, RT_NAME_SIZE, "%.*s%s", int(keep), base, suffix);
  }
}

template <class T>
int walk(rt_context* context, T* head, rt_visit_fn visit, void* user) {
  int n = 0;
  for (T* r = head; r;) {
    // The successor is read before the visit, so the visitor may free the record it is given. It
    // must not free the one after it.
    T* next = r->next;
    // A null visit turns the walk into a plain count.
    if (visit) visit(context, r, user);
    r = next;
    ++n;
  }
  return n;
}

// Every object whose excluded flag is 0 and that matches gets the bits;
// answers whether any did.
template <class Match>
bool markObjects(rt_context* context, uint32_t bits, Match&& match) {
  bool any = false;
  for (rt_object* o = context ? context->objects : nullptr; o; o = o->next)
    if (!o->excluded && match(o)) {
      // Bits are only added here, so marks left by earlier changes are kept.
      o->flags |= bits;
      any = true;
    }
  return any;
}

constexpr uint32_t kStyleFullBits = RT_OBJECT_EDGES_STALE | RT_OBJECT_SHADING_CHANGED | RT_OBJECT_CAMERA_CHANGED |
                                    RT_OBJECT_GEOMETRY_CHANGED | RT_OBJECT_BOUNDS_STALE;
constexpr uint32_t kCameraBits = RT_OBJECT_EDGES_STALE | RT_OBJECT_SHADING_CHANGED | RT_OBJECT_CAMERA_CHANGED;
constexpr uint32_t kLightingBits = RT_OBJECT_LIGHT_FACTORS_STALE | RT_OBJECT_SHADING_CHANGED;

constexpr int kOpaque = 255;

}  // namespace

void rt_set_memory_functions(rt_calloc_fn calloc_fn, rt_realloc_fn realloc_fn, rt_free_fn free_fn) {
  gCalloc = calloc_fn ? calloc_fn : std::calloc;
  gRealloc = realloc_fn ? realloc_fn : std::realloc;
  gFree = free_fn ? free_fn : std::free;
}

void* rt_calloc(size_t count, size_t size) {
  // The division tests the product without computing it, so count * size cannot wrap round to a
  // small block. Size 0 is tested first because it would divide by zero.
  if (size && count > size_t(PTRDIFF_MAX) / size) return nullptr;
  return gCalloc(count, size);
}

void* rt_realloc(void* block, size_t size) {
  if (size > size_t(PTRDIFF_MAX)) return nullptr;
  return gRealloc(block, size);
}

void rt_free(void* block) {
  // A host's free hook is not called with null, so it needs no test of its own.
  if (block) gFree(block);
}

void rt_set_message(rt_context* context, const char* format, ...) {
  if (!context) return;
  va_list ap;
  va_start(ap, format);
  // Text longer than the field is cut and still terminated.
  std::vsnprintf(context->message, sizeof context->message, format, ap);
  va_end(ap);
}

// The result points into the context, so the next rt_set_message changes the text behind it.
char* rt_last_message(rt_context* context) { return context ? context->message : nullptr; }

void rt_set_material_name(rt_context* context, rt_material* material, const char* name) {
  // Without a context the list is empty: nothing can clash, and the name is at most shortened.
  if (material) uniqueName(context ? context->materials : nullptr, material, name);
}

void rt_set_colormap_name(rt_context* context, rt_colormap* colormap, const char* name) {
  if (colormap) uniqueName(context ? context->colormaps : nullptr, colormap, name);
}

// Unlike the marking functions below, the walkers read the list head straight from the context,
// which must not be null.
int rt_for_each_object(rt_context* c, rt_visit_fn visit, void* user) { return walk(c, c->objects, visit, user); }
int rt_for_each_camera(rt_context* c, rt_visit_fn visit, void* user) { return walk(c, c->cameras, visit, user); }
int rt_for_each_light(rt_context* c, rt_visit_fn visit, void* user) { return walk(c, c->lights, visit, user); }
int rt_for_each_colormap(rt_context* c, rt_visit_fn visit, void* user) { return walk(c, c->colormaps, visit, user); }
int rt_for_each_image(rt_context* c, rt_visit_fn visit, void* user) { return walk(c, c->images, visit, user); }
int rt_for_each_style(rt_context* c, rt_visit_fn visit, void* user) { return walk(c, c->styles, visit, user); }
int rt_for_each_material(rt_context* c, rt_visit_fn visit, void* user) { return walk(c, c->materials, visit, user); }
int rt_for_each_env(rt_context* c, rt_visit_fn visit, void* user) { return walk(c, c->environments, visit, user); }

void rt_invalidate_material(rt_context* context, rt_material* material) {
  markObjects(context, RT_OBJECT_SHADING_CHANGED, [&](rt_object* o) { return o->material == material; });
}

void rt_invalidate_style_shading(rt_context* context, rt_style* style) {
  // A null style stands for all styles and marks each object that is not excluded.
  markObjects(context, RT_OBJECT_SHADING_CHANGED, [&](rt_object* o) { return !style || o->style == style; });
}

void rt_invalidate_style_full(rt_context* context, rt_style* style) {
  // A true result also proves that context is not null, since a null one has no objects to mark.
  // When nothing was marked, the scene's flag is left alone.
  if (markObjects(context, kStyleFullBits, [&](rt_object* o) { return !style || o->style == style; }))
    context->change_flags |= RT_SCENE_BOUNDS_STALE;
}

void rt_invalidate_camera(rt_context* context) {
  markObjects(context, kCameraBits, [](rt_object*) { return true; });
}

void rt_invalidate_lighting(rt_context* context) {
  markObjects(context, kLightingBits, [](rt_object*) { return true; });
}

void rt_lights_invalidate(rt_context* context) {
  for (rt_light* l = context ? context->lights : nullptr; l; l = l->next) {
    rt_free(l->light_map);
    // Clearing the pointer along with the block keeps a second call from freeing the same map
    // again.
    l->light_map = nullptr;
    l->change_mask |= RT_LIGHT_MAP_STALE;
  }
}

rt_frame* rt_new_frame(void) {
  auto* f = static_cast<rt_frame*>(rt_calloc(1, sizeof(rt_frame)));
  // The block arrives zeroed, so setting the diagonal completes an identity matrix with its origin
  // at zero.
  if (f) f->matrix[0] = f->matrix[4] = f->matrix[8] = 1.0f;
  return f;
}

void rt_frame_point(const rt_frame* frame, const float point[3], float out[3]) {
  // The origin is added before the matrix is applied. Working on a copy also lets out be the same
  // array as point.
  const float a[3] = {point[0] + frame->origin[0], point[1] + frame->origin[1], point[2] + frame->origin[2]};
  const float* m = frame->matrix;
  // The point acts as a row vector: out[0] takes matrix elements 0, 3 and 6. With a fresh frame,
  // (1, 0.5, 0) becomes (0.5, 0, -0.5).
  for (int j = 0; j < 3; ++j) out[j] = a[0] * m[j] + a[1] * m[3 + j] + a[2] * m[6 + j] - 0.5f;
}

void rt_deliver_row(rt_context* context, unsigned char* pixels, int count, int row) {
  rt_camera* camera = context->camera;
  // With this flag set the row is neither converted nor handed to the callback.
  if (camera && camera->light_map_flag) return;
  if (context->unpremultiply)
    for (int i = 0; i < count; ++i) {
      unsigned char* p = pixels + 4 * i;
      const int a = p[3];
      // Alpha 0 would divide by zero, and alpha 255 would scale by 1.
      if (a == 0 || a == kOpaque) continue;
      const float f = float(kOpaque) / float(a);
      for (int c = 0; c < 3; ++c) {
        // Alpha 128 with colour 64 gives 127.5, stored as 128. A colour above its alpha, such as
        // 200 with alpha 100, gives 510 and is cut to 255.
        const float v = p[c] * f;
        // Halves go up: floor(v + 0.5).
        p[c] = v > kOpaque ? kOpaque : (unsigned char)std::floor(v + 0.5f);
      }
    }
  // The pixels were converted in place, so the callback sees the final bytes. A non-zero answer
  // from it sets the abort flag.
  if (camera && camera->row_callback &&
      camera->row_callback(context, pixels, count, row, camera->callback_data) != 0)
    context->abort = 1;
}
