// Readers of chunk bodies of the binary geometry stream: meshes, NURBS
// patches, object colours and procedural texture materials rebuilt, and
// animation and view records skipped.  Every read goes through a copy of
// the caller's cursor that is committed only on success, so a refused body
// leaves the cursor where it was; blocks are made before the object is
// touched and either handed over whole or released.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/window.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "obj/obj_chunks.h"
#include "toolhost/toolhost.h"

namespace {

constexpr int64_t kWordBytes = 4;
constexpr int64_t kPointBytes = 3 * kWordBytes;

// Big-endian reads bounded by the bytes left; the first short read fails
// every later one.
class BodyReader {
 public:
  explicit BodyReader(const ChunkCursor& c) : cursor_(c) {}

  bool ok() const { return ok_; }
  void fail() { ok_ = false; }
  // Room for count items of size bytes; a negative count is no room.
  bool holds(int64_t count, int64_t size) {
    if (count < 0 || count > int64_t(cursor_.left) / size) ok_ = false;
    return ok_;
  }
  int32_t word() {
    int32_t v = 0;
    take(&v, 4);
    Reverse_read(&v, 1, 4);
    return v;
  }
  float real() {
    float v = 0;
    take(&v, 4);
    Reverse_read(&v, 1, 4);
    return v;
  }
  void reals(float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = real();
  }
  void skip(int64_t n) {
    if (!holds(n, 1)) return;
    cursor_.at += n;
    cursor_.left -= size_t(n);
  }
  std::string tag() {
    char t[4] = {};
    take(t, 4);
    return std::string(t, 4);
  }
  // The read position handed back to the caller on success.
  int commit(ChunkCursor* out) {
    if (!ok_) return 0;
    *out = cursor_;
    return 1;
  }

 private:
  void take(void* out, size_t n) {
    if (!ok_ || cursor_.left < n) {
      ok_ = false;
      return;
    }
    std::memcpy(out, cursor_.at, n);
    cursor_.at += n;
    cursor_.left -= n;
  }

  ChunkCursor cursor_;
  bool ok_ = true;
};

int refuse(const char* why) {
  errSetStrError(why);
  return 0;
}

// The facet list walks to its end exactly: counts of at least 1, indices
// below np.
bool facetsValid(const int* facets, int nf, int length, int np) {
  int at = 0;
  for (int f = 0; f < nf; ++f) {
    if (at >= length) return false;
    const int k = facets[at++];
    if (k < 1 || k > length - at) return false;
    for (int i = 0; i < k; ++i, ++at)
      if (facets[at] < 0 || facets[at] >= np) return false;
  }
  return at == length;
}

// The mesh and NURBS blocks the object held, released before a body
// replaces them; tag sets and topology follow the new counts later.
void releaseBody(REP3D* object) {
  if (object->nurbs) {
    if (object->status & kKindCurve) Free_NURBS(static_cast<NURBS*>(object->nurbs));
    else Free_Patch_NURBS(static_cast<PATCH_NURBS*>(object->nurbs));
    object->nurbs = nullptr;
  }
  if (object->status & kStatusNurbs) dataSetGEN3DStatus(object, kStatusNurbs, false);
  Free(object->points);
  Free(object->facets);
  Free(object->edges);
  Free(object->proj);
  object->points = nullptr;
  object->facets = nullptr;
  object->edges = nullptr;
  object->proj = nullptr;
  object->numPts = object->numFacets = object->facetLen = object->numEdges = 0;
}

// Screen records and the tag sets sized to the new counts, edges rebuilt.
void settleCounts(REP3D* object) {
  object->proj = static_cast<PROJ_POINT*>(Alloc(object->numPts, int(sizeof(PROJ_POINT))));
  if (object->ptOccur.tags) ReallocOccur(&object->ptOccur, object->numPts);
  if (object->facetOccur.tags) ReallocOccur(&object->facetOccur, object->numFacets);
  Cree_aretes_forme(object);
}

}  // namespace

int readMeshChunk(ChunkCursor* cursor, REP3D* object) {
  BodyReader in(*cursor);
  in.word();  // the chunk length: the counts bound the body
  const int np = in.word(), nf = in.word(), length = in.word(), levels = in.word();
  if (!in.ok() || nf < 0 || !in.holds(np, kPointBytes) || !in.holds(length, kWordBytes) || !in.holds(int64_t(np) * kPointBytes + length * kWordBytes, 1))
    return refuse("mesh chunk: its counts exceed its bytes");
  if (levels < 0 || levels > kSmoothMaxLevel) return refuse("mesh chunk: smoothing levels out of range");
  auto* points = static_cast<POINT3D*>(Alloc(np, int(sizeof(POINT3D))));
  auto* facets = static_cast<int*>(Alloc(length, int(sizeof(int))));
  for (int i = 0; i < np; ++i) {
    float p[3];
    in.reals(p, 3);
    points[i] = {p[0], p[1], p[2]};
  }
  for (int i = 0; i < length; ++i) facets[i] = in.word();
  if (!facetsValid(facets, nf, length, np)) {
    Free(points);
    Free(facets);
    return refuse("mesh chunk: a facet count or index is out of range");
  }
  releaseBody(object);
  object->points = points;
  object->numPts = np;
  object->facets = facets;
  object->numFacets = nf;
  object->facetLen = length;
  object->uDisc = levels;
  settleCounts(object);
  if (levels != 0 && _TRUN_initSmoothedShape) _TRUN_initSmoothedShape(object);
  return in.commit(cursor);
}

