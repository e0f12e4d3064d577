// Image mappings, 2D and 3D textures and their token interfaces.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "kyrelrender/colormap.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/rmath.h"
#include "records/token.h"

namespace {

// Creates, sets up and frees image mappings and the 2D and 3D pattern textures they work with.
// Each texture owns a private colour map, and a mapping owns its 2D texture, so freeing the outer
// record frees what hangs from it. Callers change settings through token interfaces, where rt::run
// works from a field table and a callback takes the tokens that have no field. The matrices
// derived from a mapping's axes and uv settings are refreshed only by rt_mapping_prepare_matrices,
// which has to run again after those settings change.
constexpr float kDefaultFrequency = 10.0f;
constexpr float kDefaultTurbulence = 0.3f;
constexpr float kDefaultOctaves = 4.0f;
constexpr float kNeutralCurve = 0.5f;  // bias and gain that change nothing
constexpr float kDefault3DScale = 4.0f;
// Preview modes, and the smallest side worth a preview.
constexpr int kPreviewModeFirst = 1, kPreviewModeLast = 2;
constexpr int kPreviewMinSide = 2;
constexpr int kPreviewChannels = 4;

#define MAPPING_FIELD(id, kind, member) RT_FIELD(rt_mapping, id, kind, member, false)
const rt::Field kMappingFields[] = {
    MAPPING_FIELD(RT_MAPPING_USER_WORD, Int, user_word),   MAPPING_FIELD(RT_MAPPING_IMAGE_NAME, String, image_name),
    MAPPING_FIELD(RT_MAPPING_PROJECTION, Int, projection), MAPPING_FIELD(RT_MAPPING_ORIGIN, Vector, origin),
    MAPPING_FIELD(RT_MAPPING_AXIS_U, Vector, axis_u),      MAPPING_FIELD(RT_MAPPING_AXIS_V, Vector, axis_v),
    MAPPING_FIELD(RT_MAPPING_AXIS_W, Vector, axis_w),      MAPPING_FIELD(RT_MAPPING_SAMPLE_FLAGS, Int, sample_flags),
    MAPPING_FIELD(RT_MAPPING_UV_SCALE, Pair, uv_scale),    MAPPING_FIELD(RT_MAPPING_UV_OFFSET, Pair, uv_offset),
    MAPPING_FIELD(RT_MAPPING_UV_ANGLE, Float, uv_angle),   MAPPING_FIELD(RT_MAPPING_REPEAT_U, Float, repeat_u),
    MAPPING_FIELD(RT_MAPPING_REPEAT_V, Float, repeat_v),
};
const rt::Interface kMappingInterface = {"rt_mapping_interface", RT_MAPPING_USER_WORD, RT_MAPPING_REPEAT_V,
                                         kMappingFields, std::size(kMappingFields), false};

#define TEXTURE2D_FIELD(id, kind, member) RT_FIELD(rt_texture2d, id, kind, member, false)
const rt::Field kTexture2DFields[] = {
    TEXTURE2D_FIELD(RT_TEXTURE2D_USER_WORD, Int, user_word),
    TEXTURE2D_FIELD(RT_TEXTURE2D_TYPE, Int, type),
    TEXTURE2D_FIELD(RT_TEXTURE2D_FREQUENCY, Float, frequency),
    TEXTURE2D_FIELD(RT_TEXTURE2D_TURBULENCE, Float, turbulence),
    TEXTURE2D_FIELD(RT_TEXTURE2D_OCTAVES, Float, octaves),
    TEXTURE2D_FIELD(RT_TEXTURE2D_BIAS, Float, bias),
    TEXTURE2D_FIELD(RT_TEXTURE2D_GAIN, Float, gain),
    TEXTURE2D_FIELD(RT_TEXTURE2D_SCALE, Pair, scale),
    TEXTURE2D_FIELD(RT_TEXTURE2D_OFFSET, Pair, offset),
    TEXTURE2D_FIELD(RT_TEXTURE2D_ROTATION, Float, rotation),
};
// The range ends at RT_TEXTURE2D_FREE_PREVIEW although neither preview token has a table entry:
// the callback in rt_texture2d_interface serves both.
const rt::Interface kTexture2DInterface = {"rt_texture2d_interface", RT_TEXTURE2D_USER_WORD,
                                           RT_TEXTURE2D_FREE_PREVIEW, kTexture2DFields, std::size(kTexture2DFields),
                                           false};

#define TEXTURE3D_FIELD(id, kind, member) RT_FIELD(rt_texture3d, id, kind, member, false)
// The user word is a Pointer here but an Int in the 2D table, so callers must pass a variadic
// argument of the matching type.
const rt::Field kTexture3DFields[] = {
    TEXTURE3D_FIELD(RT_TEXTURE3D_TYPE, Int, type),
    TEXTURE3D_FIELD(RT_TEXTURE3D_FREQUENCY, Float, frequency),
    TEXTURE3D_FIELD(RT_TEXTURE3D_TURBULENCE, Float, turbulence),
    TEXTURE3D_FIELD(RT_TEXTURE3D_OCTAVES, Float, octaves),
    TEXTURE3D_FIELD(RT_TEXTURE3D_BIAS, Float, bias),
    TEXTURE3D_FIELD(RT_TEXTURE3D_GAIN, Float, gain),
    TEXTURE3D_FIELD(RT_TEXTURE3D_SCALE, Vector, scale),
    TEXTURE3D_FIELD(RT_TEXTURE3D_OFFSET, Vector, offset),
    TEXTURE3D_FIELD(RT_TEXTURE3D_ROTATION, Vector, rotation),
    TEXTURE3D_FIELD(RT_TEXTURE3D_USER_WORD, Pointer, user_word),
};
const rt::Interface kTexture3DInterface = {"rt_texture3d_interface", RT_TEXTURE3D_TYPE, RT_TEXTURE3D_USER_WORD,
                                           kTexture3DFields, std::size(kTexture3DFields), false};

// A private colour map holding the entries of the context's default map;
// null when memory runs out.
rt_colormap* privateColormap(rt_context* context) {
  rt_colormap* map = rt_alloc_colormap(context);
  // Without a context or a default map there is nothing to copy, and the map is returned as
  // allocated.
  if (!map || !context || !context->default_colormap) return map;
  rt_colormap_copy_entries(context->default_colormap, map);
  // The copy's outcome is judged by the entry count: a mismatch means it did not complete. The map
  // is freed through its address because the same variable is then returned as the null result.
  if (map->count != context->default_colormap->count) rt_free_colormap(&map);
  return map;
}

// The pattern fields shared by both texture kinds.
template <class T>
void setPatternDefaults(T* t) {
  // Scale is left out because its default differs by kind: the public allocators set it, 1 for 2D
  // and 4 for 3D.
  t->type = RT_PATTERN_RINGS;
  t->frequency = kDefaultFrequency;
  t->turbulence = kDefaultTurbulence;
  t->octaves = kDefaultOctaves;
  t->bias = kNeutralCurve;
  t->gain = kNeutralCurve;
}

template <class T>
T* allocTexture(rt_context* context, const char* what) {
  auto* t = static_cast<T*>(rt_calloc(1, sizeof(T)));
  // The colour map is tried only once the record exists, so the one test of map below covers both
  // failures. In that branch t may be null or a record that has to be given back.
  rt_colormap* map = t ? privateColormap(context) : nullptr;
  if (!map) {
    rt_free(t);
    rt::outOfMemory(context, what);
    return nullptr;
  }
  t->context = context;
  t->colormap = map;
  setPatternDefaults(t);
  return t;
}

template <class T>
void freeTexture(T** texture) {
  if (!texture || !*texture) return;
  // The colour map goes first, since it can be reached only through the record.
  rt_free_colormap(&(*texture)->colormap);
  rt_free(*texture);
  *texture = nullptr;
}

// Token 33: a width x height RGBA preview of the texture.  The byte size is
// reckoned in 64 bits so that large sides are refused rather than wrapped.
rt::Handled preview(rt_texture2d* texture, rt::Args& args) {
  // The arguments are taken one by one in the order the caller passed them: width, height, mode,
  // then the pixel pointer. Reordering these reads would mix up the values.
  const int width = args.integer(), height = args.integer(), mode = args.integer();
  auto** pixels = static_cast<unsigned char**>(args.pointer());
  // A side below 2 or an unknown mode ends the call quietly: a 1 x 64 request returns Done and
  // leaves *pixels untouched. Negative sides stop here too, before the unsigned conversion below.
  if (width < kPreviewMinSide || height < kPreviewMinSide || mode < kPreviewModeFirst || mode > kPreviewModeLast)
    return rt::Handled::Done;
  if (!pixels) {
    rt_set_message(texture->context, "rt_texture2d_interface: no place for the preview's pixels\n");
    return rt::Handled::Failed;
  }
  // For example, 65536 x 65536 gives 4294967296 pixels, a count that would wrap to 0 in 32 bits.
  const uint64_t count = uint64_t(width) * uint64_t(height);
  auto* block = static_cast<unsigned char*>(rt_calloc(count, kPreviewChannels));
  if (!block) {
    rt_set_message(texture->context, "rt_texture2d_interface: no memory for a preview of %d x %d\n", width, height);
    return rt::Handled::Failed;
  }
  // The caller's pointer is set only after rendering, and the block is then the caller's, to be
  // returned through RT_TEXTURE2D_FREE_PREVIEW. An earlier pointer in *pixels is overwritten, not
  // freed.
  rt_texture2d_render_preview(texture, block, width, height, mode);
  *pixels = block;
  return rt::Handled::Done;
}

// Token 34: frees a preview block.
rt::Handled freePreview(rt::Args& args) {
  auto** pixels = static_cast<unsigned char**>(args.pointer());
  // Clearing the caller's pointer after the release makes a second call with the same place do
  // nothing.
  if (pixels && *pixels) {
    rt_free(*pixels);
    *pixels = nullptr;
  }
  return rt::Handled::Done;
}

}  // namespace

