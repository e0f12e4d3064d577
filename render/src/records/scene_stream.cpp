// The block layouts of the scene side: cameras, lights, environments,
// styles, render objects (geometry record 0) and the render settings of
// the context.  Every reader reads into a copy of the record and moves it
// over only when the whole block read, so a refused block leaves the
// record as it was; an object's arrays are built apart and swapped in.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kyrelrender/scene.h"
#include "kyrelrender/stream.h"
#include "records/object_marks.h"
#include "records/stream_io.h"

using rt::kAllOnes;

namespace {

// Size in bytes of one word or float as the array code counts it. GeometryReader allocates and
// bounds arrays by it, and arrayBytes sizes them by it.
constexpr int kWord = 4;
constexpr int kVector = 12;
constexpr int kFrameFloats = 12;  // origin 3, matrix 9
constexpr int kFrame = kFrameFloats * kWord;
constexpr int kIdReference = 8;   // presence word and number, at most
constexpr int kWorkName = 256;    // a name reference's work buffer
constexpr int kMatrixSide = 3;

// The writer and the reader of a block share its version constant, so a change of layout has to
// touch both functions and the number together.
constexpr int kCameraVersion = 2;
constexpr int kLightVersion = 1;
constexpr int kEnvVersion = 1;
constexpr int kStyleVersion = 1;
constexpr int kObjectVersion = 2;
constexpr int kSettingsVersion = 1;

// Fixed size reserved for each block, with the closing word of finish counted in. For the camera,
// 25 words and floats make 100 bytes and the closing word 4, which leaves 2 of the 106 for the
// version. A field added to a writer has to be added here too.
constexpr int kCameraBytes = 106;
constexpr int kLightBytes = 182;     // without the material name
constexpr int kEnvBytes = 102;       // without the two names
constexpr int kStyleBytes = 142;     // without the name
constexpr int kObjectBytes = 222;    // without the material name and the arrays
constexpr int kSettingsBytes = 122;
constexpr int kStyleGroups = 3;

// A frame travels as its origin, then its matrix column by column.
void putFrame(rt::Writer& w, const rt_frame* frame) {
  // A record without a frame still writes one, the identity, so the block has the same length and
  // field order either way.
  static const rt_frame kIdentity = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const rt_frame& f = frame ? *frame : kIdentity;
  w.floats(f.origin, 3);
  // The matrix is stored row by row, so the elements leave in the index order 0, 3, 6, 1, 4, 7, 2,
  // 5, 8. getFrame runs the same loops, and changing one alone would transpose each matrix.
  for (int column = 0; column < kMatrixSide; ++column)
    for (int row = 0; row < kMatrixSide; ++row) w.real(f.matrix[row * kMatrixSide + column]);
}

// Fills f directly and may leave it half written on failure, which is why the record readers hand
// in a local frame and not the one the record points to.
bool getFrame(rt::Reader& r, rt_frame* f) {
  if (!r.floats(f->origin, 3)) return false;
  for (int column = 0; column < kMatrixSide; ++column)
    for (int row = 0; row < kMatrixSide; ++row)
      if (!r.real(&f->matrix[row * kMatrixSide + column])) return false;
  return true;
}

// A missing material becomes the empty name, which getMaterial turns back into null.
const char* materialName(const rt_material* m) { return m ? m->name : ""; }

// The sizeof is never evaluated at run time, so a null m does no harm here.
int nameBytes(const rt_material* m) { return rt::paddedStringBytes(materialName(m), sizeof m->name); }

// A material travels by name and is looked up in the reader's context, so it has to be registered
// there before the block is read. If the string can't be read, *material keeps its value.
bool getMaterial(rt::Reader& r, rt_material** material) {
  char name[kWorkName];
  if (!r.string(name, sizeof name)) return false;
  *material = name[0] ? rt_find_material(r.context(), name) : nullptr;
  return true;
}

// An id reference: presence word, then the identifier when present.
template <class T>
void putReference(rt::Writer& w, const T* record, int32_t T::*key) {
  // The number follows only a presence word of 1, so a reference takes one word or two. The sizes
  // above count two, the larger case.
  w.word(record ? 1 : 0);
  if (record) w.word(record->*key);
}

// Looks the number up in the list that starts at head, using the same key member the writer used.
// Any presence word other than 0 counts as present. With 0 no number is read and the result is
// null.
template <class T>
bool getReference(rt::Reader& r, T* head, int32_t T::*key, T** record) {
  int32_t present = 0, value = 0;
  if (!r.word(&present)) return false;
  if (present && !r.word(&value)) return false;
  *record = present ? rt::findByKey(head, key, value) : nullptr;
  return true;
}

// Starts a writer with its bytes reserved; false (with *bytes null, *size
// 0) when memory runs out.
bool reserve(rt_stream* s, int64_t bytes, uint8_t** out, int* size) {
  // The 64-bit sum is tested before it is narrowed to int. An object's arrays can add up to more
  // than an int holds, and that has to end as a failure and not as a small wrapped size.
  if (bytes > INT32_MAX || rt_stream_grow(s, int(bytes)) != 0) {
    rt::handOver(s, -1, out, size);
    return false;
  }
  return true;
}

// Each block ends in a word 0. The readers take it as their last read, and the style reader can
// also meet it early, where an extension group would begin.
int finish(rt_stream* s, rt::Writer& w, uint8_t** bytes, int* size) {
  w.word(0);
  return rt::handOver(s, 0, bytes, size);
}

}  // namespace

