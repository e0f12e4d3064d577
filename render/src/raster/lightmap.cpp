// Light maps: the driver that keeps every light's map up to date, the map
// pass that scan-converts the scene from a light keeping the two nearest
// depths per texel, and the shadow-map test.
//
// A texel stores the midpoint of its two nearest occluders, so a lit
// surface (the nearest) lies in front of the stored value by half the gap
// to whatever is behind it and never shadows itself, while a surface behind
// an occluder lies beyond it.  The test compares the shaded point's depth
// along the map camera's viewing axis with the stored value plus the
// light's shadow bias, once or over a jittered grid of texels.
#include "kyrelrender/lightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kyrelrender/camera.h"
#include "kyrelrender/driver.h"
#include "kyrelrender/material.h"
#include "kyrelrender/raster.h"
#include "kyrelrender/rmath.h"
#include "raster/passes.h"
#include "math/random.h"
#include "rays/random_tables.h"
#include "math/vec3.h"

namespace {

// Lights at or below this shadow strength make no map and trace no rays.
constexpr float kNoShadow = 0.0001f;
// The map sizes the light set-up allows, applied again before allocating:
// the map size token takes any value after the set-up.
constexpr int64_t kMinMapSize = 50;
constexpr int64_t kMaxMapSize = 2000;
// Near distance of a map camera: a face through the light's own eye plane
// is clipped here instead of at depth 0, where it would project to no
// texel (its depth inverts to infinity).
constexpr float kMapCameraNear = 0.0001f;
// A direction shorter than this is left as it is.
constexpr float kShortDirection = 0.0001f;
// Material transparency channel of the layers.
constexpr int32_t kTransparencyChannel = 3;
// Summed transparency colour above which a surface lets the light through.
constexpr float kLetThrough = 1.5f;

using rt::dot3;

bool hasTransparencyLayer(const rt_material* m) {
  for (const rt_layer* l = m->layers; l; l = l->next)
    if (l->channel == kTransparencyChannel) return true;
  return false;
}

// The transparency colour of the surface at a map sample whose world point
// is `point`: the material's prepared one, or, with a transparency layer,
// the one the layer shading leaves in the record.
const float* surfaceTransparency(rt_shading_record* r, const float point[3]) {
  rt_material* m = r->material;
  if (!hasTransparencyLayer(m)) return m->properties.transmission_term;
  std::memcpy(r->hit_point, point, sizeof r->hit_point);
  float d[3] = {point[0] - r->origin[0], point[1] - r->origin[1], point[2] - r->origin[2]};
  const float length = std::sqrt(dot3(d, d));
  if (length > kShortDirection)
    for (float& v : d) v /= length;
  std::memcpy(r->direction, d, sizeof r->direction);
  r->mirror_valid = 0;
  rt_load_properties(r, m);
  const rt_object* o = r->object;
  r->casting_factor = (o ? o->shadow_cast_factor : 1.0f) * m->cast_shadows;
  r->receiving_factor = (o ? o->shadow_receive_factor : 1.0f) * m->receive_shadows;
  if (o && o->texture_transform)
    rt_frame_point(o->texture_transform, point, r->texture_point);
  else
    std::memcpy(r->texture_point, point, sizeof r->texture_point);
  rt_shade_layers(r, r->texture_point, 1);
  return r->properties.transmission_term;
}

// Whether the surface of the record's material at `point` occludes.
bool occludes(rt_shading_record* r, const float point[3]) {
  const rt_material* m = r->material;
  if (!m || !(r->context->shadow_flags & RT_SHADOW_FILTERED)) return true;
  const float cast = m->cast_shadows * (r->object ? r->object->shadow_cast_factor : 1.0f);
  const float* t = surfaceTransparency(r, point);
  return !((t[0] + t[1] + t[2]) * (1 - cast) > kLetThrough);
}

// The map pass's row state: rows of the map are written once the row
// stepping has moved past them.
struct MapPass {
  rt_shading_record* record;
  float* map;
  int mapSize;
  float* scan;  // width nearest depths, then width second nearest
  int rows;     // rows of the map the pass writes
  int done;     // rows written so far
};

void clearScan(MapPass* pass) {
  std::fill(pass->scan, pass->scan + 2 * size_t(pass->record->width), RT_NO_DEPTH);
}

void writeRow(MapPass* pass) {
  const int width = std::min(pass->record->width, pass->mapSize);
  const float* nearest = pass->scan;
  const float* second = pass->scan + pass->record->width;
  float* row = pass->map + size_t(pass->done) * size_t(pass->mapSize);
  for (int x = 0; x < width; ++x) row[x] = (nearest[x] + second[x]) * 0.5f;
  ++pass->done;
  clearScan(pass);
}

// Writes every row before `row`; rows no span reached hold no occluder.
void finishRowsBefore(MapPass* pass, int row) {
  while (pass->done < std::min(row, pass->rows)) writeRow(pass);
}

int mapSpan(void* data, rt_polygon* p, int row, const float* left, const float* right) {
  auto* pass = static_cast<MapPass*>(data);
  finishRowsBefore(pass, row);
  rt_shading_record* r = pass->record;
  r->object = p->object;
  r->face_index = p->face_index;
  r->material = p->material;
  r->sample_row = row;
  rt_light_map_span(r, left, right, p->mask, pass->scan);
  return 0;
}

// The map pass when every face is an occluder (no filtered shadows): no
// face's depths then depend on another's, so each polygon is stepped
// through its rows as soon as it is made, into the two nearest depths of
// every texel, instead of being filed for the row stepping first.  The
// arithmetic is the row stepping's, so the map is the same, and a picture
// of many small faces holds no polygons.
struct DirectPass {
  rt_shading_record* record;
  float* depths;  // per row: width nearest depths, then width second nearest
  int bucketRows;
};

int directSpan(void* data, rt_polygon* p, int row, const float* left, const float* right) {
  auto* pass = static_cast<DirectPass*>(data);
  rt_shading_record* r = pass->record;
  r->object = p->object;
  r->face_index = p->face_index;
  r->material = p->material;
  r->sample_row = row;
  rt_light_map_span(r, left, right, p->mask, pass->depths + size_t(row) * 2 * size_t(r->width));
  return 0;
}

int directPolygon(void* data, rt_polygon* p) {
  auto* pass = static_cast<DirectPass*>(data);
  if (!pass->record->context->abort) rt_step_polygon(p, pass->bucketRows, pass->record->height, directSpan, pass);
  return 0;
}

// The light's depth in its map camera's frame: along the right and up rows
// and the viewing axis.
void mapFrame(const rt_camera* c, const float point[3], float* a, float* b, float* z) {
  const float d[3] = {point[0] - c->eye[0], point[1] - c->eye[1], point[2] - c->eye[2]};
  *a = dot3(d, c->rotation);
  *b = dot3(d, c->rotation + 3);
  *z = dot3(d, c->rotation + 6);
}

void setAmount(float amount[3], float value) { amount[0] = amount[1] = amount[2] = value; }

bool inside(int column, int row, int size) { return column >= 0 && column < size && row >= 0 && row < size; }

int singleLookup(const rt_light* l, const rt_camera* c, float a, float b, float z, float amount[3]) {
  const int column = rt_float_to_int(a * c->x_scale / z + c->x_offset);
  const int row = rt_float_to_int(b * c->y_scale / z + c->y_offset);
  const int size = l->light_map_size;
  if (!inside(column, row, size)) return 0;
  if (l->light_map[size_t(row) * size_t(size) + size_t(column)] + l->shadow_bias < z) {
    setAmount(amount, 0);
    return 1;
  }
  return 0;
}

float jitter() { return float(rt::nextRandom()) / float(rt::Random::kMax) * 2 - 1; }

int jitteredGrid(const rt_light* l, const rt_camera* c, float a, float b, float z, float amount[3]) {
  const int size = l->light_map_size;
  const float* map = l->light_map;
  const float cx = a * c->x_scale / z + c->x_offset + jitter() * l->map_jitter;
  const float cy = b * c->y_scale / z + c->y_offset + jitter() * l->map_jitter;
  const float biased = z - l->shadow_bias;
  const float y0 = float(rt_float_to_int(cy + l->filter_start + 0.5f));
  float x = cx + l->filter_start;
  const float amplitude = l->filter_half_step * l->map_jitter;
  int lit = l->sample_count, valid = l->sample_count;
  rt::RandomTable& table = rt::randomTableB();
  for (int i = 0; i < l->samples; ++i) {
    float y = y0;
    for (int j = 0; j < l->samples; ++j) {
      float jx = 0, jy = 0;
      table.nextPair(&jx, &jy);
      const int column = rt_float_to_int(amplitude * jx + x);
      const int row = rt_float_to_int(amplitude * jy + y);
      if (inside(column, row, size)) {
        if (biased > map[size_t(row) * size_t(size) + size_t(column)]) --lit;
      } else {
        --valid;
        --lit;
      }
      y += l->filter_step;
    }
    x += l->filter_step;
  }
  if (valid > 0) {
    setAmount(amount, float(lit) / float(valid));
    return lit != l->sample_count ? 1 : 0;
  }
  // Every sample fell outside: one look-up at the nearest texel, projected
  // with the biased depth.  A biased depth at or behind the eye plane
  // projects nowhere: lit.
  if (!(biased > 0)) return 0;
  const int column = std::clamp(rt_float_to_int(a * c->x_scale / biased + c->x_offset), 0, size - 1);
  const int row = std::clamp(rt_float_to_int(b * c->y_scale / biased + c->y_offset), 0, size - 1);
  if (biased > map[size_t(row) * size_t(size) + size_t(column)]) {
    setAmount(amount, 0);
    return 1;
  }
  return 0;
}

// Aims the light's map camera for a map of `size` texels per edge.
void aimMapCamera(rt_camera* c, const rt_light* l, int size) {
  c->fragment_transparency_flag = 0;
  c->oversampling = 1;
  c->width = c->height = size;
  c->subregion_left = c->subregion_bottom = 0;
  c->subregion_right = c->subregion_top = size - 1;
  c->light_map_flag = 1;
  std::memcpy(c->eye, l->position, sizeof c->eye);
  std::memcpy(c->target, l->target, sizeof c->target);
  std::memcpy(c->up, l->up, sizeof c->up);
  c->field_of_view = l->map_field_of_view > 0 ? l->map_field_of_view : l->cone_angle;
  c->aspect = 1;
  c->near_distance = kMapCameraNear;
}

// Makes one light's map; -1 only when memory ran out.
int makeMap(rt_context* context, rt_light* l) {
  if (!l->map_camera) l->map_camera = rt_new_camera(context);
  // Until the new map is rendered no test may read it (an empty map would
  // shadow everything).
  l->shadow_test = nullptr;
  rt_free(l->light_map);
  l->light_map = nullptr;
  l->light_map_size = 0;
  if (!l->map_camera) {
    rt_set_message(context, "rt_make_light_maps: out of memory for the map camera of light %d", l->number);
    return -1;
  }
  const int size = int(std::clamp(int64_t(l->map_size), kMinMapSize, kMaxMapSize));
  l->light_map = static_cast<float*>(rt_calloc(size_t(int64_t(size) * size), sizeof(float)));
  if (!l->light_map) {
    rt_set_message(context, "rt_make_light_maps: out of memory for the %d x %d map of light %d", size, size,
                   l->number);
    return -1;
  }
  l->light_map_size = size;
  const int32_t tracedRays = context->traced_rays;
  rt_camera* const camera = context->camera;
  rt_light* const light = context->light;
  context->traced_rays = 0;
  context->camera = l->map_camera;
  context->light = l;
  aimMapCamera(l->map_camera, l, size);
  if (rt_camera_setup(l->map_camera) == 0 && rt_render(context) == 0) {
    l->shadow_test = rt_shadow_map_test;
    l->change_mask &= ~RT_LIGHT_MAP_STALE;
  }
  context->traced_rays = tracedRays;
  context->camera = camera;
  context->light = light;
  return 0;
}

}  // namespace

