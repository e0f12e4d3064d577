// Render cameras: lifecycle, the token interface with its change marking,
// the kept images, the camera check with the image plane, and the row
// buckets and kept fragment store a camera carries.
#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "kyrelrender/rmath.h"
#include "kyrelrender/scene.h"
#include "records/stream_io.h"
#include "math/vec3.h"
#include "records/token.h"
#include "geokern/vecmath.h"

using rt::kAllOnes;
using rt::loadPoint;
using rt::storePoint;

namespace {

// The check's own value of pi, as a float.
// Sine of a half field of view that is exactly 0.
constexpr float kTinySine = 1e-5f;
// Fragments a resized store's pool is made for, per column.
constexpr int kFragmentsPerColumn = 20;

// What a set to another value marks.
enum Mark : unsigned {
  kChanged = 0x1,  // the objects' camera bits, after the whole call
  kMask = 0x2,     // RT_CAMERA_CHANGED
};

// Ties a token id to the marks a real change of its field makes; ids without an entry get none
// through this table.
struct Marking {
  int id;
  unsigned marks;
};

// The near and far distances carry only kMask, so setting them never leads to
// rt_invalidate_camera. Each id listed here also needs an entry in kCameraFields, because the
// interface dereferences the field it looks up without a test.
const Marking kMarkings[] = {
    {RT_CAMERA_PROJECTION, kChanged | kMask}, {RT_CAMERA_EYE, kChanged | kMask},
    {RT_CAMERA_TARGET, kChanged | kMask},     {RT_CAMERA_UP, kChanged | kMask},
    {RT_CAMERA_FIELD_OF_VIEW, kChanged | kMask}, {RT_CAMERA_NEAR, kMask},
    {RT_CAMERA_FAR, kMask},                   {RT_CAMERA_ASPECT, kChanged | kMask},
};

#define CAMERA_FIELD(id, kind, member) RT_FIELD(rt_camera, id, kind, member, false)
const rt::Field kCameraFields[] = {
    CAMERA_FIELD(RT_CAMERA_USER, Pointer, user_data),
    CAMERA_FIELD(RT_CAMERA_PROJECTION, Int, projection),
    CAMERA_FIELD(RT_CAMERA_EYE, Vector, eye),
    CAMERA_FIELD(RT_CAMERA_TARGET, Vector, target),
    CAMERA_FIELD(RT_CAMERA_UP, Vector, up),
    CAMERA_FIELD(RT_CAMERA_FIELD_OF_VIEW, Float, field_of_view),
    CAMERA_FIELD(RT_CAMERA_NEAR, Float, near_distance),
    CAMERA_FIELD(RT_CAMERA_FAR, Float, far_distance),
    CAMERA_FIELD(RT_CAMERA_ASPECT, Float, aspect),
    CAMERA_FIELD(RT_CAMERA_OVERSAMPLING, Int, oversampling),
    CAMERA_FIELD(RT_CAMERA_KEPT_IMAGES, Int, kept_image_flags),
    CAMERA_FIELD(RT_CAMERA_QUICK_PREVIEW, Int, quick_preview),
    CAMERA_FIELD(RT_CAMERA_RENDER_MODE, Int, render_mode),
};
const rt::Interface kCameraInterface = {"rt_camera_interface", RT_CAMERA_NUMBER, RT_CAMERA_CALLBACK_DATA,
                                        kCameraFields, std::size(kCameraFields), false};

// Null means the token has no marks of its own; the interface then answers No and leaves it to
// rt::run.
const Marking* markingOf(int id) {
  for (const Marking& m : kMarkings)
    if (m.id == id) return &m;
  return nullptr;
}

// The slot of a kept-image bit, or -1.
int keptSlot(int which) {
  // Only an exact single bit matches: 4 is slot 2 when there are that many slots, while 0 or a
  // combination such as 3 gives -1.
  for (int slot = 0; slot < RT_KEPT_IMAGE_SLOTS; ++slot)
    if (which == 1 << slot) return slot;
  return -1;
}

// Clearing the pointer keeps a later query from handing out the released block and a later free
// from releasing it twice.
void freeKeptImage(rt_camera* c, int slot) {
  rt_free(c->kept_images[slot]);
  c->kept_images[slot] = nullptr;
}

// Four values in the token's order into the fields in theirs; answers
// whether any differed.
bool setFour(float* const fields[4], rt::Args& args) {
  float v[4];
  // All four arguments are read before anything is compared, so the argument list is used up
  // whether or not a value differs. A float passed through "..." arrives as a double, hence real()
  // and the cast.
  for (float& x : v) x = float(args.real());
  bool differs = false;
  for (int i = 0; i < 4; ++i) differs |= *fields[i] != v[i];
  if (differs)
    for (int i = 0; i < 4; ++i) *fields[i] = v[i];
  return differs;
}

// The integer twin of the function above, used for the subregion; the fields array alone decides
// which argument lands in which field.
bool setFour(int32_t* const fields[4], rt::Args& args) {
  int32_t v[4];
  for (int32_t& x : v) x = args.integer();
  bool differs = false;
  for (int i = 0; i < 4; ++i) differs |= *fields[i] != v[i];
  if (differs)
    for (int i = 0; i < 4; ++i) *fields[i] = v[i];
  return differs;
}

// Takes four pointers from the argument list, in the same order in which setFour takes values, and
// writes through each of them.
template <class T>
void getFour(T* const fields[4], rt::Args& args) {
  for (int i = 0; i < 4; ++i) *static_cast<T*>(args.pointer()) = *fields[i];
}

// Hands out or frees one kept image. The pointer handed out is the camera's own block, not a copy:
// the camera still frees it, so the caller must not, and it is stale once the slot is freed.
rt::Handled keptImage(rt_camera* c, rt::Args& args) {
  const int which = args.integer();
  auto** pixels = static_cast<void**>(args.pointer());
  auto* width = static_cast<int*>(args.pointer());
  auto* height = static_cast<int*>(args.pointer());
  // The slot is looked up only after all four arguments are taken, so that each way out has
  // consumed the same number of them.
  const int slot = keptSlot(which);
  if (slot < 0) {
    rt_set_message(c->context, "RT_RENDER_KEPT_IMAGE: unknown image %d\n", which);
    return rt::Handled::Failed;
  }
  // A null pixel pointer is the request to free the image; the width and height pointers are then
  // ignored.
  if (!pixels) {
    freeKeptImage(c, slot);
    return rt::Handled::Done;
  }
  *pixels = c->kept_images[slot];
  if (width) *width = c->kept_width;
  if (height) *height = c->kept_height;
  return rt::Handled::Done;
}

}  // namespace