// ---- camera ----

int rt_camera_write(rt_camera* c, uint8_t** bytes, int* size) {
  // The block is built in a local stream and leaves it through handOver, on success in finish and
  // on failure in reserve, so bytes and size are handled on both paths.
  rt_stream s{};
  if (!reserve(&s, kCameraBytes, bytes, size)) return -1;
  rt::Writer w(&s);
  w.version(kCameraVersion);
  w.word(c->projection);
  w.floats(c->eye, 3);
  w.floats(c->target, 3);
  w.floats(c->up, 3);
  for (float v : {c->field_of_view, c->aspect, c->near_distance, c->far_distance}) w.real(v);
  w.word(c->oversampling);
  for (float v : {c->window_left, c->window_bottom, c->window_right, c->window_top}) w.real(v);
  // The subregion goes out as right, top, left, bottom, while the window above goes left, bottom,
  // right, top. The reader lists its fields in the same orders.
  for (int32_t v : {c->width, c->height, c->subregion_right, c->subregion_top, c->subregion_left, c->subregion_bottom})
    w.word(v);
  return finish(&s, w, bytes, size);
}

int rt_camera_read(rt_camera* camera, const uint8_t* bytes, int size) {
  rt_stream s = rt::readingStream(bytes, size);
  rt::Reader r(&s, camera->context, "rt_camera_read");
  if (!r.version(kCameraVersion, "unknown camera version %d\n")) return -1;
  // Starting from a copy keeps the members the block doesn't carry, such as the context, as they
  // were when the copy is moved back.
  rt_camera t = *camera;
  r.word(&t.projection);
  r.floats(t.eye, 3);
  r.floats(t.target, 3);
  r.floats(t.up, 3);
  for (float* v : {&t.field_of_view, &t.aspect, &t.near_distance, &t.far_distance}) r.real(v);
  r.word(&t.oversampling);
  for (float* v : {&t.window_left, &t.window_bottom, &t.window_right, &t.window_top}) r.real(v);
  for (int32_t* v : {&t.width, &t.height, &t.subregion_right, &t.subregion_top, &t.subregion_left, &t.subregion_bottom})
    r.word(v);
  int32_t end = 0;
  // The field reads above drop their results, so this last read decides for the whole block. That
  // relies on a Reader that has failed once going on failing.
  if (!r.word(&end)) return -1;
  // All the camera's change bits are set, since the block may have replaced any of the fields.
  t.change_mask = kAllOnes;
  *camera = t;
  return 0;
}

// ---- light ----

int rt_light_write(rt_light* l, uint8_t** bytes, int* size) {
  rt_stream s{};
  // The name's length varies, so its padded size is added to the fixed part. materialName supplies
  // the text both here and in the write below, which keeps the two in step.
  if (!reserve(&s, kLightBytes + nameBytes(l->material), bytes, size)) return -1;
  rt::Writer w(&s);
  w.version(kLightVersion);
  w.word(l->kind);
  w.floats(l->position, 3);
  w.floats(l->target, 3);
  w.floats(l->up, 3);
  for (float v : {l->cone_angle, l->inner_cone_angle, l->intensity, l->range}) w.real(v);
  w.floats(l->colour, 3);
  w.real(l->shadow_strength);
  w.word(l->shadow_softness);
  w.word(l->map_size);
  w.real(l->shadow_bias);
  w.real(l->filter_width);
  w.word(l->sample_limit);
  w.word(l->extra_int);
  for (float v : {l->extra_float, l->ray_jitter, l->map_jitter}) w.real(v);
  w.word(l->shadow_method);
  w.real(l->radius);
  w.word(l->on);
  w.real(l->map_field_of_view);
  w.word(l->two_sided);
  putFrame(w, l->frame);
  w.string(materialName(l->material), RT_NAME_SIZE);
  return finish(&s, w, bytes, size);
}