namespace {

struct PatchHead {
  int rows, columns, knotsU, knotsV, rational, stepsU, stepsV;
};

bool stepsAllowed(int steps) { return steps >= 0 && steps <= kMaxPatchSteps; }
int stepsOrDefault(int steps) { return steps == 0 ? kDefaultPatchSteps : steps; }

// Counts that give degrees the kernel evaluates and a sample grid within
// our bound; the bytes are checked by the caller.  The counts are the
// file's own words: the differences and products are taken in 64 bits, and
// each sample count is bounded before the two are multiplied.
const char* patchHeadFault(const PatchHead& h) {
  const int64_t du = int64_t(h.knotsU) - h.rows - 1, dv = int64_t(h.knotsV) - h.columns - 1;
  if (h.rows < 1 || h.columns < 1 || du < 1 || dv < 1 || du > kMaxNurbsDegree || dv > kMaxNurbsDegree)
    return "patch chunk: the knot counts give no degree from 1 to 9";
  if (!stepsAllowed(h.stepsU) || !stepsAllowed(h.stepsV)) return "patch chunk: discretisation out of range";
  const int64_t su = int64_t(h.knotsU) * stepsOrDefault(h.stepsU) + 1;
  const int64_t sv = int64_t(h.knotsV) * stepsOrDefault(h.stepsV) + 1;
  if (su > kMaxPatchSamples || sv > kMaxPatchSamples || su * sv > kMaxPatchSamples)
    return "patch chunk: too many samples";
  return nullptr;
}

}  // namespace

int readPatchChunk(ChunkCursor* cursor, REP3D* object) {
  BodyReader in(*cursor);
  in.word();  // the chunk length
  PatchHead h{};
  h.rows = in.word(), h.columns = in.word(), h.knotsU = in.word(), h.knotsV = in.word();
  h.rational = in.word(), h.stepsU = in.word(), h.stepsV = in.word();
  if (!in.ok()) return refuse("patch chunk: short header");
  if (const char* fault = patchHeadFault(h)) return refuse(fault);
  const int64_t pointBytes = h.rational ? kPointBytes + kWordBytes : kPointBytes;
  if (!in.holds((int64_t(h.knotsU) + h.knotsV) * kWordBytes + int64_t(h.rows) * h.columns * pointBytes, 1))
    return refuse("patch chunk: its counts exceed its bytes");
  PATCH_NURBS* patch =
      Allouer_Patch_NURBS(h.rows, h.columns, h.knotsU - h.rows - 1, h.knotsV - h.columns - 1);
  for (int i = 0; i < h.knotsU; ++i) patch->knotsU[i] = in.real();
  for (int i = 0; i < h.knotsV; ++i) patch->knotsV[i] = in.real();
  for (int c = 0; c < h.columns; ++c)
    for (int r = 0; r < h.rows; ++r) {
      float p[3];
      in.reals(p, 3);
      patch->ctrlPts[r][c] = {p[0], p[1], p[2]};
      patch->weights[r][c] = h.rational ? in.real() : 1.0;
    }
  if (!in.ok() || !Check_PATCH_NURBS(patch)) {
    Free_Patch_NURBS(patch);
    return refuse("patch chunk: the patch cannot be evaluated");
  }
  releaseBody(object);
  object->nurbs = patch;
  object->uDisc = stepsOrDefault(h.stepsU);
  object->vDisc = stepsOrDefault(h.stepsV);
  dataSetGEN3DStatus(object, kStatusNurbs, true);
  CreatePatchTopo(object);
  Free(object->proj);
  settleCounts(object);
  return in.commit(cursor);
}

void readObjectColour(GEN3D* object, const unsigned char rgb[3]) {
  std::memcpy(object->rgb, rgb, 3);
  object->ownColour = 1;
}