rt_mapping* rt_alloc_mapping(rt_context* context) {
  auto* m = rt::allocRecord<rt_mapping>(context, "rt_alloc_mapping");
  if (!m) return nullptr;
  m->projection = 1;
  // Only the ones are written, giving the x, y and z unit vectors; the other components rely on
  // the record arriving zeroed.
  m->axis_u[0] = m->axis_v[1] = m->axis_w[2] = 1;
  m->sample_flags = RT_SAMPLE_BILINEAR;
  m->repeat_u = m->repeat_v = 1;
  m->uv_scale[0] = m->uv_scale[1] = 1;
  return m;
}

rt_texture2d* rt_alloc_texture2d(rt_context* context) {
  rt_texture2d* t = allocTexture<rt_texture2d>(context, "rt_alloc_texture2d");
  if (t) t->scale[0] = t->scale[1] = 1;
  return t;
}

rt_texture3d* rt_alloc_texture3d(rt_context* context) {
  rt_texture3d* t = allocTexture<rt_texture3d>(context, "rt_alloc_texture3d");
  if (t)
    for (float& s : t->scale) s = kDefault3DScale;
  return t;
}

// The new texture is allocated before the old one is freed, so on failure the mapping keeps what
// it had. On success, pointers to the old texture or its colour map are no longer valid.
rt_texture2d* rt_mapping_new_texture2d(rt_mapping* mapping) {
  rt_texture2d* t = rt_alloc_texture2d(mapping->context);
  if (!t) return nullptr;
  rt_free_texture2d(&mapping->texture2d);
  mapping->texture2d = t;
  return t;
}

