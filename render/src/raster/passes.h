// What the two picture passes share: the walk over the sample rows with a
// pass's own work before and after each row's spans, the background of a
// sample, colour bytes, the kept images, the set-up of a scan-converted
// sample and the front-to-back compositing of fragments.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kyrelrender/camera.h"
#include "kyrelrender/raster.h"
#include "kyrelrender/shade.h"
#include "math/measure.h"

// Sets count 32-bit words (a row of depths, object ids or fragment list
// heads) to value.
template <class Word>
void rt_fill_words(Word* words, ptrdiff_t count, std::type_identity_t<Word> value) {
  static_assert(sizeof(Word) == sizeof(int32_t), "the rows hold 32-bit words");
  std::fill_n(words, count, value);
}

namespace rt {

constexpr float kFarDepth = 1e30f;  // depth of a sample nothing covers
constexpr int32_t kNoObjectId = -1;

// The camera's current kept-image rows (rt_camera::kept_rows), in the order
// of their flag bits.
enum KeptRow { kKeptColourRow = 0, kKeptIdRow = 1, kKeptDepthRow = 2 };

// A pass's work over the sample rows.  beginRow runs before the spans of a
// row, finishRow after them; every row is begun and finished in order, also
// the rows no polygon crosses.  A false answer ends the pass as failed (the
// pass has written the message).
class RowPass {
 public:
  virtual ~RowPass() = default;
  virtual bool beginRow(int row) = 0;
  virtual bool span(rt_polygon* polygon, int row, const float* left, const float* right) = 0;
  virtual bool finishRow(int row) = 0;
};

// Rows 0 .. record->height - 1 of the record's camera through the row
// stepping, no row begun once the context's abort is set.  0, or -1 when
// the pass or the stepping failed.
int walkRows(rt_shading_record* record, RowPass& pass);

// The integer part of c x 255 + 0.5, c limited to 0 .. 1 first.
unsigned char colourByte(float c);

// The environment's background at a sample of the whole picture's sample
// raster: its image sampled there when it has one and the lookup
// succeeds, else its colour and alpha; all 0 without an environment.
void background(const rt_env* env, int column, int row, float rgba[4]);

// Makes the camera's kept depth and object-id images (as its kept-image
// flags ask) width x height, each filled with kFarDepth or kNoObjectId when
// made anew; the renderer keeps no colour image.  0, or -1 with the
// message written when memory runs out (the camera keeps none of them).
int prepareKeptImages(rt_camera* camera, int width, int height);
// Points the camera's kept-image rows at row `row` (null for an image not
// kept).
void positionKeptRows(rt_camera* camera, int row);

// Shorter vectors are left as they are rather than blown up by a division:
// a normal's guard; a way from the eye takes kSurfaceClearEpsilons of its
// object's ray epsilons (a share of the object's size, so that a view of a
// small scene finds its ways as a large one does).
constexpr float kUnitGuard = 0.0001f;
// Makes v unit when it is longer than guard.
void unitAboveGuard(float v[3], float guard = kUnitGuard);

// Steps along the columns a polygon's span covers in one row: visit(x,
// values, z) at each, z the camera depth there, the values advanced by the
// polygon's masked steps between columns.  False as soon as visit answers
// false.
template <class Visit>
bool walkSpan(const rt_shading_record* r, const rt_polygon* p, const float* left, const float* right, Visit visit) {
  int first, last;
  rt_span_columns(left, right, r->width, &first, &last);
  if (last < first) return true;
  const int32_t mask = p->mask & ~1;
  float values[RT_CORNER_FLOATS], steps[RT_CORNER_FLOATS];
  rt_span_setup(left, right, values, steps, first, mask);
  const bool parallel = r->camera->projection == RT_PARALLEL;
  for (int x = first; x <= last; ++x) {
    const float z = parallel ? values[2] : 1 / values[2];
    if (!visit(x, values, z)) return false;
    for (int k = 0; k < RT_CORNER_FLOATS; ++k)
      if ((mask >> k) & 1) values[k] += steps[k];
  }
  return true;
}

// Reads the span values of a polygon at one column, at camera depth z,
// into the record: depth, hit point, direction (eye to point, or the
// viewing direction of a parallel camera), u and v, the normal (vertex
// normal, else the face normal) and geometric normal as the polygon gives
// them.  Answers the side the viewer sees: 1 the back, 2 the front.
int readSample(rt_shading_record* record, const rt_polygon* polygon, const float* values, float z);
// Turns both normals toward the viewer and makes the shading normal unit
// (a normal of about zero length stays as it is).
void faceViewer(rt_shading_record* record);
// The per-hit state of a primary sample of the object's face: unit
// weight, no depths, outside every object in a medium of index 1, an open
// ray leaving that face.
void startPrimary(rt_shading_record* record, rt_object* object, int face, float minDistance, float offsetEpsilon);

// One fragment's share of a front-to-back composite: colour c of
// transparency t under the transmittance T so far, into C (the first
// fragment also gives C its alpha).  Answers true when the fragment is
// opaque (t = 0, 0, 0): nothing behind it shows.
bool compositeStep(const float colour[4], const float transparency[3], bool first, float C[4], float T[3]);
// A sample's colour from its composite: the background alone (result 0),
// C (2: an opaque fragment reached) or C over the background seen through
// T (1).
void overBackground(int result, const float C[4], const float T[3], const float background[4], float out[4]);

// The light-map pass without filtered shadows, where every face occludes:
// rt_render's filing and rt_render_light_map in one, each polygon stepped
// through its rows as it is made into a buffer of the two nearest depths of
// every texel (the same map; no polygon kept).  The record is rt_render's,
// the camera's buckets reset to the buffer height.  0; -1 with the message
// written when the context was aborted, memory ran out or the current
// light has no map.
bool lightMapIsDirect(const rt_context* context);
int renderLightMapDirect(rt_shading_record* record);

}  // namespace rt