int rt_light_read(rt_light* light, const uint8_t* bytes, int size) {
  rt_stream s = rt::readingStream(bytes, size);
  rt::Reader r(&s, light->context, "rt_light_read");
  if (!r.version(kLightVersion, "unknown light version %d\n")) return -1;
  rt_light t = *light;
  // Copying the light copies only its frame pointer, so t.frame still points to the live frame.
  // The block's frame is therefore read apart.
  rt_frame frame{};
  r.word(&t.kind);
  r.floats(t.position, 3);
  r.floats(t.target, 3);
  r.floats(t.up, 3);
  for (float* v : {&t.cone_angle, &t.inner_cone_angle, &t.intensity, &t.range}) r.real(v);
  r.floats(t.colour, 3);
  r.real(&t.shadow_strength);
  r.word(&t.shadow_softness);
  r.word(&t.map_size);
  r.real(&t.shadow_bias);
  r.real(&t.filter_width);
  r.word(&t.sample_limit);
  r.word(&t.extra_int);
  for (float* v : {&t.extra_float, &t.ray_jitter, &t.map_jitter}) r.real(v);
  r.word(&t.shadow_method);
  r.real(&t.radius);
  r.word(&t.on);
  r.real(&t.map_field_of_view);
  r.word(&t.two_sided);
  getFrame(r, &frame);
  // Only the copy's pointer changes here. The light keeps its old material if the rest of the
  // block is refused.
  getMaterial(r, &t.material);
  int32_t end = 0;
  if (!r.word(&end)) return -1;
  // Written only now that the closing word has been read, because this store reaches the live
  // frame even before the record is moved over. A light without a frame drops the values, and none
  // is allocated for it.
  if (t.frame) *t.frame = frame;
  t.change_mask = kAllOnes;
  *light = t;
  return 0;
}

// ---- environment ----

int rt_env_write(rt_env* e, uint8_t** bytes, int* size) {
  rt_stream s{};
  // Two strings of varying length sit in this block, the material name and the image name, and
  // both are counted before anything is written.
  const int names = nameBytes(e->material) + rt::paddedStringBytes(e->image_name, sizeof e->image_name);
  if (!reserve(&s, kEnvBytes + names, bytes, size)) return -1;
  rt::Writer w(&s);
  w.version(kEnvVersion);
  w.floats(e->background, 3);
  w.floats(e->fog_colour, 3);
  w.word(e->fog_kind);
  for (float v : {e->fog_start, e->fog_end, e->fog_density}) w.real(v);
  w.word(e->fit_flags);
  w.word(e->lookup_flags);
  // Here the material name comes before the frame, the reverse of the light block.
  w.string(materialName(e->material), RT_NAME_SIZE);
  putFrame(w, e->frame);
  w.string(e->image_name, sizeof e->image_name);
  return finish(&s, w, bytes, size);
}

int rt_env_read(rt_env* env, const uint8_t* bytes, int size) {
  rt_stream s = rt::readingStream(bytes, size);
  rt::Reader r(&s, env->context, "rt_env_read");
  if (!r.version(kEnvVersion, "unknown env version %d\n")) return -1;
  rt_env t = *env;
  rt_frame frame{};
  r.floats(t.background, 3);
  r.floats(t.fog_colour, 3);
  r.word(&t.fog_kind);
  for (float* v : {&t.fog_start, &t.fog_end, &t.fog_density}) r.real(v);
  r.word(&t.fit_flags);
  r.word(&t.lookup_flags);
  getMaterial(r, &t.material);
  getFrame(r, &frame);
  r.string(t.image_name, sizeof t.image_name);
  int32_t end = 0;
  if (!r.word(&end)) return -1;
  // As with the light, t.frame is the live frame, so it has to wait until the whole block has been
  // accepted.
  if (t.frame) *t.frame = frame;
  t.change_mask = kAllOnes;
  *env = t;
  return 0;
}

