// Deep copies, duplicates and comparisons of materials, layers, mappings,
// textures and colour maps.  A copy builds every replacement first and
// frees what it replaces last, so that running out of memory half way
// leaves the target as it was (the evaluators read a texture's colour map
// without a test: it must never be missing).
#include <cstddef>
#include <cstring>

#include "kyrelrender/copy.h"
#include "records/layer_list.h"
#include "records/token.h"

namespace {

// A colour map of the context holding the entries of from; null when
// memory runs out.
rt_colormap* colormapIn(rt_context* context, const rt_colormap* from) {
  rt_colormap* map = rt_alloc_colormap(context);
  if (!map) return nullptr;
  rt_colormap_copy_entries(from, map);
  // The entry copy's outcome is judged by the count: a map that ended up with fewer entries than
  // its source is given up as a whole rather than returned half filled.
  if (map->count != from->count) {
    rt_free_colormap(&map);
    rt::outOfMemory(context, "rt_dup_colormap");
  }
  // After a failure this relies on rt_free_colormap having cleared map through the address it was
  // given.
  return map;
}

// A new record of the context filled by copy; null when memory runs out.
template <class T, class Alloc, class Copy, class Free>
T* duplicateIn(rt_context* context, const T* from, Alloc alloc, Copy copy, Free release) {
  // Null in gives null out, the same answer as running out of memory. Callers that must tell the
  // two apart test the source pointer first, as rt_copy_mapping does.
  if (!from) return nullptr;
  T* to = alloc(context);
  // A copy that fails leaves an empty record behind, which is released at once. The return below
  // then relies on release having set to to null.
  if (to && copy(from, to) < 0) release(&to);
  return to;
}

rt_texture2d* texture2dIn(rt_context* context, const rt_texture2d* from) {
  return duplicateIn(context, from, rt_alloc_texture2d, rt_copy_texture2d, rt_free_texture2d);
}
rt_texture3d* texture3dIn(rt_context* context, const rt_texture3d* from) {
  return duplicateIn(context, from, rt_alloc_texture3d, rt_copy_texture3d, rt_free_texture3d);
}
rt_mapping* mappingIn(rt_context* context, const rt_mapping* from) {
  return duplicateIn(context, from, rt_alloc_mapping, rt_copy_mapping, rt_free_mapping);
}
rt_layer* layerIn(rt_context* context, const rt_layer* from) {
  return duplicateIn(context, from, rt_new_layer, rt_copy_layer, rt_free_layer);
}

// The pattern and its colour map, shared by both texture kinds; the new
// map is made before the old one goes.
template <class T>
int copyPattern(const T* from, T* to) {
  rt_colormap* map = nullptr;
  // This is the one step that can fail, and it comes before any field of the target is written.
  // The new map belongs to the target's context, not to the source's.
  if (from->colormap && !(map = colormapIn(to->context, from->colormap))) return -1;
  to->type = from->type;
  to->frequency = from->frequency;
  to->turbulence = from->turbulence;
  to->octaves = from->octaves;
  to->bias = from->bias;
  to->gain = from->gain;
  // The old map goes only now that its replacement exists. A source without a map leaves the
  // target without one too.
  rt_free_colormap(&to->colormap);
  to->colormap = map;
  return 0;
}

template <class T>
int patternDiffers(const T* a, const T* b) {
  // Colour maps are compared by content, so two textures with separate but equal maps count as
  // equal.
  return rt_colormap_differ(a->colormap, b->colormap) || a->type != b->type || a->frequency != b->frequency ||
         a->turbulence != b->turbulence || a->octaves != b->octaves || a->bias != b->bias || a->gain != b->gain;
}

// 1 when exactly one is null; 0 when both are; -1 when neither (compare).
int nullOrder(const void* a, const void* b) {
  // With one pointer null, a != b is 1; with both null it is 0. Callers return any answer of 0 or
  // more and go on to read the fields only on -1.
  if (!a || !b) return a != b;
  return -1;
}

int floatsDiffer(const float* a, const float* b, int n) {
  // This is an exact comparison without tolerance: 0 equals -0, while a NaN differs even from
  // itself.
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return 1;
  return 0;
}

}  // namespace

