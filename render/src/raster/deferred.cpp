// Fragment lists and the deferred pass.  The pass rasterises every surface
// of the view, without a depth test, into one front-to-back fragment list
// per pixel held in the camera's kept fragment store, then shades each
// list row by row (rt_shade per fragment, composited over the background
// until an opaque fragment hides the rest).  The lists stay in the camera,
// so rt_reshade_kept shades the picture again without rasterising.
//
// The store covers the subregion, or in render mode 2 the whole picture
// with the subregion's rows addressed through its row stride and offset,
// so that renders of other subregions leave the rest in place.
#include <algorithm>
#include <cstring>

#include "kyrelrender/driver.h"
#include "kyrelrender/object.h"
#include "raster/passes.h"

namespace {

bool isOpaque(const float t[3]) { return t[0] == 0 && t[1] == 0 && t[2] == 0; }

// The fragment after i, or -1 at the end of a list or at a broken link.
int nextOf(const rt_fragment_pool* pool, int i) {
  const int next = pool->items[i].next;
  return next >= 0 && next < pool->count ? next : -1;
}

int insertFragment(rt_fragment_pool* pool, int head, const rt_shading_record* r, bool opaqueEndsList) {
  const int index = rt_fragment_alloc(pool);
  if (index < 0) return -1;
  rt_fragment& f = pool->items[index];
  f.depth = r->depth;
  std::memcpy(f.colour, r->result_colour, sizeof f.colour);
  std::memcpy(f.transparency, r->properties.transmission_term, sizeof f.transparency);
  f.object = r->object;
  f.face_index = r->face_index;
  std::memcpy(f.hit_point, r->hit_point, sizeof f.hit_point);
  std::memcpy(f.normal, r->normal, sizeof f.normal);
  f.u = r->surface_u;
  f.v = r->surface_v;
  const bool endsList = opaqueEndsList && isOpaque(f.transparency);
  if (head < 0 || head >= pool->count) return index;
  if (f.depth < pool->items[head].depth) {
    f.next = endsList ? -1 : head;
    return index;
  }
  int prev = head;
  for (int steps = 0, next; steps < pool->count && (next = nextOf(pool, prev)) >= 0 &&
                            pool->items[next].depth < f.depth;
       ++steps)
    prev = next;
  f.next = endsList ? -1 : nextOf(pool, prev);
  pool->items[prev].next = index;
  return head;
}

// The shading record of a fragment's hit, seen from the eye.
void fragmentRecord(rt_shading_record* r, const rt_fragment& f, const float eye[3]) {
  std::memcpy(r->hit_point, f.hit_point, sizeof r->hit_point);
  std::memcpy(r->normal, f.normal, sizeof r->normal);
  std::memcpy(r->geometric_normal, f.normal, sizeof r->geometric_normal);
  for (int k = 0; k < 3; ++k) r->direction[k] = f.hit_point[k] - eye[k];
  rt::unitAboveGuard(r->direction, rt::kSurfaceClearEpsilons * f.object->ray_epsilon);
  r->surface_u = r->texture_u = f.u;
  r->surface_v = r->texture_v = f.v;
  r->depth = f.depth;
  r->material = rt_face_material(f.object, f.face_index);
  // Fragments keep no offset of their own: shadow rays leave the surface
  // by the surface's clearance in the object's ray epsilons.
  rt::startPrimary(r, f.object, f.face_index, f.object->ray_epsilon,
                   rt::kSurfaceClearEpsilons * f.object->ray_epsilon);
}

}  // namespace

int rt_fragment_insert(rt_fragment_pool* pool, int head, const rt_shading_record* record) {
  return insertFragment(pool, head, record, false);
}

int rt_fragment_insert_opaque(rt_fragment_pool* pool, int head, const rt_shading_record* record) {
  return insertFragment(pool, head, record, true);
}

int rt_fragment_visible(const rt_fragment_pool* pool, float z, int head) {
  float T[3] = {1, 1, 1};
  int i = head >= 0 && head < pool->count ? head : -1;
  for (int steps = 0; i >= 0 && steps < pool->count && z >= pool->items[i].depth; ++steps, i = nextOf(pool, i)) {
    for (int k = 0; k < 3; ++k) T[k] *= pool->items[i].transparency[k];
    if (!(T[0] > 0) && !(T[1] > 0) && !(T[2] > 0)) return 0;
  }
  return 1;
}

