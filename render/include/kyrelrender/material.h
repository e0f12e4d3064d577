// Materials and their texture layers.  A material owns its layers and its
// ramp; a layer owns its texture object (a solid texture or an image
// mapping).  The shader tag string belongs to the host.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"

// Bits of a material's specular_flags.
constexpr int32_t RT_SPECULAR_SCHLICK = 0x1;  // Schlick highlight
constexpr int32_t RT_SPECULAR_MIRROR = 0x2;   // mirror highlight

// Tokens of rt_material_interface ("scaled": the colour bit applies).
enum rt_material_token {
  RT_MATERIAL_NAME = 54,         // string; set: unique within the context
  RT_MATERIAL_SHADER_TAG = 55,   // pointer
  RT_MATERIAL_DATA = 56,         // data: the serialised material
  RT_MATERIAL_COLOUR = 57,       // vector, scaled; set marks the material's objects
  RT_MATERIAL_EMISSION_COLOUR = 58,
  RT_MATERIAL_EMISSION = 59,
  RT_MATERIAL_TRANSMISSION_COLOUR = 60,
  RT_MATERIAL_TRANSMISSION = 61,
  RT_MATERIAL_REFLECTION_COLOUR = 62,
  RT_MATERIAL_REFLECTION = 63,
  RT_MATERIAL_DIFFUSE = 64,
  RT_MATERIAL_SPECULAR = 65,
  RT_MATERIAL_SPECULAR_COLOUR = 66,
  RT_MATERIAL_HIGHLIGHT_THRESHOLD = 67,
  RT_MATERIAL_SPECULAR_MIX = 68,
  RT_MATERIAL_SHININESS = 69,
  RT_MATERIAL_SPECULAR_FLAGS = 70,  // int
  RT_MATERIAL_CAST_SHADOWS = 71,
  RT_MATERIAL_RECEIVE_SHADOWS = 72,
  RT_MATERIAL_REFRACTION_INDEX = 73,  // float, never scaled
  RT_MATERIAL_SHADING_MODEL = 74,     // int
  RT_MATERIAL_AMBIENT_COLOUR = 75,
  RT_MATERIAL_AMBIENT = 76,
  RT_MATERIAL_OPACITY = 77,
  RT_MATERIAL_OPACITY_FROM_TRANSMISSION = 78,  // int
};

// Tokens of rt_texture_interface (layers).
enum rt_layer_token {
  RT_LAYER_CHANNEL = 48,    // int
  RT_LAYER_BLEND = 49,      // int
  RT_LAYER_AMOUNT = 50,     // float
  RT_LAYER_ENABLED = 51,    // int
  RT_LAYER_BUMP_STEP = 52,  // float
  RT_LAYER_USER_WORD = 53,  // int
};

// Kinds of a layer's texture object.
enum rt_layer_kind {
  RT_LAYER_EMPTY = 0,
  RT_LAYER_TEXTURE3D = 1,
  RT_LAYER_MAPPING = 2,
  RT_LAYER_SURFACE_MAPPING = 61,  // evaluated by the shading, made by no operation here
};

// Values of a material's shading_model: how the surface shading finds the
// local colour.  Any other value is lit.
constexpr int32_t RT_SHADING_FLAT = 1;    // the colour as it stands
constexpr int32_t RT_SHADING_RAMP = 2;    // a ramp entry picked by the current light
constexpr int32_t RT_SHADING_FILTER = 3;  // lit; a shadow ray through it is filtered by its colour

// The shading properties of a material: the block the renderer copies into
// its shading record at every shaded point and rt_copy_material copies
// whole.  The four terms are prepared by rt_prepare_material.
struct rt_material_properties {
  int32_t shading_model;  // RT_SHADING_FLAT, RT_SHADING_RAMP, else lit
  float emission_colour[3];
  float emission;
  float colour[3];
  float diffuse;
  float opacity;
  int32_t opacity_from_transmission;
  float specular;
  float shininess;
  float specular_colour[3];
  float specular_mix;
  float highlight_threshold;
  int32_t specular_flags;  // RT_SPECULAR_SCHLICK, RT_SPECULAR_MIRROR
  float reflection_colour[3];
  float reflection;
  float transmission_colour[3];
  float transmission;
  float refraction_index;
  float ambient_colour[3];
  float ambient;
  float transmission_term[3];  // prepared before a render
  float reflection_term[3];
  float emission_term[3];
  float ambient_term[3];
};

constexpr int RT_PROPERTY_WORDS = 44;
static_assert(sizeof(rt_material_properties) == RT_PROPERTY_WORDS * 4);

struct rt_material {
  rt_material* next;
  rt_context* context;
  const char* shader_tag;
  char name[RT_NAME_SIZE];
  // The shading reads and the layers alter the record's copy, never this.
  rt_material_properties properties;
  rt_layer* layers;  // layer number 1 first
  float cast_shadows;
  float receive_shadows;
  uint32_t* ramp;  // colour ramp of the style materials, owned
  int32_t ramp_count;
  int32_t has_bump_layer;  // prepared
  float specular_floor;    // prepared
};

struct rt_layer {
  rt_layer* next;
  rt_context* context;
  int32_t user_word;
  int32_t kind;  // rt_layer_kind: what object is
  int32_t blend;
  int32_t channel;
  float amount;
  int32_t enabled;  // 0: skipped by the shading
  float bump_step;
  void* object;    // rt_texture3d or rt_mapping, by kind; owned
  int32_t number;  // 1-based position in the material's list
};

// Bits of rt_material_transparency_class.
enum rt_transparency_class {
  RT_OPAQUE = 0x1,              // no transparency colour
  RT_TRANSPARENT_COLOUR = 0x2,  // a transparency colour
  RT_TRANSPARENT_TEXTURE = 0x4, // a transparency layer (channel 3) or filter shading (model 3)
};

