// What the two picture passes share; see passes.h.
#include "raster/passes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "kyrelrender/env.h"
#include "kyrelrender/image.h"
#include "kyrelrender/object.h"
#include "math/vec3.h"

namespace rt {

namespace {

using rt::dot3;

// Runs a raster pass row by row and supplies the per-sample work passes have in common. walkRows
// gives rt_scan_rows a callback that fires only where polygons have spans, so Walk remembers the
// last row begun and advance fills the gaps between callbacks. For a sample, readSample loads the
// record from span values and faceViewer then relies on the direction it stored; compositeStep
// gathers fragments and overBackground ends the composite. prepareKeptImages has to succeed before
// positionKeptRows, which takes the row pitch from the width recorded there.
struct Walk {
  RowPass* pass;
  rt_shading_record* record;
  int row;    // the last row begun
  bool open;  // that row is not finished yet
  bool failed;
};

// Finishes the open row and begins the rows up to `row` (finishing those
// no span crossed), stopping at the context's abort.  False when the walk
// must stop.
bool advance(Walk& w, int row) {
  // With row 2 open and a span on row 5, this finishes 2, begins and finishes 3 and 4, and begins
  // 5. Further spans on row 5 find nothing to do.
  while (w.row < row) {
    if (w.open) {
      w.open = false;
      if (!w.pass->finishRow(w.row)) {
        w.failed = true;
        return false;
      }
    }
    // An abort ends the walk without setting failed, so walkRows still answers 0.
    if (w.record->context->abort) return false;
    // The closing call passes the height itself: the last row is finished above, and nothing is
    // begun past it.
    if (++w.row >= w.record->height) return true;
    if (!w.pass->beginRow(w.row)) {
      w.failed = true;
      return false;
    }
    w.open = true;
  }
  return true;
}

int walkSpan(void* data, rt_polygon* polygon, int row, const float* left, const float* right) {
  Walk& w = *static_cast<Walk*>(data);
  // A 1 stops rt_scan_rows, which still returns 0, so a failure of the pass travels back through
  // w.failed alone.
  if (!advance(w, row)) return 1;
  if (w.pass->span(polygon, row, left, right)) return 0;
  w.failed = true;
  return 1;
}

}  // namespace

void unitAboveGuard(float v[3], float guard) {
  const float length = std::sqrt(dot3(v, v));
  if (length > guard)
    for (int k = 0; k < 3; ++k) v[k] /= length;
}

int walkRows(rt_shading_record* record, RowPass& pass) {
  Walk w{&pass, record, -1, false, false};
  const int stepping = rt_scan_rows(record->context, record->camera, record->height, walkSpan, &w);
  // Finishes the row still open and runs the rows below the last span.
  if (stepping == 0 && !w.failed) advance(w, record->height);
  return stepping != 0 || w.failed ? -1 : 0;
}

unsigned char colourByte(float c) {
  // Written so that not-a-number gives 0 too.
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  return static_cast<unsigned char>(c * 255 + 0.5f);
}

void background(const rt_env* env, int column, int row, float rgba[4]) {
  if (!env) {
    std::fill(rgba, rgba + 4, 0.0f);
    return;
  }
  if (env->image) {
    const float u = float(column) * env->x_scale + env->x_offset;
    const float v = 1 - (float(row) * env->y_scale + env->y_offset);
    // A failed lookup falls through to the flat colour, which overwrites all four components.
    if (rt_image_sample(env->image, u, v, unsigned(env->lookup_flags) & 0xffffu, rgba) == 0) return;
  }
  std::memcpy(rgba, env->background, sizeof env->background);
  rgba[3] = env->background_alpha;
}

namespace {

// The position of the single set bit, so a flag of value 4 would give slot 2.
constexpr int slotOf(rt_kept_image bit) { return std::countr_zero(unsigned(bit)); }

struct KeptKind {
  rt_kept_image bit;
  KeptRow row;
  size_t size;
  int slot;  // of camera->kept_images: the bit's position
};
constexpr KeptKind kKeptKinds[] = {
    {RT_KEPT_OBJECT_IDS, kKeptIdRow, sizeof(int32_t), slotOf(RT_KEPT_OBJECT_IDS)},
    {RT_KEPT_DEPTH, kKeptDepthRow, sizeof(float), slotOf(RT_KEPT_DEPTH)}};
static_assert(std::ranges::all_of(kKeptKinds, [](const KeptKind& k) { return k.slot < RT_KEPT_IMAGE_SLOTS; }));

}  // namespace

int prepareKeptImages(rt_camera* camera, int width, int height) {
  const bool resized = camera->kept_width != width || camera->kept_height != height;
  // Widened before the product: 50000 x 50000 would overflow an int.
  const size_t cells = size_t(width) * size_t(height);
  for (const KeptKind& k : kKeptKinds) {
    void*& image = camera->kept_images[k.slot];
    // An image of the right size keeps its contents, even when its flag is now off;
    // positionKeptRows tests the flag again.
    if (image && !resized) continue;
    rt_free(image);
    image = nullptr;
    if (!(camera->kept_image_flags & k.bit)) continue;
    image = rt_calloc(cells, k.size);
    if (!image) {
      for (const KeptKind& other : kKeptKinds) {
        rt_free(camera->kept_images[other.slot]);
        camera->kept_images[other.slot] = nullptr;
      }
      rt_set_message(camera->context, "rt_render: out of memory for the kept images of %d x %d", width, height);
      return -1;
    }
    if (k.bit == RT_KEPT_DEPTH)
      rt_fill_words(static_cast<float*>(image), ptrdiff_t(cells), kFarDepth);
    else
      rt_fill_words(static_cast<int32_t*>(image), ptrdiff_t(cells), kNoObjectId);
  }
  // Recorded only on success. After a failure the images are null, so the next call tries again
  // whatever the old size says.
  camera->kept_width = width;
  camera->kept_height = height;
  return 0;
}

void positionKeptRows(rt_camera* camera, int row) {
  const size_t at = size_t(row) * size_t(camera->kept_width);
  camera->kept_rows[kKeptColourRow] = nullptr;
  for (const KeptKind& k : kKeptKinds) {
    auto* image = static_cast<unsigned char*>(camera->kept_images[k.slot]);
    camera->kept_rows[k.row] = (camera->kept_image_flags & k.bit) && image ? image + at * k.size : nullptr;
  }
}

int readSample(rt_shading_record* r, const rt_polygon* p, const float* values, float z) {
  const rt_camera* camera = r->camera;
  const bool parallel = camera->projection == RT_PARALLEL;
  // In perspective rt_project_polygon divided points and u, v by their depth; multiplying by z
  // undoes that. Normals were not divided and are copied as they are.
  const float scale = parallel ? 1.0f : z;
  r->depth = z;
  for (int k = 0; k < 3; ++k) r->hit_point[k] = values[3 + k] * scale;
  if (parallel) {
    std::memcpy(r->direction, camera->viewing_direction, sizeof r->direction);
  } else {
    for (int k = 0; k < 3; ++k) r->direction[k] = r->hit_point[k] - camera->eye[k];
    unitAboveGuard(r->direction, kSurfaceClearEpsilons * p->object->ray_epsilon);
  }
  if (p->mask & RT_CORNER_UVS) {
    r->surface_u = r->texture_u = values[9] * scale;
    r->surface_v = r->texture_v = values[10] * scale;
  }
  std::memcpy(r->geometric_normal, p->face_normal, sizeof r->geometric_normal);
  if (p->mask & RT_CORNER_NORMALS)
    std::memcpy(r->normal, values + 6, sizeof r->normal);
  else
    std::memcpy(r->normal, p->face_normal, sizeof r->normal);
  return dot3(r->direction, p->face_normal) > 0 ? 1 : 2;
}

void faceViewer(rt_shading_record* r) {
  // The geometric normal decides for both, so the two keep their relation to each other.
  if (dot3(r->direction, r->geometric_normal) > 0)
    for (int k = 0; k < 3; ++k) {
      r->normal[k] = -r->normal[k];
      r->geometric_normal[k] = -r->geometric_normal[k];
    }
  unitAboveGuard(r->normal);
}

void startPrimary(rt_shading_record* r, rt_object* object, int face, float minDistance, float offsetEpsilon) {
  r->object = object;
  r->face_index = face;
  r->mirror_valid = 0;
  std::fill(r->weight, r->weight + 3, 1.0f);
  r->refraction_depth = r->reflection_depth = 0;
  r->inside = 0;
  r->properties.refraction_index = 1;
  r->exit_index = r->current_index = 1;
  r->min_distance = minDistance;
  r->offset_epsilon = offsetEpsilon;
  r->max_distance = kFarDepth;
  r->scene_objects = r->context->objects;
  r->origin_object = object;
  r->origin_face = face;
}

bool compositeStep(const float colour[4], const float t[3], bool first, float C[4], float T[3]) {
  if (first) C[3] = colour[3];
  // T is left alone here, which is why overBackground must ignore it for result 2.
  if (t[0] == 0 && t[1] == 0 && t[2] == 0) {
    for (int k = 0; k < 3; ++k) C[k] += T[k] * colour[k];
    return true;
  }
  for (int k = 0; k < 3; ++k) {
    // C must start at 0 and T at 1. White at t = 0.5 gives C = 0.5, T = 0.5; an opaque 0.5 behind
    // it adds 0.25, making 0.75.
    C[k] += (1 - t[k]) * T[k] * colour[k];
    T[k] *= t[k];
  }
  return false;
}

void overBackground(int result, const float C[4], const float T[3], const float bg[4], float out[4]) {
  if (result == 0) {
    std::memcpy(out, bg, 4 * sizeof(float));
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = result == 2 ? C[k] : C[k] + bg[k] * T[k];
  out[3] = C[3];
}

}  // namespace rt