int rt_fragment_composite(const rt_fragment_pool* pool, int head, float C[4], float T[4]) {
  if (head < 0 || head >= pool->count) return 0;
  std::fill(C, C + 4, 0.0f);
  std::fill(T, T + 4, 1.0f);
  int i = head;
  for (int steps = 0; i >= 0 && steps < pool->count; ++steps, i = nextOf(pool, i)) {
    const rt_fragment& f = pool->items[i];
    if (rt::compositeStep(f.colour, f.transparency, i == head, C, T)) return 2;
  }
  return 1;
}

int rt_shade_fragment_list(rt_shading_record* record, rt_fragment_pool* pool, int head, float C[4], float T[4]) {
  if (head < 0 || head >= pool->count) return 0;
  std::fill(C, C + 4, 0.0f);
  std::fill(T, T + 4, 1.0f);
  const rt_camera* camera = record->context->camera;
  int i = head;
  for (int steps = 0; i >= 0 && steps < pool->count; ++steps, i = nextOf(pool, i)) {
    const rt_fragment f = pool->items[i];
    fragmentRecord(record, f, camera->eye);
    if (rt_shade(record) != 0) return -1;
    if (rt::compositeStep(record->result_colour, record->properties.transmission_term, i == head, C, T)) return 2;
  }
  return 1;
}

int rt_shade_fragment_row(rt_shading_record* record, rt_fragment_pool* pool, const int32_t* heads, int width,
                          unsigned char* out) {
  rt_camera* camera = record->camera;
  rt::positionKeptRows(camera, record->sample_row);
  auto* depths = static_cast<float*>(camera->kept_rows[rt::kKeptDepthRow]);
  auto* ids = static_cast<int32_t*>(camera->kept_rows[rt::kKeptIdRow]);
  for (int x = 0; x < width; ++x) {
    record->sample_column = x;
    float bg[4], C[4], T[4], pixel[4];
    rt::background(record->environment, x + camera->subregion_left, record->sample_row + camera->subregion_bottom,
                   bg);
    const int result = rt_shade_fragment_list(record, pool, heads[x], C, T);
    if (result < 0) return -1;
    rt::overBackground(result, C, T, bg, pixel);
    for (int k = 0; k < 4; ++k) out[4 * x + k] = rt::colourByte(pixel[k]);
    if (depths) depths[x] = result ? record->depth : rt::kFarDepth;
    if (ids) ids[x] = result ? record->face_index + record->object->first_face_number : rt::kNoObjectId;
  }
  return 0;
}

namespace {

int32_t* storeRow(rt_fragment_store* store, int row) {
  return store->heads + ptrdiff_t(row) * store->row_stride + store->row_offset;
}

// The camera's kept store made ready for a render of its subregion: sized
// to the subregion (render mode 2: to the whole picture), the subregion's
// first row and column located, its lists freed and its rows marked not
// rendered, so that an aborted render leaves no row of an older picture
// looking rendered.  0, or -1 with the message written.
int prepareStore(rt_camera* c) {
  rt_fragment_store* store = &c->kept_store;
  const bool whole = c->render_mode == 2;
  const int width = whole ? c->width : c->subregion_width;
  const int height = whole ? c->height : c->subregion_height;
  if ((!store->heads || store->width != width || store->height != height) &&
      rt_fragment_store_resize(store, width, height) != 0) {
    rt_set_message(c->context, "rt_render: out of memory for the fragment lists of %d x %d pixels", width, height);
    return -1;
  }
  store->row_stride = width;
  store->row_offset = whole ? c->subregion_bottom * width + c->subregion_left : 0;
  if (!whole) {
    rt_fragment_pool_reset(&store->pool);
    rt_fill_words(store->heads, ptrdiff_t(width) * height, RT_HEAD_NOT_RENDERED);
    return 0;
  }
  for (int row = 0; row < c->subregion_height; ++row) {
    int32_t* heads = storeRow(store, row);
    for (int x = 0; x < c->subregion_width; ++x) {
      if (heads[x] >= 0 && rt_fragment_release_chain(&store->pool, heads[x]) != 0) {
        rt_set_message(c->context, "rt_render: out of memory for the fragment lists of %d x %d pixels", width,
                       height);
        return -1;
      }
      heads[x] = RT_HEAD_NOT_RENDERED;
    }
  }
  return 0;
}

// The pass's span routine: every column whose side may be drawn enters
// the column's fragment list in heads, with no depth test, to be shaded
// when the row is done.  False when the pool could not grow.
bool rt_deferred_span(rt_shading_record* r, rt_polygon* p, const float* left, const float* right, int32_t* heads) {
  return rt::walkSpan(r, p, left, right, [&](int x, const float* values, float z) {
    if (!(p->drawn_sides & rt::readSample(r, p, values, z))) return true;
    rt::faceViewer(r);
    r->object = p->object;
    r->face_index = p->face_index;
    const int head = rt_fragment_insert(r->fragment_pool, heads[x], r);
    if (head < 0) return false;
    heads[x] = head;
    return true;
  });
}

class DeferredPass : public rt::RowPass {
 public:
  DeferredPass(rt_shading_record* r, unsigned char* out) : r_(r), out_(out) {}

