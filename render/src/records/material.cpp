// Materials, their texture layers and their token interfaces.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "kyrelrender/scene.h"
#include "records/layer_list.h"
#include "records/stream_io.h"
#include "records/token.h"

namespace {

// The process's material counter: every material allocated takes a number.
int gMaterialCounter = 0;

// Used for all three components of the emission colour.
constexpr float kDefaultEmissionGrey = 0.3f;
constexpr float kDefaultWeight = 0.8f;  // diffuse and specular
constexpr float kDefaultShininess = 120.0f;
constexpr float kDefaultLayerAmount = 0.5f;

void setVector(float* v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

#define MATERIAL_FIELD(id, kind, member, scaled) RT_FIELD(rt_material, id, kind, member, scaled)
// The last column marks values that take part in colour scaling; it covers weights such as diffuse
// and shininess as well as colours. Name and colour stay in the table although the callback
// handles setting them, because reading them back falls through to it, and the colour setter looks
// up its own entry.
const rt::Field kMaterialFields[] = {
    MATERIAL_FIELD(RT_MATERIAL_NAME, String, name, false),
    MATERIAL_FIELD(RT_MATERIAL_SHADER_TAG, Pointer, shader_tag, false),
    MATERIAL_FIELD(RT_MATERIAL_COLOUR, Vector, properties.colour, true),
    MATERIAL_FIELD(RT_MATERIAL_EMISSION_COLOUR, Vector, properties.emission_colour, true),
    MATERIAL_FIELD(RT_MATERIAL_EMISSION, Float, properties.emission, true),
    MATERIAL_FIELD(RT_MATERIAL_TRANSMISSION_COLOUR, Vector, properties.transmission_colour, true),
    MATERIAL_FIELD(RT_MATERIAL_TRANSMISSION, Float, properties.transmission, true),
    MATERIAL_FIELD(RT_MATERIAL_REFLECTION_COLOUR, Vector, properties.reflection_colour, true),
    MATERIAL_FIELD(RT_MATERIAL_REFLECTION, Float, properties.reflection, true),
    MATERIAL_FIELD(RT_MATERIAL_DIFFUSE, Float, properties.diffuse, true),
    MATERIAL_FIELD(RT_MATERIAL_SPECULAR, Float, properties.specular, true),
    MATERIAL_FIELD(RT_MATERIAL_SPECULAR_COLOUR, Vector, properties.specular_colour, true),
    MATERIAL_FIELD(RT_MATERIAL_HIGHLIGHT_THRESHOLD, Float, properties.highlight_threshold, true),
    MATERIAL_FIELD(RT_MATERIAL_SPECULAR_MIX, Float, properties.specular_mix, true),
    MATERIAL_FIELD(RT_MATERIAL_SHININESS, Float, properties.shininess, true),
    MATERIAL_FIELD(RT_MATERIAL_SPECULAR_FLAGS, Int, properties.specular_flags, false),
    MATERIAL_FIELD(RT_MATERIAL_CAST_SHADOWS, Float, cast_shadows, true),
    MATERIAL_FIELD(RT_MATERIAL_RECEIVE_SHADOWS, Float, receive_shadows, true),
    MATERIAL_FIELD(RT_MATERIAL_REFRACTION_INDEX, Float, properties.refraction_index, false),
    MATERIAL_FIELD(RT_MATERIAL_SHADING_MODEL, Int, properties.shading_model, false),
    MATERIAL_FIELD(RT_MATERIAL_AMBIENT_COLOUR, Vector, properties.ambient_colour, true),
    MATERIAL_FIELD(RT_MATERIAL_AMBIENT, Float, properties.ambient, true),
    MATERIAL_FIELD(RT_MATERIAL_OPACITY, Float, properties.opacity, true),
    MATERIAL_FIELD(RT_MATERIAL_OPACITY_FROM_TRANSMISSION, Int, properties.opacity_from_transmission, false),
};
const rt::Interface kMaterialInterface = {"rt_material_interface", RT_MATERIAL_NAME, RT_MATERIAL_OPACITY_FROM_TRANSMISSION,
                                          kMaterialFields, std::size(kMaterialFields), true};

#define LAYER_FIELD(id, kind, member) RT_FIELD(rt_layer, id, kind, member, false)
const rt::Field kLayerFields[] = {
    LAYER_FIELD(RT_LAYER_CHANNEL, Int, channel),     LAYER_FIELD(RT_LAYER_BLEND, Int, blend),
    LAYER_FIELD(RT_LAYER_AMOUNT, Float, amount),     LAYER_FIELD(RT_LAYER_ENABLED, Int, enabled),
    LAYER_FIELD(RT_LAYER_BUMP_STEP, Float, bump_step), LAYER_FIELD(RT_LAYER_USER_WORD, Int, user_word),
};
// The interface carries the public function's name, rt_texture_interface, though the record behind
// it is a layer.
const rt::Interface kLayerInterface = {"rt_texture_interface", RT_LAYER_CHANNEL, RT_LAYER_USER_WORD, kLayerFields,
                                       std::size(kLayerFields), false};

}  // namespace

// The kind decides which type the untyped object is cast to, so kind and object must be changed
// together. The free functions clear only the local typed pointer, which is why the layer's own
// pointer is reset separately. A layer of another kind has nothing freed and is just marked empty.
void rt::freeLayerObject(rt_layer* layer) {
  if (layer->kind == RT_LAYER_TEXTURE3D) {
    auto* t = static_cast<rt_texture3d*>(layer->object);
    rt_free_texture3d(&t);
  } else if (layer->kind == RT_LAYER_MAPPING) {
    auto* m = static_cast<rt_mapping*>(layer->object);
    rt_free_mapping(&m);
  }
  layer->object = nullptr;
  layer->kind = RT_LAYER_EMPTY;
}

rt_material* rt_alloc_material(rt_context* context) {
  auto* m = rt::allocRecord<rt_material>(context, "rt_alloc_material");
  if (!m) return nullptr;
  // The counter is shared by all contexts and raised before use, so the first material is
  // Untitled1. A failed allocation has returned by now and uses up no number.
  std::snprintf(m->name, sizeof m->name, "Untitled%d", ++gMaterialCounter);
  setVector(m->properties.emission_colour, kDefaultEmissionGrey, kDefaultEmissionGrey, kDefaultEmissionGrey);
  setVector(m->properties.colour, 1, 0, 0);
  m->properties.diffuse = kDefaultWeight;
  m->properties.opacity = 1;
  m->properties.specular = kDefaultWeight;
  m->properties.shininess = kDefaultShininess;
  setVector(m->properties.specular_colour, 1, 1, 1);
  m->properties.specular_mix = 1;
  setVector(m->properties.reflection_colour, 1, 1, 1);
  setVector(m->properties.transmission_colour, 1, 1, 1);
  m->properties.refraction_index = 1;
  setVector(m->properties.ambient_colour, 1, 1, 1);
  m->cast_shadows = 1;
  m->receive_shadows = 1;
  // The material is not on the context's list yet; rt_new_material does the linking.
  return m;
}

rt_material* rt_find_material(rt_context* context, const char* name) {
  return context ? rt::findNamed(context->materials, name) : nullptr;
}

// Makes a new record without looking for one of the same name; rt_get_material is the entry that
// searches first. The material goes to the head of the list, then swaps its Untitled name for the
// requested one.
rt_material* rt_new_material(rt_context* context, const char* name) {
  rt_material* m = rt_alloc_material(context);
  if (!m) return nullptr;
  m->next = context->materials;
  context->materials = m;
  rt_set_material_name(context, m, name);
  return m;
}

rt_material* rt_get_material(rt_context* context, const char* name) {
  if (!name) return nullptr;
  rt_material* m = rt_find_material(context, name);
  return m ? m : rt_new_material(context, name);
}

void rt_delete_material(rt_context* context, rt_material** material) {
  rt_material* m = material ? *material : nullptr;
  // The default material is never deleted, because objects that lose their material fall back to
  // it below.
  if (!m || m == context->default_material) return;
  // References are redirected before the record is freed, or they would point at released memory.
  // Objects and their ranges get the default material.
  for (rt_object* o = context->objects; o; o = o->next) {
    if (o->material == m) o->material = context->default_material;
    // Range materials never keep the freed record.
    for (rt_material*& r : o->range_materials)
      if (r == m) r = context->default_material;
  }
  // Lights and environments get null instead of the default, as a material is optional for them:
  // rt_light_setup, for one, skips a null one.
  for (rt_light* l = context->lights; l; l = l->next)
    if (l->material == m) l->material = nullptr;
  for (rt_env* e = context->environments; e; e = e->next)
    if (e->material == m) e->material = nullptr;
  // Unlinking comes before freeing so that the list never runs through a released record.
  rt::unlink(&context->materials, m);
  rt_free_material(material);
}

// Frees the material with the layers and ramp it owns, but neither unlinks it nor clears
// references to it. A material in use by a context has to go through rt_delete_material.
void rt_free_material(rt_material** material) {
  rt_material* m = material ? *material : nullptr;
  if (!m) return;
  rt::freeLayers(m->layers);
  rt_free(m->ramp);
  rt_free(m);
  *material = nullptr;
}

int rt_material_interface(rt_material* material, ...) {
  va_list ap;
  va_start(ap, material);
  rt_context* context = material->context;
  // The token may carry flag bits such as RT_COLOUR_SCALE, while id is what the switch compares;
  // the colour case needs both.
  const int result = rt::run(kMaterialInterface, context, material, ap, [&](int token, int id, bool get, rt::Args& args) {
    switch (id) {
      case RT_MATERIAL_NAME:
        if (get) return rt::Handled::No;
        // Setting a name goes through rt_set_material_name, as in rt_new_material, instead of a
        // plain copy into the field.
        rt_set_material_name(context, material, static_cast<const char*>(args.pointer()));
        return rt::Handled::Done;
      case RT_MATERIAL_COLOUR:
        if (get) return rt::Handled::No;
        // The colour is set here, not by the table alone, so that the material can be invalidated
        // once the new value is in place.
        rt::applyField(*rt::findField(kMaterialInterface, RT_MATERIAL_COLOUR), material, false,
                       token & RT_COLOUR_SCALE ? 255.0f : 1.0f, args);
        rt_invalidate_material(context, material);
        return rt::Handled::Done;
      case RT_MATERIAL_DATA:
        // The two lambdas only restore the record's type, since streamToken passes it as an
        // untyped pointer.
        return rt::streamToken(
            material, get, args,
            [](void* r, const uint8_t* bytes, int size) { return rt_material_read(static_cast<rt_material*>(r), bytes, size); },
            [](void* r, uint8_t** bytes, int* size) { return rt_material_write(static_cast<rt_material*>(r), bytes, size); });
      default:
        return rt::Handled::No;
    }
  });
  va_end(ap);
  return result;
}

// The layer belongs to no material yet, and gets its number when it is inserted or appended.
rt_layer* rt_new_layer(rt_context* context) {
  auto* l = rt::allocRecord<rt_layer>(context, "rt_new_layer");
  if (!l) return nullptr;
  l->blend = 1;
  l->channel = 1;
  l->amount = kDefaultLayerAmount;
  l->enabled = 1;
  l->bump_step = 1;
  return l;
}

rt_layer* rt_insert_layer(rt_material* material, int position) {
  rt_layer* layer = rt_new_layer(material->context);
  if (!layer) return nullptr;
  rt_layer** at = &material->layers;
  // The position counts the layers to pass over. In a list of three, position 1 makes the new
  // layer number 2, and position 10 stops at the end and makes it number 4. Zero or a negative
  // value puts it first. Holding the address of the link lets the head and the middle be handled
  // alike.
  for (int passed = 0; passed < position && *at; ++passed) at = &(*at)->next;
  layer->next = *at;
  *at = layer;
  rt_renumber_layers(material);
  return layer;
}

// Numbers start at 1 and follow list order, so after an insertion or deletion the same number may
// name another layer.
rt_layer* rt_get_layer(rt_material* material, int number) {
  for (rt_layer* l = material ? material->layers : nullptr; l; l = l->next)
    if (l->number == number) return l;
  return nullptr;
}

int rt_count_layers(rt_material* material) {
  int n = 0;
  for (rt_layer* l = material ? material->layers : nullptr; l; l = l->next) ++n;
  return n;
}

void rt_delete_layer(rt_material* material, rt_layer** layer) {
  if (layer && *layer) {
    rt::unlink(&material->layers, *layer);
    rt_free_layer(layer);
  }
  // Runs even when there was no layer to delete, so the material must not be null.
  rt_renumber_layers(material);
}

void rt_remove_layer(rt_material* material, int number) {
  rt_layer* l = rt_get_layer(material, number);
  // The address of a local copy is passed, and that copy is what gets cleared. Removing number 2
  // of three makes the former number 3 the new number 2. An unknown number or a null material
  // finds no layer and changes nothing.
  if (l) rt_delete_layer(material, &l);
}

void rt_renumber_layers(rt_material* material) {
  int n = 0;
  for (rt_layer* l = material->layers; l; l = l->next) l->number = ++n;
}

void rt::freeLayers(rt_layer* head) {
  while (head) {
    // The link is read first because rt_free_layer releases the record and sets head to null.
    rt_layer* next = head->next;
    rt_free_layer(&head);
    head = next;
  }
}

void rt_free_layer(rt_layer** layer) {
  if (!layer || !*layer) return;
  // The object has to go while the layer still holds its pointer and kind.
  rt::freeLayerObject(*layer);
  rt_free(*layer);
  *layer = nullptr;
}

rt_mapping* rt_layer_new_mapping(rt_layer* layer) {
  rt_mapping* m = rt_alloc_mapping(layer->context);
  if (!m) return nullptr;
  // The old object is released only once the new mapping exists, so a failed allocation leaves the
  // layer as it was. This call also marks the layer empty, so the object and kind must be set
  // after it.
  rt::freeLayerObject(layer);
  layer->object = m;
  layer->kind = RT_LAYER_MAPPING;
  return m;
}

rt_texture3d* rt_layer_new_texture3d(rt_layer* layer) {
  rt_texture3d* t = rt_alloc_texture3d(layer->context);
  if (!t) return nullptr;
  rt::freeLayerObject(layer);
  layer->object = t;
  layer->kind = RT_LAYER_TEXTURE3D;
  return t;
}

rt_mapping* rt_layer_get_mapping(rt_layer* layer) {
  // The kind test guards the cast: a layer holding a 3D texture gives null here instead of a
  // pointer of the wrong type.
  return layer && layer->kind == RT_LAYER_MAPPING ? static_cast<rt_mapping*>(layer->object) : nullptr;
}

rt_texture3d* rt_layer_get_texture3d(rt_layer* layer) {
  return layer && layer->kind == RT_LAYER_TEXTURE3D ? static_cast<rt_texture3d*>(layer->object) : nullptr;
}

int rt_texture_interface(rt_layer* layer, ...) {
  va_list ap;
  va_start(ap, layer);
  // Only the table's fields can be reached this way. Number, kind and object are not among them,
  // and change through the functions above that keep them consistent.
  const int result = rt::run(kLayerInterface, layer->context, layer, ap,
                             [](int, int, bool, rt::Args&) { return rt::Handled::No; });
  va_end(ap);
  return result;
}