int rt_make_light_maps(rt_context* context) {
  rt::refillRandomTables();
  int result = 0;
  for (rt_light* l = context->lights; l; l = l->next) {
    if (!l->on || l->shadow_strength < kNoShadow) continue;
    if (l->shadow_method == RT_SHADOW_RAYS) {
      if (context->traced_shadows) {
        context->traced_rays = 1;
        l->shadow_cache = nullptr;
      }
    } else if (l->shadow_method == RT_SHADOW_MAP && l->kind != RT_LIGHT_DISTANT) {
      if ((l->change_mask & RT_LIGHT_MAP_STALE) || !l->light_map) {
        if (makeMap(context, l) != 0) result = -1;
      } else {
        std::printf("Lightmap for light %d was OK\n", l->number);
        l->shadow_test = rt_shadow_map_test;
      }
    }
  }
  return result;
}

int rt_render_light_map(rt_shading_record* record) {
  rt_context* context = record->context;
  rt_light* l = context->light;
  if (!l || !l->light_map || l->light_map_size < 1) {
    rt_set_message(context, "rt_render_light_map: the current light has no map");
    return -1;
  }
  MapPass pass{record, l->light_map, l->light_map_size, nullptr, std::min(record->height, l->light_map_size), 0};
  pass.scan = static_cast<float*>(rt_calloc(2 * size_t(std::max(record->width, 0)), sizeof(float)));
  if (!pass.scan) {
    rt_set_message(context, "rt_render_light_map: out of memory for a scan row of %d", record->width);
    return -1;
  }
  clearScan(&pass);
  int result = rt_scan_rows(context, record->camera, record->height, mapSpan, &pass);
  if (result == 0 && !context->abort) finishRowsBefore(&pass, pass.rows);
  rt_free(pass.scan);
  return result;
}