// ---- style ----

int rt_style_write(rt_style* st, uint8_t** bytes, int* size) {
  rt_stream s{};
  if (!reserve(&s, kStyleBytes + rt::paddedStringBytes(st->name, sizeof st->name), bytes, size)) return -1;
  rt::Writer w(&s);
  w.version(kStyleVersion);
  w.word(st->type);
  w.floats(st->colour_b, 3);
  w.floats(st->colour_c, 3);
  w.floats(st->colour_d, 3);
  for (int32_t v : {st->outline_mode, st->jitter_mode, st->seed, st->option_a, st->option_b, st->silhouette_lines,
                    st->hidden_lines, st->word_25})
    w.word(v);
  w.string(st->name, sizeof st->name);
  for (int32_t v : {st->option_g, st->option_h, st->option_i}) w.word(v);
  w.floats(st->colour_a, 3);
  for (float v : {st->crease_angle, st->line_width, st->jitter}) w.real(v);
  // The three extension groups, each led by a word 1. With the closing word the tail reads 1,
  // option_c, 1, ramp_kind, 1, option_d, option_e, 0.
  w.word(1);
  w.word(st->option_c);
  w.word(1);
  w.word(st->ramp_kind);
  w.word(1);
  w.word(st->option_d);
  w.word(st->option_e);
  return finish(&s, w, bytes, size);
}

int rt_style_read(rt_style* style, const uint8_t* bytes, int size) {
  rt_stream s = rt::readingStream(bytes, size);
  rt::Reader r(&s, style->context, "rt_style_read");
  if (!r.version(kStyleVersion, "unknown style version %d\n")) return -1;
  // The copy also supplies the values of extension groups that a shorter block leaves out.
  rt_style t = *style;
  r.word(&t.type);
  r.floats(t.colour_b, 3);
  r.floats(t.colour_c, 3);
  r.floats(t.colour_d, 3);
  for (int32_t* v : {&t.outline_mode, &t.jitter_mode, &t.seed, &t.option_a, &t.option_b, &t.silhouette_lines,
                     &t.hidden_lines, &t.word_25})
    r.word(v);
  r.string(t.name, sizeof t.name);
  for (int32_t* v : {&t.option_g, &t.option_h, &t.option_i}) r.word(v);
  r.floats(t.colour_a, 3);
  for (float* v : {&t.crease_angle, &t.line_width, &t.jitter}) r.real(v);
  // Extension groups in their order, each introduced by a word that is not
  // 0; a 0 in its place was the terminator word.
  int32_t* const groups[kStyleGroups][2] = {
      {&t.option_c, nullptr}, {&t.ramp_kind, nullptr}, {&t.option_d, &t.option_e}};
  // A tail of 1, option_c, 0 sets option_c and stops at the second group. ramp_kind, option_d and
  // option_e then keep the values the style had, and ended records that the closing word is
  // already used up.
  bool ended = false;
  for (const auto& group : groups) {
    int32_t introduced = 0;
    if (!r.word(&introduced)) return -1;
    if (!introduced) {
      ended = true;
      break;
    }
    // Groups of one field are padded with null to fit the table, and the null entry reads nothing.
    for (int32_t* field : group)
      if (field) r.word(field);
  }
  int32_t end = 0;
  // The closing word is still to come only when all three groups were there. Reading it after an
  // early 0 would run past the end of a valid block.
  if (!ended && !r.word(&end)) return -1;
  // The field reads above drop their results, so the reader's own state is asked once more before
  // the style is replaced.
  if (!r.ok()) return -1;
  t.flags = kAllOnes;
  *style = t;
  return 0;
}

// ---- render object ----

