// The supersampled pass, the renderer's normal picture pass: n x n samples
// per pixel (n the camera's oversampling), visibility per sample by a
// depth buffer, each visible sample shaded at once; every n sample rows are
// filtered down to one output row.  With the camera's fragment-transparency
// flag set every sample keeps a front-to-back fragment list instead (an
// opaque fragment drops what lies behind it), composited over the
// background before filtering.  The pass also fills the camera's kept depth
// and object-id images.
//
// Scratch rows hold the n sample rows of one output row; they and the
// fragment pool are allocated once per render.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "kyrelrender/driver.h"
#include "kyrelrender/env.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/rmath.h"
#include "raster/passes.h"
#include "math/vec3.h"

namespace {

// Fragments the pool of a fragment-mode render starts with, per sample of
// a row.
constexpr int kFragmentsPerSample = 10;

// Quick preview shading: a head light of this strength over an ambient
// floor, and a highlight whose width this constant sets.
constexpr float kPreviewDiffuse = 0.8f;
constexpr float kPreviewAmbient = 0.2f;
constexpr float kPreviewHighlight = 120;

using rt::dot3;

// The sample's colour from the material alone, without layers or lights:
// a constant material shows its colour; any other is lit by the camera's
// head light (0.2 of its colour while the camera has none).
void previewShade(rt_shading_record* r) {
  const rt_material* m = r->material;
  float* out = r->result_colour;
  if (!m) {
    std::fill(out, out + 3, 0.0f);
    out[3] = 1;
    std::fill(r->properties.transmission_term, r->properties.transmission_term + 3, 0.0f);
    return;
  }
  std::memcpy(r->properties.transmission_term, m->properties.transmission_term, sizeof m->properties.transmission_term);
  out[3] = m->properties.opacity;
  if (m->properties.shading_model == RT_SHADING_FLAT) {
    std::memcpy(out, m->properties.colour, sizeof m->properties.colour);
    return;
  }
  const rt_camera* camera = r->camera;
  const float lit = dot3(r->normal, camera->preview_light_direction);
  float factor = kPreviewAmbient, highlight = 0;
  if (lit >= 0) {
    const float s = dot3(camera->preview_half_vector, r->normal);
    factor = kPreviewDiffuse * lit + kPreviewAmbient;
    if (s > RT_MATH_TINY) highlight = s / (s + (kPreviewHighlight - kPreviewHighlight * s));
  }
  for (int k = 0; k < 3; ++k) out[k] = std::min(1.0f, factor * m->properties.colour[k] + highlight);
}

// A filtered channel value in 0 .. 255 as a byte, rounded.
unsigned char roundedByte(float v) {
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<unsigned char>(v + 0.5f);
}

// The sample's slot in the sub-row being rendered.
size_t sampleAt(const rt_shading_record* r, int x) { return size_t(r->subrow_counter) * size_t(r->width) + size_t(x); }

// Depth test passed at column x: shades the sample when the polygon's
// side toward the viewer may be drawn, into the sub-row's colours or the
// sample's fragment list.
bool shadeSample(rt_shading_record* r, rt_polygon* p, const float* values, float z, int x, float* depthRow,
                 int32_t* idRow) {
  const rt_camera* camera = r->camera;
  r->sample_column = x;
  r->sample_valid = 1;
  if (!(p->drawn_sides & rt::readSample(r, p, values, z))) return true;
  depthRow[x] = std::min(depthRow[x], z);
  rt::faceViewer(r);
  rt::startPrimary(r, p->object, p->face_index, p->object->ray_epsilon, p->object->ray_epsilon);
  r->material = p->material;
  r->face_sides = p->drawn_sides;
  if (idRow) idRow[x] = p->face_index + p->object->first_face_number;
  if (camera->quick_preview)
    previewShade(r);
  else if (rt_shade(r) != 0)
    return false;
  if (!camera->fragment_transparency_flag) {
    unsigned char* c = r->subrow_colours + 4 * sampleAt(r, x);
    for (int k = 0; k < 4; ++k) c[k] = rt::colourByte(r->result_colour[k]);
    return true;
  }
  int32_t& head = r->subrow_heads[sampleAt(r, x)];
  const int newHead = rt_fragment_insert_opaque(&r->own_pool, head, r);
  if (newHead < 0) {
    rt_set_message(r->context, "rt_render: out of memory for the fragments of sample row %d", r->sample_row);
    return false;
  }
  head = newHead;
  return true;
}

// The pass's span routine over the current sub-row: each column the span
// covers is tested against the sample row's depth (strictly nearer), or
// with fragments against what the sample's list already hides, and shaded
// where it is seen.  False once shading or a fragment failed.
bool rt_shade_span(rt_shading_record* r, rt_polygon* p, const float* left, const float* right, float* depthRow,
                   int32_t* idRow) {
  const bool fragments = r->camera->fragment_transparency_flag != 0;
  return rt::walkSpan(r, p, left, right, [&](int x, const float* values, float z) {
    const bool visible =
        fragments ? rt_fragment_visible(&r->own_pool, z, r->subrow_heads[sampleAt(r, x)]) != 0 : depthRow[x] > z;
    return !visible || shadeSample(r, p, values, z, x, depthRow, idRow);
  });
}

class SupersamplePass : public rt::RowPass {
 public:
  explicit SupersamplePass(rt_shading_record* r)
      : r_(r),
        camera_(r->camera),
        n_(r->oversampling),
        width_(r->width),
        fragments_(camera_->fragment_transparency_flag != 0) {}
  ~SupersamplePass() override {
    rt_free(depths_);
    rt_free(ids_);
    rt_free(out_);
    rt_free(r_->subrow_colours);
    rt_free(r_->subrow_heads);
    rt_fragment_pool_free(&r_->own_pool);
    r_->subrow_colours = nullptr;
    r_->subrow_heads = nullptr;
    r_->fragment_pool = nullptr;
  }
  SupersamplePass(const SupersamplePass&) = delete;
  SupersamplePass& operator=(const SupersamplePass&) = delete;