void rt_light_map_span(rt_shading_record* record, const float* left, const float* right, int32_t mask,
                       float* scan) {
  const int width = record->width;
  int first = 0, last = -1;
  rt_span_columns(left, right, width, &first, &last);
  if (last < first) return;
  float values[RT_CORNER_FLOATS] = {}, steps[RT_CORNER_FLOATS] = {};
  rt_span_setup(left, right, values, steps, first, mask);
  float* nearest = scan;
  float* second = scan + width;
  for (int x = first; x <= last; ++x) {
    const float z = 1 / values[2];
    if (z < second[x]) {
      record->sample_column = x;
      record->sample_valid = 1;
      record->depth = z;
      const float point[3] = {values[3] * z, values[4] * z, values[5] * z};
      if (occludes(record, point)) {
        if (z >= nearest[x]) {
          second[x] = z;
        } else {
          second[x] = nearest[x];
          nearest[x] = z;
        }
      }
    }
    for (int k = 2; k < RT_CORNER_FLOATS; ++k)
      if ((mask >> k) & 1) values[k] += steps[k];
  }
}

int rt_shadow_map_test(rt_light* light, rt_shading_record* record, float amount[3]) {
  const rt_camera* c = light->map_camera;
  if (!c || !light->light_map || light->light_map_size < 1) return 0;
  float a = 0, b = 0, z = 0;
  mapFrame(c, record->hit_point, &a, &b, &z);
  // At or behind the eye plane the projection is undefined: outside the map.
  if (!(z > 0)) return 0;
  return light->samples <= 1 ? singleLookup(light, c, a, b, z, amount) : jitteredGrid(light, c, a, b, z, amount);
}