// Runs the token list through rt::run, with the lambda seeing each token. Changes leave two
// traces: a bit in change_mask, set at once, and the local flag changed, acted on once after the
// list has ended.
int rt_camera_interface(rt_camera* camera, ...) {
  va_list ap;
  va_start(ap, camera);
  rt_camera* c = camera;
  bool changed = false;
  const auto mask = [c] { c->change_mask |= RT_CAMERA_CHANGED; };
  const int result = rt::run(kCameraInterface, c->context, c, ap, [&](int, int id, bool get, rt::Args& args) {
    // The two arrays fix the argument order of their tokens, and the orders differ: the window
    // goes left, right, bottom, top, the subregion left, bottom, right, top.
    float* const window[4] = {&c->window_left, &c->window_right, &c->window_bottom, &c->window_top};
    int32_t* const subregion[4] = {&c->subregion_left, &c->subregion_bottom, &c->subregion_right,
                                   &c->subregion_top};
    switch (id) {
      case RT_CAMERA_NUMBER:
        *static_cast<int32_t*>(args.pointer()) = c->number;
        return rt::Handled::Done;
      case RT_CAMERA_DATA:
        // A set that succeeds counts as a camera change without comparing any field; a failed one
        // returns before the flag is raised.
        if (get) return rt::recordToken<rt_camera, rt_camera_read, rt_camera_write>(c, get, args);
        if (rt::recordToken<rt_camera, rt_camera_read, rt_camera_write>(c, get, args) == rt::Handled::Failed)
          return rt::Handled::Failed;
        changed = true;
        return rt::Handled::Done;
      case RT_CAMERA_WINDOW:
        if (get)
          getFour(window, args);
        else if (setFour(window, args))
          mask();
        return rt::Handled::Done;
      case RT_CAMERA_SIZE:
        if (get) {
          *static_cast<int*>(args.pointer()) = c->width;
          *static_cast<int*>(args.pointer()) = c->height;
        } else {
          // The declarators are evaluated left to right, so the width is always the first argument
          // taken.
          const int w = args.integer(), h = args.integer();
          if (w != c->width || h != c->height) mask();
          c->width = w;
          c->height = h;
        }
        return rt::Handled::Done;
      // setFour stands first in the condition, so in render mode 2 the new edges are still read
      // and stored; only the mark is left out.
      case RT_CAMERA_SUBREGION:
        if (get)
          getFour(subregion, args);
        else if (setFour(subregion, args) && c->render_mode != 2)
          mask();
        return rt::Handled::Done;
      case RT_RENDER_KEPT_IMAGE:
        return keptImage(c, args);
      case RT_CAMERA_ROW_CALLBACK:
        c->row_callback = reinterpret_cast<rt_row_callback>(args.pointer());
        return rt::Handled::Done;
      case RT_CAMERA_CALLBACK_DATA:
        c->callback_data = args.pointer();
        return rt::Handled::Done;
      default:
        break;
    }
    // From here on there are only sets; reading any other token is left to rt::run.
    if (get) return rt::Handled::No;
    // Images whose bit is missing from the new flags are freed: going from 7 to 5 frees slot 1 and
    // keeps slots 0 and 2. Setting the same flags again frees nothing.
    if (id == RT_CAMERA_KEPT_IMAGES) {
      const int flags = args.integer();
      if (flags != c->kept_image_flags)
        for (int slot = 0; slot < RT_KEPT_IMAGE_SLOTS; ++slot)
          if (!(flags & (1 << slot))) freeKeptImage(c, slot);
      c->kept_image_flags = flags;
      return rt::Handled::Done;
    }
    if (id == RT_CAMERA_RENDER_MODE) {
      const int mode = args.integer();
      if (mode != c->render_mode) {
        c->render_mode = mode;
        // Mode 0 does not use the kept store, and rt_fragment_store_valid refuses it in that mode,
        // so its memory is given back at once.
        if (mode == 0) rt_fragment_store_free(&c->kept_store);
        mask();
      }
      return rt::Handled::Done;
    }
    const Marking* marking = markingOf(id);
    if (!marking) return rt::Handled::No;
    // Marks are made only when applyChanged answers true, so the answer must not be dropped when
    // this step is altered.
    if (rt::applyChanged(*rt::findField(kCameraInterface, id), c, 1.0f, args)) {
      if (marking->marks & kMask) mask();
      changed |= (marking->marks & kChanged) != 0;
    }
    return rt::Handled::Done;
  });
  va_end(ap);
  // Called at most once however many tokens changed something, and also when the run ended in
  // failure, since earlier tokens may already have been applied.
  if (changed) rt_invalidate_camera(c->context);
  return result;
}