  int run() {
    if (!allocate()) return -1;
    return rt::walkRows(r_, *this);
  }

  bool beginRow(int row) override {
    r_->sample_row = row;
    const size_t at = size_t(r_->subrow_counter) * size_t(width_);
    depthRow_ = depths_ + at;
    idRow_ = ids_ ? ids_ + at : nullptr;
    rt::positionKeptRows(camera_, r_->output_row);
    rt_fill_words(depthRow_, width_, rt::kFarDepth);
    if (idRow_) rt_fill_words(idRow_, width_, rt::kNoObjectId);
    if (fragments_) {
      rt_fill_words(r_->subrow_heads + at, width_, -1);
      return true;
    }
    unsigned char* colours = r_->subrow_colours + 4 * at;
    const rt_env* env = r_->environment;
    for (int x = 0; x < width_; ++x) {
      float bg[4];
      rt::background(env, x + n_ * camera_->subregion_left, row + n_ * camera_->subregion_bottom, bg);
      for (int k = 0; k < 4; ++k) colours[4 * x + k] = rt::colourByte(bg[k]);
    }
    return true;
  }

  bool span(rt_polygon* p, int, const float* left, const float* right) override {
    return rt_shade_span(r_, p, left, right, depthRow_, idRow_);
  }

  bool finishRow(int) override {
    if (++r_->subrow_counter < n_) return true;
    if (fragments_)
      filterFragments();
    else
      filterColours();
    rt_deliver_row(r_->context, out_, width_ / n_, r_->output_row);
    if (fragments_) rt_fragment_pool_reset(&r_->own_pool);
    keepImages();
    r_->subrow_counter = 0;
    ++r_->output_row;
    return true;
  }

 private:
  bool allocate() {
    const size_t cells = size_t(n_) * size_t(width_);
    const int64_t fragments = fragments_ ? int64_t(cells) * kFragmentsPerSample : 0;
    depths_ = static_cast<float*>(rt_calloc(cells, sizeof(float)));
    if (camera_->kept_image_flags & RT_KEPT_OBJECT_IDS)
      ids_ = static_cast<int32_t*>(rt_calloc(cells, sizeof(int32_t)));
    out_ = static_cast<unsigned char*>(rt_calloc(size_t(width_), 4));
    if (fragments_)
      r_->subrow_heads = static_cast<int32_t*>(rt_calloc(cells, sizeof(int32_t)));
    else
      r_->subrow_colours = static_cast<unsigned char*>(rt_calloc(cells, 4));
    const bool poolMade = fragments <= INT_MAX && rt_fragment_pool_init(&r_->own_pool, int(fragments)) == 0;
    if (!depths_ || (!ids_ && (camera_->kept_image_flags & RT_KEPT_OBJECT_IDS)) || !out_ ||
        (fragments_ ? !r_->subrow_heads : !r_->subrow_colours) || !poolMade) {
      rt_set_message(r_->context, "rt_render: out of memory for the sample rows of %d x %d samples", width_, n_);
      return false;
    }
    r_->fragment_pool = &r_->own_pool;
    r_->subrow_counter = 0;
    r_->output_row = 0;
    return rt::prepareKeptImages(camera_, width_ / n_, r_->height / n_) == 0;
  }