// What the shadow classification gathers over a scene.
struct rt_shadow_class {
  int32_t lights;    // lights that cast shadows
  int32_t receives;  // 1 once an object receives shadows
  int32_t bits;      // rt_transparency_class bits of the casting objects
};

RT_BEGIN_C

// A material with the defaults (red, diffuse and specular 0.8, shininess
// 120, ...), named "Untitled<n>" from the module's material counter; not
// linked.  Null (and a message) when memory runs out.
RT_API rt_material* rt_alloc_material(rt_context* context);
// The newest material of the context's list with exactly that name; null
// for none or a null name.
RT_API rt_material* rt_find_material(rt_context* context, const char* name);
// A new material linked at the head of the list and given a unique name
// (context.h); null when memory runs out.
RT_API rt_material* rt_new_material(rt_context* context, const char* name);
// rt_find_material, else rt_new_material; null for a null name.
RT_API rt_material* rt_get_material(rt_context* context, const char* name);
// Deletes a material other than the context's default one: render objects
// that use it (and their range materials) get the default material, lights
// and environments lose it, it leaves the list and is freed.  *material
// becomes null; the default material is left alone.
RT_API void rt_delete_material(rt_context* context, rt_material** material);
// Frees the material with its layers and ramp without unlinking it.
RT_API void rt_free_material(rt_material** material);
// Token interface: (material, token, value, ..., RT_END); 0, or -1 at the
// first unknown token or failed action (the message says which).
RT_API int rt_material_interface(rt_material* material, ...);

// A layer with the defaults (channel 1, blend 1, amount 0.5, enabled, bump
// step 1), no texture, not linked; null when memory runs out.
RT_API rt_layer* rt_new_layer(rt_context* context);
// A new layer after the first position layers (at the head for 0, at the
// end when there are fewer); layers renumbered.  Null when memory runs out.
RT_API rt_layer* rt_insert_layer(rt_material* material, int position);
// The layer numbered number, or null.
RT_API rt_layer* rt_get_layer(rt_material* material, int number);
// The number of layers; 0 for a null material.
RT_API int rt_count_layers(rt_material* material);
// Unlinks the layer when it is the material's, frees it with its texture and
// renumbers the rest; *layer becomes null.
RT_API void rt_delete_layer(rt_material* material, rt_layer** layer);
// Deletes the layer with that number, when there is one.
RT_API void rt_remove_layer(rt_material* material, int number);
RT_API void rt_renumber_layers(rt_material* material);
// Frees the layer and its texture object; does not unlink it.
RT_API void rt_free_layer(rt_layer** layer);
// Replace the layer's texture object (the old one is freed) by a new image
// mapping (kind 2) or solid texture (kind 1) and return it; null, with the
// old object kept, when memory runs out.
RT_API rt_mapping* rt_layer_new_mapping(rt_layer* layer);
RT_API rt_texture3d* rt_layer_new_texture3d(rt_layer* layer);
// The layer's object when it is of that kind, else null.
RT_API rt_mapping* rt_layer_get_mapping(rt_layer* layer);
RT_API rt_texture3d* rt_layer_get_texture3d(rt_layer* layer);
// Token interface of a layer.
RT_API int rt_texture_interface(rt_layer* layer, ...);

// Derives what rendering the material reads: the four colour products
// (emission, transmission, ambient and reflection colour times their
// weights), the highlight cut-off, has_bump_layer (an enabled layer of
// channel 7 or 16), and per enabled layer its texture's curve coefficients
// and, for a solid texture, its point_matrix (rotated about x, y, then z,
// then scaled per column); for a mapping (kinds 2 and 61) its projection,
// its matrices and
// its image (the context's image of that name, brought up to date; null
// without a name, without such an image or when the update fails).  0, also
// for a null material; -1 when a named image fails to update while the
// context's strict_images is set (the layers after it are not prepared).
RT_API int rt_prepare_material(rt_material* material);
// specular_floor: the value below which a highlight h^e falls under 0.001,
// e being the shininess (a quarter of it with RT_SPECULAR_MIRROR); 1 for e
// at most 0.0001.  A Schlick highlight keeps the floor it has.
RT_API void rt_prepare_highlight_cutoff(rt_material* material);
// count samples of the highlight curve from 0 to 90 degrees, through the
// threshold and the Schlick or power curve; also sets the cut-off.  Nothing
// for a null material, a null array or a count below 2.
RT_API void rt_highlight_table(rt_material* material, float* values, int count);
// rt_transparency_class bits of a prepared material.
RT_API int rt_material_transparency_class(const rt_material* material);
// For a material that receives shadows on the object, sets acc's receives;
// for one that casts them, adds its transparency class to acc's bits.
// Nothing for a null material; returns acc's bits.
RT_API int rt_object_shadow_class(const rt_object* object, const rt_material* material, rt_shadow_class* acc);
// 1, and acc's lights counted, for a light that is on and casts shadows:
// through a light map (not a distant light) or through traced rays with the
// context's traced_shadows set, in both cases with a shadow strength above
// 0.  Else 0.
RT_API int rt_light_casts_shadows(const rt_light* light, rt_shadow_class* acc);
// The transparency classes of the objects that cast shadows (each with its
// own material) when some light casts shadows and some object receives
// them; else 0.
RT_API int rt_scene_shadow_class(rt_context* context);
// 1 when shading a prepared material needs reflection or refraction rays.
RT_API int rt_material_needs_rays(const rt_material* material);
// 1 when a prepared material lets light through (a transparency colour or
// a transparency layer).
RT_API int rt_material_is_transparent(const rt_material* material);

RT_END_C