int rt_copy_texture2d(const rt_texture2d* from, rt_texture2d* to) {
  // Copying a record onto itself has to stop here, because copyPattern would free the colour map
  // that the record is still meant to hold.
  if (from == to) return 0;
  // The pattern goes first because it alone can fail; the plain fields after it are written only
  // once success is certain.
  if (copyPattern(from, to) < 0) return -1;
  std::memcpy(to->scale, from->scale, sizeof to->scale);
  std::memcpy(to->offset, from->offset, sizeof to->offset);
  to->rotation = from->rotation;
  return 0;
}

int rt_copy_texture3d(const rt_texture3d* from, rt_texture3d* to) {
  if (from == to) return 0;
  if (copyPattern(from, to) < 0) return -1;
  std::memcpy(to->scale, from->scale, sizeof to->scale);
  std::memcpy(to->offset, from->offset, sizeof to->offset);
  // Here the rotation is an array, where the 2D texture holds a single value.
  std::memcpy(to->rotation, from->rotation, sizeof to->rotation);
  return 0;
}

int rt_copy_mapping(const rt_mapping* from, rt_mapping* to) {
  if (from == to) return 0;
  rt_texture2d* texture = nullptr;
  // The texture is duplicated into the target's context before any field changes. A null result
  // counts as failure only because the source is known to have a texture.
  if (from->texture2d && !(texture = texture2dIn(to->context, from->texture2d))) return -1;
  std::memcpy(to->uv_scale, from->uv_scale, sizeof to->uv_scale);
  std::memcpy(to->uv_offset, from->uv_offset, sizeof to->uv_offset);
  to->uv_angle = from->uv_angle;
  to->projection = from->projection;
  std::memcpy(to->origin, from->origin, sizeof to->origin);
  std::memcpy(to->axis_u, from->axis_u, sizeof to->axis_u);
  std::memcpy(to->axis_v, from->axis_v, sizeof to->axis_v);
  std::memcpy(to->axis_w, from->axis_w, sizeof to->axis_w);
  to->sample_flags = from->sample_flags;
  to->repeat_u = from->repeat_u;
  to->repeat_v = from->repeat_v;
  // The image is carried over by name, so no pixels are duplicated.
  std::memcpy(to->image_name, from->image_name, sizeof to->image_name);
  // Freeing comes after the last step that can fail, so on an early return the target still owns
  // its old texture.
  rt_free_texture2d(&to->texture2d);
  to->texture2d = texture;
  return 0;
}

int rt_copy_layer(const rt_layer* from, rt_layer* to) {
  if (from == to) return 0;
  void* object = nullptr;
  // The object is an untyped pointer and kind alone tells its real type, so each cast has to sit
  // behind a test of kind.
  if (from->object && from->kind == RT_LAYER_TEXTURE3D)
    object = texture3dIn(to->context, static_cast<const rt_texture3d*>(from->object));
  else if (from->object && from->kind == RT_LAYER_MAPPING)
    object = mappingIn(to->context, static_cast<const rt_mapping*>(from->object));
  // A missing copy is an error only for the two kinds that were tried. A layer of another kind
  // goes on with a null object.
  if (from->object && !object && (from->kind == RT_LAYER_TEXTURE3D || from->kind == RT_LAYER_MAPPING)) return -1;
  // The old object is freed while the target's kind still describes it; writing the new kind first
  // would pair the old object with the wrong type.
  rt::freeLayerObject(to);
  to->object = object;
  to->kind = from->kind;
  to->blend = from->blend;
  to->channel = from->channel;
  to->amount = from->amount;
  to->enabled = from->enabled;
  to->bump_step = from->bump_step;
  // The target's next pointer is left as it was, so a layer can be overwritten while it stays in
  // its list.
  return 0;
}