rt_camera* rt_new_camera(rt_context* context) {
  auto* c = rt::allocRecord<rt_camera>(context, "rt_new_camera");
  if (!c) return nullptr;
  c->oversampling = 1;
  // A new camera starts out marked instead of waiting for its first set to mark it.
  c->change_mask = kAllOnes;
  return c;
}

// A null context simply finds nothing.
rt_camera* rt_find_camera(rt_context* context, int number) {
  return context ? rt::findByKey(context->cameras, &rt_camera::number, number) : nullptr;
}

rt_camera* rt_get_camera(rt_context* context, int number) {
  return rt::getByKey(context, context->cameras, &rt_camera::number, number, rt_new_camera);
}

// Frees what the camera owns (kept images, fragment store, row buckets) and then the record, and
// clears the caller's pointer. It does not touch the context, so a camera still in the context's
// list has to go through rt_delete_camera. A null argument or an already cleared pointer does
// nothing.
void rt_free_camera(rt_camera** camera) {
  rt_camera* c = camera ? *camera : nullptr;
  if (!c) return;
  for (int slot = 0; slot < RT_KEPT_IMAGE_SLOTS; ++slot) freeKeptImage(c, slot);
  rt_fragment_store_free(&c->kept_store);
  rt_row_buckets_free(&c->row_buckets);
  rt_free(c);
  *camera = nullptr;
}