namespace {

// A raw array: its count word, then its elements; the word 0 alone when
// the array is missing or its count is 0.
void putArray(rt::Writer& w, const void* array, int32_t count, int per) {
  // This is the same test as in arrayBytes, so what is reserved and what is written agree. The
  // count word itself belongs to the fixed part of the block.
  if (!array || count <= 0) {
    w.word(0);
    return;
  }
  w.word(count);
  // The product is taken in int. It can't overflow, because reserve has already refused any object
  // whose arrays pass INT32_MAX bytes in total.
  w.raw(array, count * per);
}

// Worked out in 64 bits: 200,000,000 points of 3 floats come to 2,400,000,000 bytes, more than an
// int holds, and reserve has to see the true figure to refuse it.
int64_t arrayBytes(const void* array, int32_t count, int per) {
  return array && count > 0 ? int64_t(count) * per * kWord : 0;
}

// A counted list (n, then n indices, for each item) walked from its start:
// `items` items (all the list holds, for -1) inside length ints, every index
// in 0 .. table - 1.
bool listFits(const int32_t* list, int32_t length, int32_t items, int32_t table) {
  // With the list 3 0 1 2 3 2 1 3, length 8 and table 4, the walk goes from 0 to 4 to 8 and
  // accepts two items. Asking for three fails, as the third would start at 8. When items is given,
  // ints left over after the last item are allowed.
  int64_t at = 0;
  for (int32_t item = 0; items < 0 ? at < length : item < items; ++item) {
    if (at >= length) return false;
    const int32_t n = list[at];
    // at is 64 bits wide, so a huge n makes the sum large instead of wrapping it past the test.
    if (n < 0 || at + 1 + n > length) return false;
    for (int32_t i = 0; i < n; ++i)
      if (list[at + 1 + i] < 0 || list[at + 1 + i] >= table) return false;
    at += 1 + int64_t(n);
  }
  return true;
}

// Frees the arrays of a record read apart (nothing else of it is owned).
void freeArrays(rt_geometry* g) {
  // Every array that readGeometry can fill has to be listed here, or a refused block would leak
  // it. The caller starts from a zeroed record, so arrays not reached yet are null.
  for (void* array : {static_cast<void*>(g->points), static_cast<void*>(g->vertex_normals),
                      static_cast<void*>(g->point_vectors), static_cast<void*>(g->point_uvs),
                      static_cast<void*>(g->light_factors), static_cast<void*>(g->face_list),
                      static_cast<void*>(g->face_normals), static_cast<void*>(g->normals),
                      static_cast<void*>(g->normal_indices), static_cast<void*>(g->uvs),
                      static_cast<void*>(g->uv_indices)})
    rt_free(array);
}

// Reads geometry record 0's counts and arrays into g (arrays from the
// allocation functions); false with the reason in the message.
class GeometryReader {
 public:
  // Keeps a reference only, so the Reader has to outlive this object.
  explicit GeometryReader(rt::Reader& r) : r_(r) {}

  // Refuses negative values at once, so the comparisons, allocations and list walks that follow
  // can take the counts as 0 or more.
  bool count(int32_t* v, const char* what) {
    if (!r_.word(v)) return false;
    if (*v >= 0) return true;
    return refuse("%s is negative (%d)", what, *v);
  }

  // A count word 0, or the governing count followed by its elements.
  bool array(void** array, int32_t governing, int per, const char* what) {
    int32_t n = 0;
    if (!r_.word(&n)) return false;
    // A 0 is accepted whatever the governing count is, and the array pointer stays null.
    if (n == 0) return true;
    // The governing count has already passed count, so this equality also rules out a negative n.
    if (n != governing) return refuse("%s: count word %d, count %d", what, n, governing);
    const int64_t elements = int64_t(n) * per;
    // Tested before allocating, so a short block with a huge count can't ask for a huge buffer. It
    // also keeps elements within the int range needed by the raw read below.
    if (elements * kWord > r_.left()) return refuse("%s: %d items pass the bytes left", what, n);
    // Every byte is copied over at once: no zeroing (the realloc hook on null).
    *array = rt_realloc(nullptr, size_t(elements) * kWord);
    if (!*array) return refuse("%s: out of memory for %d items", what, n);
    // The buffer is already stored in the record if this read fails, and freeArrays releases it
    // from there.
    return r_.raw(*array, int(elements));
  }

  // The format takes the text first, then up to two numbers. A format that uses only one leaves b
  // unread.
  bool refuse(const char* format, const char* what, int a, int b = 0) {
    // After a failed read the first reason stands, and a later refusal doesn't replace it.
    if (!r_.ok()) return false;
    char reason[RT_MESSAGE_SIZE / 2];
    std::snprintf(reason, sizeof reason, format, what, a, b);
    return r_.refuse(reason);
  }