  // Samples of output pixel k in the filters' order: column by column, and
  // within a column sample row by sample row.
  template <class Visit>
  void forEachSample(int k, Visit visit) const {
    for (int c = 0; c < n_; ++c)
      for (int s = 0; s < n_; ++s) visit(size_t(s) * size_t(width_) + size_t(k * n_ + c), k * n_ + c, s);
  }

  void filterColours() {
    const unsigned char* colours = r_->subrow_colours;
    const int samples = n_ * n_;
    const float inverse = 1.0f / float(samples);
    for (int k = 0; k < width_ / n_; ++k)
      for (int ch = 0; ch < 4; ++ch) {
        int64_t sum = 0;
        forEachSample(k, [&](size_t at, int, int) { sum += colours[4 * at + ch]; });
        unsigned char v;
        if (n_ == 1)
          v = static_cast<unsigned char>(sum);
        else if (n_ == 2)
          v = static_cast<unsigned char>(sum >> 2);
        else if (n_ == 3)
          v = static_cast<unsigned char>(sum / 9);
        else
          v = static_cast<unsigned char>(float(sum) * inverse);
        out_[4 * k + ch] = v;
      }
  }

  void filterFragments() {
    const float scale = 255.0f / float(n_ * n_);
    const int firstRow = r_->output_row * n_;
    for (int k = 0; k < width_ / n_; ++k) {
      float sum[4] = {0, 0, 0, 0};
      forEachSample(k, [&](size_t at, int column, int s) {
        float bg[4], C[4], T[4], colour[4];
        rt::background(r_->environment, column + n_ * camera_->subregion_left,
                       firstRow + s + n_ * camera_->subregion_bottom, bg);
        const int result = rt_fragment_composite(&r_->own_pool, r_->subrow_heads[at], C, T);
        rt::overBackground(result, C, T, bg, colour);
        for (int ch = 0; ch < 4; ++ch) sum[ch] += colour[ch];
      });
      for (int ch = 0; ch < 4; ++ch)
        out_[4 * k + ch] = n_ == 1 ? rt::colourByte(sum[ch]) : roundedByte(sum[ch] * scale);
    }
  }

  // The kept depth of a pixel is the mean of its samples when all are
  // covered, else the last covered one's in the filters' order; the kept
  // object id is the last covered sample's (none: kFarDepth, kNoObjectId).
  void keepImages() {
    auto* depthImage = static_cast<float*>(camera_->kept_rows[rt::kKeptDepthRow]);
    auto* idImage = static_cast<int32_t*>(camera_->kept_rows[rt::kKeptIdRow]);
    const float inverse = 1.0f / float(n_ * n_);
    for (int k = 0; k < width_ / n_; ++k) {
      float sum = 0, last = rt::kFarDepth;
      int covered = 0;
      int32_t lastId = rt::kNoObjectId;
      forEachSample(k, [&](size_t at, int, int) {
        if (!(depths_[at] < rt::kFarDepth)) return;
        sum += depths_[at];
        last = depths_[at];
        if (ids_) lastId = ids_[at];
        ++covered;
      });
      if (depthImage) depthImage[k] = covered == n_ * n_ ? (n_ == 1 ? sum : sum * inverse) : last;
      if (idImage) idImage[k] = lastId;
    }
  }

  rt_shading_record* r_;
  rt_camera* camera_;
  const int n_;
  const int width_;
  const bool fragments_;
  float* depths_ = nullptr;
  int32_t* ids_ = nullptr;
  unsigned char* out_ = nullptr;
  float* depthRow_ = nullptr;
  int32_t* idRow_ = nullptr;
};

}  // namespace

int rt_render_supersampled(rt_shading_record* record) {
  SupersamplePass pass(record);
  return pass.run();
}