int rt::renderLightMapDirect(rt_shading_record* record) {
  rt_context* context = record->context;
  rt_light* l = context->light;
  if (!l || !l->light_map || l->light_map_size < 1) {
    rt_set_message(context, "rt_render_light_map: the current light has no map");
    return -1;
  }
  const int width = std::max(record->width, 0), height = std::max(record->height, 0);
  const size_t floats = 2 * size_t(width) * size_t(height);
  auto* depths = static_cast<float*>(rt_calloc(std::max<size_t>(floats, 1), sizeof(float)));
  if (!depths) {
    rt_set_message(context, "rt_render_light_map: out of memory for the depths of %d x %d texels", width, height);
    return -1;
  }
  std::fill(depths, depths + floats, RT_NO_DEPTH);
  rt_row_buckets* buckets = &record->camera->row_buckets;
  DirectPass pass{record, depths, buckets->count};
  buckets->sink = directPolygon;
  buckets->sink_data = &pass;
  int result = rt_render_file_polygons(context);
  buckets->sink = nullptr;
  buckets->sink_data = nullptr;
  if (result == 0 && context->abort) result = -1;
  if (result == 0) {
    const int rows = std::min(height, l->light_map_size), columns = std::min(width, l->light_map_size);
    for (int y = 0; y < rows; ++y) {
      const float* nearest = depths + size_t(y) * 2 * size_t(width);
      const float* second = nearest + width;
      float* row = l->light_map + size_t(y) * size_t(l->light_map_size);
      for (int x = 0; x < columns; ++x) row[x] = (nearest[x] + second[x]) * 0.5f;
    }
  }
  rt_free(depths);
  return result;
}

bool rt::lightMapIsDirect(const rt_context* context) { return !(context->shadow_flags & RT_SHADOW_FILTERED); }