 private:
  rt::Reader& r_;
};

// Stops at the first failure and leaves whatever arrays it has allocated in g for the caller to
// free. The order of the reads is the order in which rt_object_write puts the parts.
bool readGeometry(rt::Reader& r, rt_geometry* g) {
  GeometryReader in(r);
  // Gives array() the address of the typed member itself, so the buffer lands in the record even
  // when a later step fails.
  auto vp = [](auto*& array) -> void** { return reinterpret_cast<void**>(&array); };
  if (!in.count(&g->point_count, "the point count") || !in.count(&g->point_capacity, "the point capacity"))
    return false;
  // The arrays are allocated for exactly point_count items, so a larger capacity would promise
  // room that isn't there.
  if (g->point_capacity > g->point_count)
    return in.refuse("%s %d passes the point count %d", "the point capacity", g->point_capacity, g->point_count);
  const int32_t p = g->point_count;
  if (!in.array(vp(g->points), p, 3, "points") || !in.array(vp(g->vertex_normals), p, 3, "vertex normals") ||
      !in.array(vp(g->point_vectors), p, 3, "point vectors") || !in.array(vp(g->point_uvs), p, 2, "point uvs") ||
      !in.array(vp(g->light_factors), p, 1, "light factors"))
    return false;
  if (!in.count(&g->face_count, "the face count") || !in.count(&g->face_list_capacity, "the face list capacity") ||
      !in.count(&g->face_list_length, "the face list length") || !r.word(&g->face_type) ||
      !in.count(&g->face_capacity, "the face array capacity"))
    return false;
  // The face list is counted by its capacity and not by the length in use, so the unused tail
  // travels as well.
  if (!in.array(vp(g->face_list), g->face_list_capacity, 1, "the face list") ||
      !in.array(vp(g->face_normals), g->face_count, 3, "face normals"))
    return false;
  if (!in.count(&g->normal_count, "the normal count") || !r.word(&g->normal_type) ||
      !in.count(&g->normal_index_capacity, "the normal index capacity") ||
      !in.count(&g->normal_index_length, "the normal index length") ||
      !in.array(vp(g->normals), g->normal_count, 3, "normals") ||
      !in.array(vp(g->normal_indices), g->normal_index_capacity, 1, "the normal index list"))
    return false;
  if (!in.count(&g->uv_count, "the uv count") || !r.word(&g->uv_type) ||
      !in.count(&g->uv_index_capacity, "the uv index capacity") ||
      !in.count(&g->uv_index_length, "the uv index length") || !in.array(vp(g->uvs), g->uv_count, 2, "uvs") ||
      !in.array(vp(g->uv_indices), g->uv_index_capacity, 1, "the uv index list"))
    return false;
  // The lists against their lengths and the tables they index.
  const struct {
    const char* what;
    const int32_t* list;
    int32_t capacity, length, items, table;
  } lists[] = {
      {"the face list", g->face_list, g->face_list_capacity, g->face_list_length, g->face_count, p},
      {"the normal index list", g->normal_indices, g->normal_index_capacity, g->normal_index_length, -1,
       g->normal_count},
      {"the uv index list", g->uv_indices, g->uv_index_capacity, g->uv_index_length, -1, g->uv_count},
  };
  for (const auto& l : lists) {
    // Has to come before the walk. The buffer holds capacity ints and listFits reads up to length,
    // so a longer length would read past the buffer.
    if (l.length > l.capacity) return in.refuse("%s: length %d passes its capacity %d", l.what, l.length, l.capacity);
    if (l.list && !listFits(l.list, l.length, l.items, l.table))
      return in.refuse("%s: an item passes the list's %d ints or an index passes its table of %d", l.what, l.length,
                       l.table);
  }
  // The same rule as for the points: the face normals were allocated for face_count items and no
  // more.
  if (g->face_capacity > g->face_count)
    return in.refuse("%s %d passes the face count %d", "the face array capacity", g->face_capacity, g->face_count);
  return r.ok();
}

}  // namespace