// Gives deleteListed both context members that can refer to the camera, the list and the single
// pointer, with rt_free_camera to release the record.
void rt_delete_camera(rt_context* context, rt_camera** camera) {
  rt::deleteListed(context, &rt_context::cameras, &rt_context::camera, camera, rt_free_camera);
}

// Only the local pointer is cleared by the deletion; any other copy the caller holds is stale
// afterwards. An unknown number does nothing.
void rt_delete_camera_number(rt_context* context, int number) {
  rt_camera* c = rt_find_camera(context, number);
  if (c) rt_delete_camera(context, &c);
}

namespace {


// Answers -1 so that a check can report and leave in one return statement.
int refuse(rt_camera* c, const char* why) {
  rt_set_message(c->context, "rt_camera %s", why);
  return -1;
}

// The edges are inclusive pixel numbers, so the span must stay below the size: in a picture 640
// wide, 0 to 639 passes and 0 to 640 does not.
bool subregionInside(const rt_camera* c) {
  return c->subregion_left >= 0 && c->subregion_bottom >= 0 && c->subregion_right >= 0 && c->subregion_top >= 0 &&
         int64_t(c->subregion_right) - c->subregion_left < c->width &&
         int64_t(c->subregion_top) - c->subregion_bottom < c->height;
}

// Fills the frustum, scales and offsets for a parallel camera; rt_camera_setup has already refused
// a window without width or height. With width 640, oversampling 2, subregion_left 0 and a window
// from -2 to 2, x_scale is 1280 / 4 = 320 and x_offset 640, so -2 lands on 0 and 2 on 1280.
void parallelConstants(rt_camera* c) {
  const float s = float(c->oversampling);
  const float w = float(c->width), h = float(c->height);
  const float span = c->window_right - c->window_left, rise = c->window_top - c->window_bottom;
  c->frustum[0] = c->window_left;
  c->frustum[1] = c->window_right;
  c->frustum[2] = c->window_bottom;
  c->frustum[3] = c->window_top;
  c->frustum_near = c->near_distance;
  c->x_offset = (w * 0.5f - float(c->subregion_left)) * s;
  c->y_offset = (h * 0.5f - float(c->subregion_bottom)) * s;
  // The window spans the whole picture, w x h pixels edge to edge, as the
  // perspective road's frustum does: pixel i covers [i, i + 1); its width
  // and height each their own, so that a window stretched against the
  // picture's aspect is drawn stretched.
  c->x_scale = w * s / span;
  // Negative because raster rows count downwards while the window's y grows upwards.
  c->y_scale = -h * s / rise;
}

// The perspective constant k (raster units per slope, before the picture
// size), or a non-finite or zero value the check refuses.
float perspectiveK(const rt_camera* c) {
  // k is half the cotangent of the half angle, divided by the aspect: a half angle of pi/4 with
  // aspect 4/3 gives 0.5 / 1.333 = 0.375. The caller must have refused a zero aspect before this.
  const float a = radiansOf(c->field_of_view / 2);
  float s = std::sin(a);
  // A field of view of 0 would divide by zero; with the tiny sine it becomes a very narrow but
  // finite view.
  if (s == 0) s = kTinySine;
  return std::cos(a) * 0.5f / s / c->aspect;
}

// Needs a finite k other than 0, since the extents divide by it. In the vertical terms the aspect
// cancels against the one inside k, so field_of_view is the vertical angle: for k 0.375 and aspect
// 4/3 a full picture reaches from -1 to 1 in height and from -1.333 to 1.333 in width.
void perspectiveConstants(rt_camera* c, float k) {
  const float s = float(c->oversampling);
  const float w = float(c->width), h = float(c->height);
  const float l = float(c->subregion_left), r = float(c->subregion_right);
  const float b = float(c->subregion_bottom), t = float(c->subregion_top);
  c->frustum[0] = (l / w - 0.5f) / k;
  // The right edge is inclusive, so the extent ends at r + 1, the far side of that pixel.
  c->frustum[1] = ((r + 1) / w - 0.5f) / k;
  // Rows are counted from the top of the picture, so the lower extent comes from subregion_top:
  // with h 480 and t 479 the term is 0 / 480 - 0.5, the bottom edge.
  c->frustum[2] = (((h - t - 1) / h - 0.5f) / c->aspect) / k;
  c->frustum[3] = (((h - b) / h - 0.5f) / c->aspect) / k;
  c->frustum_near = c->near_distance;
  c->x_offset = (w * 0.5f - l) * s;
  c->y_offset = (h * 0.5f - b) * s;
  c->x_scale = w * s * k;
  c->y_scale = c->aspect * (-h * s * k);
}

}  // namespace