// These getters lend a pointer that the mapping or texture still owns; a null argument gives null.
rt_texture2d* rt_mapping_get_texture2d(rt_mapping* mapping) { return mapping ? mapping->texture2d : nullptr; }
rt_colormap* rt_texture2d_get_colormap(rt_texture2d* texture) { return texture ? texture->colormap : nullptr; }
rt_colormap* rt_texture3d_get_colormap(rt_texture3d* texture) { return texture ? texture->colormap : nullptr; }

void rt_free_mapping(rt_mapping** mapping) {
  if (!mapping || !*mapping) return;
  rt_free_texture2d(&(*mapping)->texture2d);
  rt_free(*mapping);
  *mapping = nullptr;
}

void rt_free_texture2d(rt_texture2d** texture) { freeTexture(texture); }
void rt_free_texture3d(rt_texture3d** texture) { freeTexture(texture); }

void rt_mapping_prepare_matrices(rt_mapping* m) {
  float axes[9];
  // The axes are packed one after another, u at 0, v at 3 and w at 6, and the inverse of that
  // matrix becomes local_matrix.
  std::memcpy(axes, m->axis_u, sizeof m->axis_u);
  std::memcpy(axes + 3, m->axis_v, sizeof m->axis_v);
  std::memcpy(axes + 6, m->axis_w, sizeof m->axis_w);
  rt_m3_invert(axes, m->local_matrix);
  // The angle goes straight to cos and sin, so it is in radians. With scales 2 and 3, a zero angle
  // gives the diagonal 2, 3 with zeros elsewhere, and a quarter turn gives about 0, 3, -2, 0. The
  // offset is not part of this matrix.
  const float c = std::cos(m->uv_angle), s = std::sin(m->uv_angle);
  m->uv_matrix[0] = c * m->uv_scale[0];
  m->uv_matrix[1] = s * m->uv_scale[1];
  m->uv_matrix[2] = -s * m->uv_scale[0];
  m->uv_matrix[3] = c * m->uv_scale[1];
}

int rt_mapping_interface(rt_mapping* mapping, ...) {
  va_list ap;
  va_start(ap, mapping);
  // The callback declines each token, leaving the work to the field table. Setting an axis or the
  // uv angle this way does not recompute the matrices here.
  const int result = rt::run(kMappingInterface, mapping->context, mapping, ap,
                             [](int, int, bool, rt::Args&) { return rt::Handled::No; });
  va_end(ap);
  return result;
}

int rt_texture2d_interface(rt_texture2d* texture, ...) {
  va_list ap;
  va_start(ap, texture);
  const int result =
      rt::run(kTexture2DInterface, texture->context, texture, ap, [&](int, int id, bool, rt::Args& args) {
        // The preview tokens are taken here because they allocate or free a block instead of
        // copying a field.
        if (id == RT_TEXTURE2D_PREVIEW) return preview(texture, args);
        if (id == RT_TEXTURE2D_FREE_PREVIEW) return freePreview(args);
        return rt::Handled::No;
      });
  va_end(ap);
  return result;
}

int rt_texture3d_interface(rt_texture3d* texture, ...) {
  va_list ap;
  va_start(ap, texture);
  const int result = rt::run(kTexture3DInterface, texture->context, texture, ap,
                             [](int, int, bool, rt::Args&) { return rt::Handled::No; });
  va_end(ap);
  return result;
}