int rt_object_write(rt_object* o, uint8_t** bytes, int* size) {
  const rt_geometry& g = o->geometry[0];
  // When the capacity is below the count, the point arrays go out as missing, each as a lone 0,
  // while the count itself is still written. The face normals follow the same rule with f.
  const int32_t p = g.point_capacity >= g.point_count ? g.point_count : 0;
  const int32_t f = g.face_capacity >= g.face_count ? g.face_count : 0;
  // One table serves both the size sum and the writes below, which pick the rows by number. Moving
  // a row means changing those numbers too.
  const struct {
    const void* array;
    int32_t count;
    int per;
  } arrays[] = {{g.points, p, 3},         {g.vertex_normals, p, 3},      {g.point_vectors, p, 3},
                {g.point_uvs, p, 2},      {g.light_factors, p, 1},       {g.face_list, g.face_list_capacity, 1},
                {g.face_normals, f, 3},   {g.normals, g.normal_count, 3}, {g.normal_indices, g.normal_index_capacity, 1},
                {g.uvs, g.uv_count, 2},   {g.uv_indices, g.uv_index_capacity, 1}};
  int64_t reserved = kObjectBytes + nameBytes(o->material);
  for (const auto& a : arrays) reserved += arrayBytes(a.array, a.count, a.per);
  rt_stream s{};
  if (!reserve(&s, reserved, bytes, size)) return -1;
  rt::Writer w(&s);
  w.version(kObjectVersion);
  w.real(o->shadow_cast_factor);
  w.real(o->shadow_receive_factor);
  w.word(o->smooth);
  w.word(o->render_flags);
  w.string(materialName(o->material), RT_NAME_SIZE);
  putReference(w, o->style, &rt_style::id);
  putFrame(w, o->texture_transform);
  w.word(g.point_count);
  w.word(g.point_capacity);
  for (int i = 0; i < 5; ++i) putArray(w, arrays[i].array, arrays[i].count, arrays[i].per);
  for (int32_t v : {g.face_count, g.face_list_capacity, g.face_list_length, g.face_type, g.face_capacity}) w.word(v);
  putArray(w, arrays[5].array, arrays[5].count, 1);
  putArray(w, arrays[6].array, arrays[6].count, 3);
  for (int32_t v : {g.normal_count, g.normal_type, g.normal_index_capacity, g.normal_index_length}) w.word(v);
  putArray(w, arrays[7].array, arrays[7].count, 3);
  putArray(w, arrays[8].array, arrays[8].count, 1);
  for (int32_t v : {g.uv_count, g.uv_type, g.uv_index_capacity, g.uv_index_length}) w.word(v);
  putArray(w, arrays[9].array, arrays[9].count, 2);
  putArray(w, arrays[10].array, arrays[10].count, 1);
  return finish(&s, w, bytes, size);
}

int rt_object_read(rt_object* object, const uint8_t* bytes, int size) {
  rt_stream s = rt::readingStream(bytes, size);
  rt::Reader r(&s, object->context, "rt_object_read");
  if (!r.version(kObjectVersion, "unknown object version %d\n")) return -1;
  // The object is not copied as the other records are. Its plain fields wait in locals and its
  // mesh in g until the whole block has been read.
  float cast = 0, receive = 0;
  int32_t smooth = 0, renderFlags = 0;
  rt_material* material = nullptr;
  rt_style* style = nullptr;
  rt_frame frame{};
  r.real(&cast);
  r.real(&receive);
  r.word(&smooth);
  r.word(&renderFlags);
  getMaterial(r, &material);
  // The style has to be in the context's list before the object is read. An object without a
  // context searches an empty list.
  getReference(r, object->context ? object->context->styles : nullptr, &rt_style::id, &style);
  getFrame(r, &frame);
  // Zeroed so that freeArrays finds null in each array that the reading never reached.
  rt_geometry g{};
  int32_t end = 0;
  if (!readGeometry(r, &g) || !r.word(&end)) {
    freeArrays(&g);
    return -1;
  }
  rt_geometry& mesh = object->geometry[0];
  // From here on nothing can refuse the block, so the old mesh may go.
  rt_clear_geometry(&mesh);
  // Taken after the clearing, for the three members that the block doesn't carry and that are put
  // back below.
  const rt_geometry kept = mesh;
  // The plain copy hands the arrays over to the object. g must not be freed after this, as both
  // records hold the same pointers.
  mesh = g;
  mesh.context = kept.context;
  mesh.two_sided = kept.two_sided;
  mesh.first_face_number = kept.first_face_number;
  mesh.flags = kAllOnes;
  object->shadow_cast_factor = cast;
  object->shadow_receive_factor = receive;
  object->smooth = smooth;
  object->render_flags = renderFlags;
  // The first range material is kept equal to the object's own material.
  object->material = object->range_materials[0] = material;
  if (object->texture_transform) *object->texture_transform = frame;
  // Compared before the new style is stored, since afterwards the two would always be equal.
  const bool restyled = object->style != style;
  object->style = style;
  if (restyled) rt::styleChanged(object);
  object->flags = kAllOnes;
  // Set whether or not the style changed, because the mesh itself is new.
  if (object->context) object->context->change_flags |= RT_SCENE_BOUNDS_STALE;
  rt_lights_invalidate(object->context);
  return 0;
}