// Writes three unit rows: right, up and viewing axis. The given up vector need not be square to
// the axis, because the up row is rebuilt from the other two; it must not be parallel to the axis,
// though, or the cross product has no direction.
void rt_camera_view_frame(float rotation[9], const float eye[3], const float target[3], const float up[3]) {
  POINT3D axis = rt_difference(loadPoint(eye), loadPoint(target));
  rt_normalize(&axis, &axis);
  POINT3D right = rt_cross(axis, loadPoint(up));
  rt_normalize(&right, &right);
  POINT3D upRow = rt_cross(right, axis);
  rt_normalize(&upRow, &upRow);
  storePoint(rotation, right);
  storePoint(rotation + 3, upRow);
  storePoint(rotation + 6, axis);
}

// Checks the camera and derives its frame, constants and sizes, answering 0, or -1 with a message.
// The order matters: the rotation must exist before the image plane is built, and the size and
// divisor checks come before the divisions. A refused camera may already hold a new rotation and
// other derived values.
int rt_camera_setup(rt_camera* c) {
  if (c->oversampling < 1) c->oversampling = 1;
  rt_camera_view_frame(c->rotation, c->eye, c->target, c->up);
  std::memcpy(c->viewing_direction, c->rotation + 6, sizeof c->viewing_direction);
  if (c->width < RT_CAMERA_MIN_SIDE || c->height < RT_CAMERA_MIN_SIDE) return refuse(c, "size too small");
  if (!subregionInside(c)) return refuse(c, "subregion out of bounds");
  if (c->projection == RT_PARALLEL) {
    // The scales divide by the window's width and height.
    if (!(c->window_right != c->window_left) || !std::isfinite(c->window_right - c->window_left) ||
        !(c->window_top != c->window_bottom) || !std::isfinite(c->window_top - c->window_bottom))
      return refuse(c, "window is empty");
    parallelConstants(c);
  } else {
    // The vertical extents and k divide by the aspect.
    if (c->aspect == 0 || !std::isfinite(c->aspect)) return refuse(c, "aspect is zero");
    const float k = perspectiveK(c);
    if (k == 0 || !std::isfinite(k)) return refuse(c, "field of view unusable");
    perspectiveConstants(c, k);
  }
  // Inclusive edges again, hence the + 1. Edges in the wrong order pass subregionInside with a
  // negative span, and it is the minimum side below that has to catch them.
  c->subregion_width = c->subregion_right - c->subregion_left + 1;
  c->subregion_height = c->subregion_top - c->subregion_bottom + 1;
  if (c->subregion_width < RT_CAMERA_MIN_SIDE || c->subregion_height < RT_CAMERA_MIN_SIDE)
    return refuse(c, "subregion too small");
  // Every later buffer is sized from the oversampled picture.
  const int64_t ow = int64_t(c->subregion_width) * c->oversampling;
  const int64_t oh = int64_t(c->subregion_height) * c->oversampling;
  // The two INT_MAX tests come first so that the product is formed only from factors whose product
  // fits 64 bits, and so that the casts below lose nothing.
  if (ow > INT_MAX || oh > INT_MAX || ow * oh > RT_CAMERA_MAX_SAMPLES) return refuse(c, "oversampled picture too large");
  c->oversampled_width = int32_t(ow);
  c->oversampled_height = int32_t(oh);
  return rt_camera_image_plane(c);
}