namespace {

// A "TX2D" body as writeTextureChunks writes it.
struct ProceduralTexture {
  int32_t projection = 0;
  float axes[9] = {};
  int32_t type = 0;
  float frequencyTimes10 = 0;
  float shape[4] = {};  // turbulence, octaves, bias, gain
  float uvScale[2] = {};
  float uvAngle = 0;
  struct Entry {
    rt_colormap_entry colour;
    int32_t mode;
  };
  std::vector<Entry> entries;
};

// Each entry: red, green, blue, position, alpha (reals) and its mode.
constexpr int64_t kColourEntryBytes = 6 * kWordBytes;

bool readProcedural(BodyReader& in, ProceduralTexture* t) {
  t->projection = in.word();
  in.reals(t->axes, 9);
  t->type = in.word();
  t->frequencyTimes10 = in.real();
  in.reals(t->shape, 4);
  in.reals(t->uvScale, 2);
  t->uvAngle = in.real();
  const int count = in.word();
  if (!in.ok() || count > RT_COLORMAP_MAX_ENTRIES || !in.holds(count, kColourEntryBytes)) return false;
  t->entries.resize(size_t(count));
  for (auto& e : t->entries) {
    float v[5];
    in.reals(v, 5);
    e.colour.red = v[0], e.colour.green = v[1], e.colour.blue = v[2], e.colour.position = v[3], e.colour.alpha = v[4];
    e.mode = in.word();
  }
  return in.ok();
}

// The texture's map replaced by the entries read: the copy of the
// context's default map it was made with goes first.
bool fillTexture(rt_mapping* mapping, rt_texture2d* texture, const ProceduralTexture& t) {
  rt_mapping_interface(mapping, RT_MAPPING_PROJECTION, t.projection, RT_MAPPING_AXIS_U, t.axes, RT_MAPPING_AXIS_V,
                       t.axes + 3, RT_MAPPING_AXIS_W, t.axes + 6, RT_MAPPING_UV_SCALE, t.uvScale,
                       RT_MAPPING_UV_ANGLE, double(t.uvAngle), RT_END);
  rt_texture2d_interface(texture, RT_TEXTURE2D_TYPE, t.type, RT_TEXTURE2D_FREQUENCY, double(t.frequencyTimes10 * 0.1f),
                         RT_TEXTURE2D_TURBULENCE, double(t.shape[0]), RT_TEXTURE2D_OCTAVES, double(t.shape[1]),
                         RT_TEXTURE2D_BIAS, double(t.shape[2]), RT_TEXTURE2D_GAIN, double(t.shape[3]), RT_END);
  rt_colormap* colours = rt_texture2d_get_colormap(texture);
  if (!colours) return false;
  rt_colormap_clear(colours);
  for (const auto& e : t.entries)
    if (rt_colormap_add_entry(colours, &e.colour, e.mode) < 0) return false;
  return true;
}

}  // namespace

int readTextureMaterialChunk(ChunkCursor* cursor, GEN3D* object) {
  BodyReader in(*cursor);
  ProceduralTexture t;
  if (!readProcedural(in, &t)) return refuse("texture chunk: short, or more colour entries than a map holds");
  if (!gWindow || !gWindow->renderContext) return refuse("texture chunk: no render context");
  rt_context* context = gWindow->renderContext;
  rt_material* material = rt_new_material(context, object->name);
  if (!material) return refuse("texture chunk: no memory for the material");
  rt_layer* layer = rt_insert_layer(material, 1);
  rt_mapping* mapping = layer ? rt_layer_new_mapping(layer) : nullptr;
  rt_texture2d* texture = mapping ? rt_mapping_new_texture2d(mapping) : nullptr;
  if (!texture || !fillTexture(mapping, texture, t)) {
    rt_delete_material(context, &material);
    return refuse("texture chunk: the material could not be built");
  }
  char name[RT_NAME_SIZE] = "";
  rt_material_interface(material, RT_GET | RT_MATERIAL_NAME, name, RT_END);
  if (_TRUN_AttacheMatiereRecurs) _TRUN_AttacheMatiereRecurs(object, name);
  return in.commit(cursor);
}

int skipAnimationChunk(ChunkCursor* cursor) {
  BodyReader in(*cursor);
  in.skip(2 * kWordBytes);
  for (;;) {
    const std::string tag = in.tag();
    if (!in.ok()) return refuse("animation chunk: short record");
    if (tag == "EANI") break;
    in.skip(2 * kWordBytes);
    if (tag == "SPIN") {
      in.skip(2 * kWordBytes);
    } else if (tag == "MOVE") {
      in.word();
      const int n = in.word();
      if (in.ok() && !in.holds(n, kPointBytes)) return refuse("animation chunk: a point count exceeds its bytes");
      in.skip(int64_t(n) * kPointBytes);
    } else if (tag == "SCAL") {
      in.skip(6 * kWordBytes);
    } else if (tag == "FOGA") {
      in.skip(2 * kWordBytes);
    } else if (tag != "WAIT") {
      break;  // an unknown step ends the record
    }
  }
  if (!in.ok()) return refuse("animation chunk: short record");
  return in.commit(cursor);
}

int skipViewChunk(ChunkCursor* cursor) {
  BodyReader in(*cursor);
  in.skip(4 * kWordBytes + 3 + 9 * kWordBytes);
  const int length = in.word();
  if (!in.ok() || !in.holds(length, 1)) return refuse("view chunk: its length reaches past the buffer");
  in.skip(length);
  return in.commit(cursor);
}