int rt_copy_material(const rt_material* from, rt_material* to) {
  if (from == to) return 0;
  uint32_t* ramp = nullptr;
  // An absent or empty ramp leaves the new pointer null, and no allocation is tried.
  if (from->ramp && from->ramp_count > 0) {
    ramp = static_cast<uint32_t*>(rt_calloc(size_t(from->ramp_count), sizeof *ramp));
    if (!ramp) {
      rt::outOfMemory(to->context, "rt_copy_material");
      return -1;
    }
    std::memcpy(ramp, from->ramp, size_t(from->ramp_count) * sizeof *ramp);
  }
  rt_layer* layers = nullptr;
  // The new list grows on a local head, so the target's own layers stay untouched until the whole
  // chain exists.
  rt::LayerTail tail(&layers);
  for (const rt_layer* l = from->layers; l; l = l->next) {
    rt_layer* copy = layerIn(to->context, l);
    if (!copy) {
      // If the third layer fails, the two already copied and the new ramp are released, and the
      // target has not changed at all.
      rt::freeLayers(layers);
      rt_free(ramp);
      return -1;
    }
    tail.append(copy);
  }
  // Nothing from here on can fail. The target keeps its name, its context and its place in the
  // list.
  to->properties = from->properties;  // prepared terms included
  to->cast_shadows = from->cast_shadows;
  to->receive_shadows = from->receive_shadows;
  to->shader_tag = from->shader_tag;
  // Each old list or block is released before its pointer is overwritten, since the pointer is the
  // only handle used to free it.
  rt::freeLayers(to->layers);
  to->layers = layers;
  rt_free(to->ramp);
  to->ramp = ramp;
  to->ramp_count = from->ramp_count;
  return 0;
}

// A duplicate is made in the context of its source. Callers get null both for a null argument and
// when memory runs out.
rt_layer* rt_dup_layer(const rt_layer* layer) { return layer ? layerIn(layer->context, layer) : nullptr; }
rt_mapping* rt_dup_mapping(const rt_mapping* mapping) {
  return mapping ? mappingIn(mapping->context, mapping) : nullptr;
}
rt_texture2d* rt_dup_texture2d(const rt_texture2d* texture) {
  return texture ? texture2dIn(texture->context, texture) : nullptr;
}
rt_texture3d* rt_dup_texture3d(const rt_texture3d* texture) {
  return texture ? texture3dIn(texture->context, texture) : nullptr;
}
rt_colormap* rt_dup_colormap(const rt_colormap* colormap) {
  return colormap ? colormapIn(colormap->context, colormap) : nullptr;
}

int rt_vec2_differ(const float* a, const float* b) { return floatsDiffer(a, b, 2); }
int rt_vec3_differ(const float* a, const float* b) { return floatsDiffer(a, b, 3); }
int rt_vec4_differ(const float* a, const float* b) { return floatsDiffer(a, b, 4); }

int rt_colormap_differ(const rt_colormap* a, const rt_colormap* b) {
  if (const int n = nullOrder(a, b); n >= 0) return n;
  // Equal counts have to be established first, because the loop indexes both maps with the same i.
  if (a->count != b->count) return 1;
  // Entries are compared in position, four colour floats each: entry 2 starts at colours + 8. The
  // same entries in another order count as different.
  for (int i = 0; i < a->count; ++i)
    if (rt_vec4_differ(a->colours + 4 * i, b->colours + 4 * i) || a->positions[i] != b->positions[i] ||
        a->modes[i] != b->modes[i])
      return 1;
  return 0;
}

int rt_texture2d_differ(const rt_texture2d* a, const rt_texture2d* b) {
  if (const int n = nullOrder(a, b); n >= 0) return n;
  return patternDiffers(a, b);
}

int rt_texture3d_differ(const rt_texture3d* a, const rt_texture3d* b) {
  if (const int n = nullOrder(a, b); n >= 0) return n;
  // The three short vectors are compared first, so the walk through the colour maps is reached
  // only when they agree.
  return rt_vec3_differ(a->scale, b->scale) || rt_vec3_differ(a->offset, b->offset) ||
         rt_vec3_differ(a->rotation, b->rotation) || patternDiffers(a, b);
}