// Builds the middles of the top left, top right and bottom left pixels of the whole picture in
// camera space and turns them into a world-space origin with two edge vectors. It relies on the
// rotation from rt_camera_view_frame and on sizes and aspect already checked.
int rt_camera_image_plane(rt_camera* c) {
  float corners[3][3];
  if (c->projection == RT_PARALLEL) {
    // The middles of the corner pixels, half a pixel inside the window's
    // edges, as the perspective road's corners are.
    const float dx = (c->window_right - c->window_left) / (2 * float(c->width));
    const float dy = (c->window_top - c->window_bottom) / (2 * float(c->height));
    // Depth 0 puts the plane through the eye itself. For a window from -2 to 2 and a width of 4,
    // dx is 0.5 and the outer middles lie at -1.5 and 1.5.
    const float a[3][3] = {{c->window_left + dx, c->window_top - dy, 0},
                           {c->window_right - dx, c->window_top - dy, 0},
                           {c->window_left + dx, c->window_bottom + dy, 0}};
    std::memcpy(corners, a, sizeof corners);
  } else {
    const float w = float(c->width), h = float(c->height);
    const float half = radiansOf(c->field_of_view / 2);
    float s = std::sin(half);
    if (s == 0) s = kTinySine;
    const float r = w / h;
    // Lengths here are in pixel heights. For 640 x 480, aspect 4/3 and a half angle of pi/4, d is
    // 320 / 1.333 = 240, k is 1 and the corner is at x 319.5, y 239.5.
    const float d = std::cos(half) * (w * 0.5f) / s / r;
    const float k = c->aspect / r;
    const float x = k * (w - 1) / 2, y = (h - 1) / 2;
    const float a[3][3] = {{-x, y, d}, {x, y, d}, {-x, -y, d}};
    std::memcpy(corners, a, sizeof corners);
  }
  float world[3][3];
  // Weighting the rotation's rows by the corner's coordinates applies its transpose, which leads
  // from camera space back to the world; the eye is then added.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      world[i][j] = corners[i][0] * c->rotation[j] + corners[i][1] * c->rotation[3 + j] +
                    corners[i][2] * c->rotation[6 + j] + c->eye[j];
  // The edge vectors join pixel middles, so they span width - 1 and height - 1 steps, not width
  // and height.
  for (int j = 0; j < 3; ++j) {
    c->image_plane[j] = world[0][j];
    c->image_plane[3 + j] = world[1][j] - world[0][j];
    c->image_plane[6 + j] = world[2][j] - world[0][j];
  }
  return 0;
}

// Overwrites without freeing, so it is meant for a store that owns nothing yet.
void rt_fragment_store_init(rt_fragment_store* store) { *store = rt_fragment_store{}; }

