// Deep copies, duplicates and comparisons of the texture look-up records.
//
// A copy gives `to` its own texture objects, mappings and colour maps,
// never sharing one with `from`; names, list links, host words, layer
// numbers and prepared values of `to` stay as they were.  Every replacement
// is made before the record it replaces is freed, so a copy that runs out
// of memory returns -1 (with a message) and leaves `to` whole and as it
// was.  Copying a record onto itself returns 0 and changes nothing.
//
// Comparisons answer 1 when the records would render differently and 0
// when alike, from the fields the host sets: two null records are alike, a
// null and a record differ, and floats are compared with == component by
// component (so a NaN field differs even from itself).
#pragma once

#include "kyrelrender/colormap.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"

RT_BEGIN_C

// The shading fields (prepared terms included), the shadow flags, the
// shader tag pointer, a copy of the ramp and copies of every layer in
// order, numbered from 1; `to`'s own layers and ramp are freed.
RT_API int rt_copy_material(const rt_material* from, rt_material* to);
// The layer's fields and a copy of its 3D texture or mapping.
RT_API int rt_copy_layer(const rt_layer* from, rt_layer* to);
// The mapping's fields and a copy of its 2D texture (none when from has none).
RT_API int rt_copy_mapping(const rt_mapping* from, rt_mapping* to);
// The pattern fields and a new colour map (with a new default name)
// holding from's entries.
RT_API int rt_copy_texture2d(const rt_texture2d* from, rt_texture2d* to);
RT_API int rt_copy_texture3d(const rt_texture3d* from, rt_texture3d* to);

// New records in the context of the one copied, not linked; null (and a
// message) when memory runs out or the argument is null.
RT_API rt_layer* rt_dup_layer(const rt_layer* layer);
RT_API rt_mapping* rt_dup_mapping(const rt_mapping* mapping);
RT_API rt_texture2d* rt_dup_texture2d(const rt_texture2d* texture);
RT_API rt_texture3d* rt_dup_texture3d(const rt_texture3d* texture);
RT_API rt_colormap* rt_dup_colormap(const rt_colormap* colormap);

RT_API int rt_vec2_differ(const float* a, const float* b);
RT_API int rt_vec3_differ(const float* a, const float* b);
RT_API int rt_vec4_differ(const float* a, const float* b);
// Count and every entry's colour, position and mode; names and capacities
// are ignored.
RT_API int rt_colormap_differ(const rt_colormap* a, const rt_colormap* b);
// Pattern fields and colour maps; scale, offset and rotation are ignored.
RT_API int rt_texture2d_differ(const rt_texture2d* a, const rt_texture2d* b);
// Pattern fields, scale, offset, rotation and colour maps.
RT_API int rt_texture3d_differ(const rt_texture3d* a, const rt_texture3d* b);
// Frame, uv fields, projection, repeats, sample flags, image name and the
// 2D textures.
RT_API int rt_mapping_differ(const rt_mapping* a, const rt_mapping* b);
// Kind, blend, channel, amount, bump step, enabled, then the objects of
// equal kinds 1 and 2.
RT_API int rt_layer_differ(const rt_layer* a, const rt_layer* b);
// The shading values from shading_model to ambient; prepared terms ignored.
RT_API int rt_material_values_differ(const rt_material* a, const rt_material* b);
// The values, the shadow flags and the layers pairwise in order.
RT_API int rt_material_differ(const rt_material* a, const rt_material* b);

RT_END_C