int rt_mapping_differ(const rt_mapping* a, const rt_mapping* b) {
  if (const int n = nullOrder(a, b); n >= 0) return n;
  // The texture is compared by content and comes last, as the costliest test. strncmp stops at the
  // terminator, so leftover bytes behind a name do not matter, although rt_copy_mapping copies
  // them.
  return rt_vec3_differ(a->origin, b->origin) || rt_vec3_differ(a->axis_u, b->axis_u) ||
         rt_vec3_differ(a->axis_v, b->axis_v) || rt_vec3_differ(a->axis_w, b->axis_w) ||
         rt_vec2_differ(a->uv_scale, b->uv_scale) || rt_vec2_differ(a->uv_offset, b->uv_offset) ||
         a->projection != b->projection || a->repeat_u != b->repeat_u || a->repeat_v != b->repeat_v ||
         a->sample_flags != b->sample_flags || a->uv_angle != b->uv_angle ||
         std::strncmp(a->image_name, b->image_name, sizeof a->image_name) != 0 ||
         rt_texture2d_differ(a->texture2d, b->texture2d);
}

int rt_layer_differ(const rt_layer* a, const rt_layer* b) {
  if (const int n = nullOrder(a, b); n >= 0) return n;
  // Once this passes, both kinds are equal, so one test of a->kind is enough to cast both objects
  // below.
  if (a->kind != b->kind || a->blend != b->blend || a->channel != b->channel || a->amount != b->amount ||
      a->bump_step != b->bump_step || a->enabled != b->enabled)
    return 1;
  if (a->kind == RT_LAYER_TEXTURE3D)
    return rt_texture3d_differ(static_cast<const rt_texture3d*>(a->object),
                               static_cast<const rt_texture3d*>(b->object));
  if (a->kind == RT_LAYER_MAPPING)
    return rt_mapping_differ(static_cast<const rt_mapping*>(a->object), static_cast<const rt_mapping*>(b->object));
  return 0;
}

int rt_material_values_differ(const rt_material* a, const rt_material* b) {
  if (const int n = nullOrder(a, b); n >= 0) return n;
  const rt_material_properties& p = a->properties;
  const rt_material_properties& q = b->properties;
  // Fields are compared one by one rather than as a block of bytes, so padding cannot make equal
  // materials differ. The shadow switches and the layers are left to rt_material_differ.
  return p.shading_model != q.shading_model || rt_vec3_differ(p.emission_colour, q.emission_colour) ||
         p.emission != q.emission || rt_vec3_differ(p.colour, q.colour) || p.diffuse != q.diffuse ||
         p.opacity != q.opacity || p.opacity_from_transmission != q.opacity_from_transmission ||
         p.specular != q.specular || p.shininess != q.shininess ||
         rt_vec3_differ(p.specular_colour, q.specular_colour) || p.specular_mix != q.specular_mix ||
         p.highlight_threshold != q.highlight_threshold ||
         p.specular_flags != q.specular_flags || rt_vec3_differ(p.reflection_colour, q.reflection_colour) ||
         p.reflection != q.reflection || rt_vec3_differ(p.transmission_colour, q.transmission_colour) ||
         p.transmission != q.transmission || p.refraction_index != q.refraction_index ||
         rt_vec3_differ(p.ambient_colour, q.ambient_colour) || p.ambient != q.ambient;
}

int rt_material_differ(const rt_material* a, const rt_material* b) {
  if (const int n = nullOrder(a, b); n >= 0) return n;
  if (rt_material_values_differ(a, b) || a->cast_shadows != b->cast_shadows ||
      a->receive_shadows != b->receive_shadows)
    return 1;
  const rt_layer *la = a->layers, *lb = b->layers;
  // The lists are walked in step, so the order of the layers counts as well as their content.
  for (; la && lb; la = la->next, lb = lb->next)
    if (rt_layer_differ(la, lb)) return 1;
  // At least one pointer is null here. Lists of 2 and 3 layers leave null against the third layer,
  // giving 1; equal lengths leave two nulls, giving 0.
  return la != lb;
}