// The old contents are freed first and never carried over, so a failed resize leaves an empty
// store. The store must have been initialised before, as the free reads its pointers.
int rt_fragment_store_resize(rt_fragment_store* store, int width, int height) {
  rt_fragment_store_free(store);
  const int64_t cells = int64_t(width) * height;
  // The pool grows with the width only: 640 columns ask for 12800 fragments whatever the height.
  if (width < 0 || height < 0 || cells > INT_MAX || int64_t(width) * kFragmentsPerColumn > INT_MAX) return -1;
  auto* heads = static_cast<int32_t*>(rt_calloc(size_t(cells), sizeof(int32_t)));
  // No cells is a valid size, for which a null block is not a failure.
  if (cells > 0 && !heads) return -1;
  if (rt_fragment_pool_init(&store->pool, width * kFragmentsPerColumn) != 0) {
    // The heads do not belong to the store yet, so nothing else would free them.
    rt_free(heads);
    return -1;
  }
  // Marks each pixel as not rendered, which is what rt_fragment_store_valid looks for.
  for (int64_t i = 0; i < cells; ++i) heads[i] = RT_HEAD_NOT_RENDERED;
  store->heads = heads;
  store->width = width;
  store->height = height;
  store->row_stride = width;
  return 0;
}

// Answers 0 when the kept fragments can be used and -1 when not, so the result must not be read as
// a truth value. Modes 1 and 2 both need each pixel of the subregion rendered; mode 1 also needs
// the store to have exactly the subregion's size.
int rt_fragment_store_valid(const rt_camera* c, const rt_fragment_store* store) {
  if (!c || !store || !store->heads || c->render_mode == 0) return -1;
  const int64_t cells = int64_t(store->width) * store->height;
  if (c->render_mode == 1) {
    if (store->width != c->subregion_width || store->height != c->subregion_height) return -1;
    for (int64_t i = 0; i < cells; ++i)
      if (store->heads[i] == RT_HEAD_NOT_RENDERED) return -1;
    return 0;
  }
  if (c->render_mode == 2) {
    for (int row = 0; row < c->subregion_height; ++row) {
      // Mode 2 finds rows through the stride and offset, so the store may be larger than the
      // subregion: with stride 100 and offset 20, row 2 starts at head 220.
      const int64_t start = int64_t(row) * store->row_stride + store->row_offset;
      // A row the heads do not hold cannot have been rendered.
      if (start < 0 || start + c->subregion_width > cells) return -1;
      for (int x = 0; x < c->subregion_width; ++x)
        if (store->heads[start + x] == RT_HEAD_NOT_RENDERED) return -1;
    }
  }
  return 0;
}

// Frees the contents, not the store itself, which is a member of the camera, and leaves it empty
// and ready for another resize.
void rt_fragment_store_free(rt_fragment_store* store) {
  rt_fragment_pool_free(&store->pool);
  rt_free(store->heads);
  *store = rt_fragment_store{};
}

void rt_row_buckets_init(rt_row_buckets* buckets) { *buckets = rt_row_buckets{}; }

// Drops the old buckets with their polygons, then makes count empty ones; a count of 0 or less
// just leaves none and succeeds.
int rt_row_buckets_reset(rt_row_buckets* buckets, int count) {
  rt_row_buckets_free(buckets);
  if (count <= 0) return 0;
  buckets->buckets = static_cast<rt_polygon**>(rt_calloc(size_t(count), sizeof(rt_polygon*)));
  if (!buckets->buckets) return -1;
  // Set only once the array exists, because the free walks count buckets.
  buckets->count = count;
  return 0;
}

// The buckets own their polygons: each chain is freed along with the polygons' corners. A polygon
// must therefore sit in one bucket only, and not be used after a reset.
void rt_row_buckets_free(rt_row_buckets* buckets) {
  for (int i = 0; i < buckets->count; ++i)
    for (rt_polygon* p = buckets->buckets[i]; p;) {
      // The link is read before the polygon that holds it is freed.
      rt_polygon* next = p->bucket_link;
      rt_free(p->corners);
      rt_free(p);
      p = next;
    }
  rt_free(buckets->buckets);
  rt_free(buckets->entries);
  *buckets = rt_row_buckets{};
}