  bool beginRow(int row) override {
    r_->sample_row = row;
    heads_ = storeRow(&r_->camera->kept_store, row);
    rt_fill_words(heads_, r_->width, -1);
    return true;
  }

  bool span(rt_polygon* p, int, const float* left, const float* right) override {
    return rt_deferred_span(r_, p, left, right, heads_) || fail();
  }

  bool finishRow(int row) override {
    r_->sample_row = row;
    if (rt_shade_fragment_row(r_, r_->fragment_pool, heads_, r_->width, out_) != 0) {
      rt_fill_words(heads_, r_->width, RT_HEAD_NOT_RENDERED);
      return false;
    }
    rt_deliver_row(r_->context, out_, r_->width, r_->output_row++);
    return true;
  }

 private:
  // A row left unfinished is marked not rendered.
  bool fail() {
    rt_set_message(r_->context, "rt_render: out of memory for the fragments of row %d", r_->sample_row);
    rt_fill_words(heads_, r_->width, RT_HEAD_NOT_RENDERED);
    return false;
  }

  rt_shading_record* r_;
  unsigned char* out_;
  int32_t* heads_ = nullptr;
};

unsigned char* newRow(rt_context* context, int width) {
  auto* row = static_cast<unsigned char*>(rt_calloc(size_t(width), 4));
  if (!row) rt_set_message(context, "rt_render: out of memory for a row of %d pixels", width);
  return row;
}

}  // namespace

int rt_render_deferred(rt_shading_record* record) {
  rt_camera* camera = record->camera;
  if (prepareStore(camera) != 0 || rt::prepareKeptImages(camera, record->width, record->height) != 0) return -1;
  unsigned char* out = newRow(record->context, record->width);
  if (!out) return -1;
  record->fragment_pool = &camera->kept_store.pool;
  record->output_row = 0;
  DeferredPass pass(record, out);
  const int result = rt::walkRows(record, pass);
  rt_free(out);
  record->fragment_pool = nullptr;
  return result;
}

int rt_reshade_kept(rt_context* context) {
  rt_camera* camera = context->camera;
  if (!camera) {
    rt_set_message(context, "rt_reshade_kept: no current camera");
    return -1;
  }
  rt_fragment_store* store = &camera->kept_store;
  if (camera->render_mode == 2 && store->heads)
    store->row_offset = camera->subregion_bottom * store->row_stride + camera->subregion_left;
  if (rt_fragment_store_valid(camera, store) != 0) {
    rt_set_message(context, "rt_reshade_kept: the camera keeps no rendered fragments of its subregion");
    return -1;
  }
  rt_shading_record record{};
  record.context = context;
  record.environment = context->environment;
  record.camera = camera;
  std::memcpy(record.origin, camera->eye, sizeof record.origin);
  record.width = camera->subregion_width;
  record.height = camera->subregion_height;
  record.oversampling = 1;
  if (rt::prepareKeptImages(camera, record.width, record.height) != 0) return -1;
  unsigned char* out = newRow(context, record.width);
  if (!out) return -1;
  int result = 0;
  for (int row = 0; row < record.height && !context->abort; ++row) {
    record.sample_row = row;
    if (rt_shade_fragment_row(&record, &store->pool, storeRow(store, row), record.width, out) != 0) {
      result = -1;
      break;
    }
    rt_deliver_row(context, out, record.width, row);
  }
  rt_free(out);
  return result;
}