// ---- render settings ----

int rt_context_write_settings(rt_context* c, uint8_t** bytes, int* size) {
  rt_stream s{};
  if (!reserve(&s, kSettingsBytes, bytes, size)) return -1;
  rt::Writer w(&s);
  w.version(kSettingsVersion);
  w.real(c->time);
  // These bytes hold no setting. The reader skips the same widths, here and after context_flags,
  // so the later fields stay in place.
  w.zeros(2 * kWord);
  for (uint32_t v : c->render_settings_1_2) w.word(int32_t(v));
  w.word(c->context_flags);
  w.zeros(kWord);
  w.word(c->style_smoothing);
  for (uint32_t v : c->render_settings_3_8) w.word(int32_t(v));
  w.word(c->unpremultiply);
  w.word(c->max_refraction_depth);
  w.word(c->max_reflection_depth);
  w.floats(c->refraction_thresholds, 3);
  w.floats(c->reflection_thresholds, 3);
  // The three records go by number, not by content, so a settings block makes sense only in a
  // context that holds them already.
  putReference(w, c->camera, &rt_camera::number);
  putReference(w, c->environment, &rt_env::number);
  putReference(w, c->light, &rt_light::number);
  return finish(&s, w, bytes, size);
}

int rt_context_read_settings(rt_context* c, const uint8_t* bytes, int size) {
  rt_stream s = rt::readingStream(bytes, size);
  rt::Reader r(&s, c, "rt_context_read_settings");
  if (!r.version(kSettingsVersion, "unknown camera version %d\n")) return -1;
  float time = 0;
  // Sized from the members themselves, so the loops and the memcpy calls below follow if those
  // arrays change length.
  uint32_t settings12[std::size(c->render_settings_1_2)];
  uint32_t settings38[std::size(c->render_settings_3_8)];
  int32_t flags = 0, smoothing = 0, unpremultiply = 0, refraction = 0, reflection = 0, end = 0;
  float refractionThresholds[3], reflectionThresholds[3];
  rt_camera* camera = nullptr;
  rt_env* environment = nullptr;
  rt_light* light = nullptr;
  // The stream reads signed words. The bits pass through an int32_t and are cast back, which
  // undoes the cast in the writer.
  const auto word32 = [&r](uint32_t* v) {
    int32_t bits = 0;
    r.word(&bits);
    *v = uint32_t(bits);
  };
  r.real(&time);
  r.skip(2 * kWord);
  for (uint32_t& v : settings12) word32(&v);
  r.word(&flags);
  r.skip(kWord);
  r.word(&smoothing);
  for (uint32_t& v : settings38) word32(&v);
  r.word(&unpremultiply);
  r.word(&refraction);
  r.word(&reflection);
  r.floats(refractionThresholds, 3);
  r.floats(reflectionThresholds, 3);
  // Each is looked up in this context's own list. A reference written as absent gives null, and
  // that null replaces the current camera, environment or light below.
  getReference(r, c->cameras, &rt_camera::number, &camera);
  getReference(r, c->environments, &rt_env::number, &environment);
  getReference(r, c->lights, &rt_light::number, &light);
  // Up to this point the context is untouched. All the stores come after the last read, so a
  // refused block changes no setting.
  if (!r.word(&end)) return -1;
  c->time = time;
  std::memcpy(c->render_settings_1_2, settings12, sizeof settings12);
  std::memcpy(c->render_settings_3_8, settings38, sizeof settings38);
  c->context_flags = flags;
  c->style_smoothing = smoothing;
  c->unpremultiply = unpremultiply;
  c->max_refraction_depth = refraction;
  c->max_reflection_depth = reflection;
  std::memcpy(c->refraction_thresholds, refractionThresholds, sizeof refractionThresholds);
  std::memcpy(c->reflection_thresholds, reflectionThresholds, sizeof reflectionThresholds);
  c->camera = camera;
  c->environment = environment;
  c->light = light;
  // Sets every change bit, as any of the settings may have changed.
  c->change_flags = -1;
  return 0;
}
