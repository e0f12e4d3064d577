// The geometry stream of the web player: tagged chunks of big-endian
// words, built in memory so that the lengths of construction records can
// be patched once their contents are known.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/exportmesh.h"
#include "geokern/group.h"
#include "geokern/meshedit.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/nurbs.h"
#include "geokern/objgeom.h"
#include "geokern/patch.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "kyrelplugin/chunk_output.h"
#include "kyrelplugin/object_colour.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "toolhost/toolhost.h"
#include "webplayer/webx.h"

namespace webx {

namespace {

constexpr uint32_t kRenderClass = 0x726e6420;    // 'rnd '
constexpr uint32_t kMaterialStamp = 0x73686164;  // 'shad'
// Bytes of the words that follow a length word before the data.
constexpr int kMeshHeader = 16;      // np, nf, L, levels
constexpr int kPatchHeader = 28;     // rows, columns, ku, kv, 1, u and v steps
constexpr int kCurveHeader = 16;     // n, k, rational, steps
constexpr int kPolylineHeader = 4;   // m
constexpr int kMaterialBytes = 11;
// Despite the name this counts bytes: it is the length word of "TXEX", whose two ints take 4 bytes
// each.
constexpr int kTextureEntryWords = 8;  // "TXEX": two ints
constexpr float kSpecularShare = 0.8f;
// Material of an object without render parameters (as the OBJ export
// writes it): ambient 0.2, diffuse its colour (the no-colour grey when it
// has none).
constexpr float kDefaultAmbient = 0.2f * 255;
// The material colours are on a 0 to 255 scale, because lowByte later cuts them straight to bytes;
// the default ambient becomes 51.
constexpr float kDefaultGrey = kyrelplugin::kNoColourGrey * 255;
constexpr int kMaxNameBytes = 22;

const uint32_t kChecksumTable[16] = {0x0713DE15, 0x07D89E61, 0x6A8E1D73, 0x66BD6347, 0x5B0B8AAD, 0x543B5CAB,
                                     0x543B5CFD, 0x543B5DBF, 0x543B5E7F, 0x543B5FC7, 0x543B6023, 0x6A8E1DB5,
                                     0x6A8E1E15, 0x6A8E1E41, 0x66BD6383, 0x66BD63A3};

// ---- Words ----------------------------------------------------------------------------

void bytes(WebExportState* s, const void* data, unsigned count) {
  // A zero count writes nothing and is no failure, as for an object with an empty name. Failures
  // collect in s->failed, so callers write whole chunks without testing each call.
  if (count && !Reverse_fwrite(s->geometry, data, count, 1)) s->failed = true;
}
void tag(WebExportState* s, const char* name) { bytes(s, name, 4); }
void words(WebExportState* s, const void* data, unsigned count) {
  if (count && !Reverse_fwrite(s->geometry, data, count, 4)) s->failed = true;
}
void word(WebExportState* s, int32_t v) { words(s, &v, 1); }
// Narrowed to float first: every number in the stream takes 4 bytes, and the chunk lengths are
// computed on that basis.
void real(WebExportState* s, double v) {
  const float f = float(v);
  words(s, &f, 1);
}
void triple(WebExportState* s, const float v[3]) { words(s, v, 3); }
// Sends the point as three 4-byte words, so it depends on POINT3D holding exactly three floats.
// The same holds for writePoints and the "VIEW" chunk.
void writePoint(WebExportState* s, const POINT3D* p) {
  const POINT3D q = transformPoint(p);
  words(s, &q, 3);
}
// Points through the transform in one write.
void writePoints(WebExportState* s, const POINT3D* points, int n) {
  std::vector<POINT3D> out(size_t(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) out[size_t(i)] = transformPoint(&points[i]);
  words(s, out.data(), unsigned(n) * 3);
}

// A real truncated toward zero, its low eight bits.
uint8_t lowByte(float v) {
  // Values wrap rather than clamp: 300.7 gives 300 and then 44, and -1 gives 255. NaN and
  // magnitudes from 2^31 up fail the comparison and give 0, so the cast only sees values it can
  // represent.
  const double t = std::trunc(double(v));
  return std::fabs(t) < 2147483648.0 ? uint8_t(int64_t(t) & 0xff) : 0;
}
int32_t truncated(float v) {
  const double t = std::trunc(double(v));
  return std::fabs(t) < 2147483648.0 ? int32_t(t) : 0;
}

// A failed ftell answers -1, which is recorded as a failure so that writeConstructionRecord gives
// up before it seeks there.
long position(WebExportState* s) {
  const long at = std::ftell(s->geometry);
  if (at < 0) s->failed = true;
  return at;
}
void seek(WebExportState* s, long at) {
  if (std::fseek(s->geometry, at, SEEK_SET) != 0) s->failed = true;
}

// ---- Materials --------------------------------------------------------------------------

RENDU_PARAMS renderParams(GEN3D* obj) {
  RENDU_PARAMS p{};
  // The entry point is tested before it is called. Without it, or when it answers zero, the
  // defaults below apply; on a struct still zeroed that means no specular share, a crease angle of
  // 0 and a transparency of 0.
  if (_TRUN_rendu_get_basic_params && _TRUN_rendu_get_basic_params(obj, &p)) return p;
  const bool none = kyrelplugin::hasNoColour(obj);
  for (int i = 0; i < 3; ++i) {
    p.ambient[i] = kDefaultAmbient;
    p.diffuse[i] = none ? kDefaultGrey : float(obj->rgb[i]);
  }
  p.diffuseCoef = 1;
  return p;
}

// Pixels as the "MAPP" block carries them: RGBA and RGB as they are, grey
// as one component, a palette image through its palette as RGB.
const unsigned char* mapPixels(const rt_image& image, int* components, std::vector<unsigned char>* scratch) {
  // The result points into the image or, for a palette image, into scratch, so scratch must
  // outlive its use. Palette entries are 4 bytes apart and the first three are copied: index 5
  // takes bytes 20 to 22.
  const size_t count = size_t(image.width) * size_t(image.height);
  switch (image.pixel_type) {
    case RT_PIXELS_RGBA: *components = 4; return image.pixels;
    case RT_PIXELS_RGB: *components = 3; return image.pixels;
    case RT_PIXELS_INDEXED:
      scratch->resize(count * 3);
      for (size_t i = 0; i < count; ++i)
        std::memcpy(&(*scratch)[i * 3], image.palette + size_t(image.pixels[i]) * 4, 3);
      *components = 3;
      return scratch->data();
    default: *components = 1; return image.pixels;
  }
}

void mappingAxes(WebExportState* s, const rt_mapping& m) {
  triple(s, m.axis_u);
  triple(s, m.axis_v);
  triple(s, m.axis_w);
  triple(s, m.origin);
}

// "TX2D" has no length word. Its fields are fixed up to the colormap count, and that count alone
// tells how many six-word entries follow, so a field added here shifts everything after it for the
// reader.
void writeTexture2D(WebExportState* s, const rt_layer& layer, const rt_mapping& m, rt_texture2d* texture) {
  tag(s, "TX2D");
  word(s, m.projection);
  mappingAxes(s, m);
  word(s, texture->type);
  real(s, texture->frequency * 10);
  real(s, texture->turbulence);
  real(s, texture->octaves);
  real(s, texture->bias);
  real(s, texture->gain);
  words(s, m.uv_scale, 2);
  real(s, m.uv_angle);
  rt_colormap* map = rt_texture2d_get_colormap(texture);
  // A texture without a colormap still writes its count, as 0.
  const int count = map ? rt_colormap_count(map) : 0;
  word(s, count);
  for (int i = 0; i < count; ++i) {
    rt_colormap_entry e{};
    int mode = 0;
    rt_colormap_get_entry(map, i, &e, &mode);
    const float values[5] = {e.red, e.green, e.blue, e.position, e.alpha};
    words(s, values, 5);
    word(s, mode);
  }
  tag(s, "TXEX");
  word(s, kTextureEntryWords);
  word(s, layer.channel);
  word(s, layer.blend);
}

// False when the image has no pixels: the visit ends there.
bool writeImageMap(WebExportState* s, const rt_layer& layer, const rt_mapping& m, rt_image* image) {
  // Tested before the tag goes out, so an unusable image leaves no half-written block behind.
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return false;
  int components = 0;
  std::vector<unsigned char> scratch;
  const unsigned char* pixels = mapPixels(*image, &components, &scratch);
  tag(s, "MAPP");
  word(s, image->width);
  word(s, image->height);
  word(s, components);
  word(s, m.projection);
  mappingAxes(s, m);
  word(s, layer.channel);
  word(s, layer.blend);
  word(s, truncated(m.repeat_u));
  word(s, truncated(m.repeat_v));
  // A block without its picture would corrupt the rest of the stream.
  if (!writeEmbeddedJpeg(s->geometry, pixels, image->width, image->height, components)) s->failed = true;
  return true;
}

void writeTextures(WebExportState* s, GEN3D* obj) {
  const auto* shader = static_cast<const char*>(stampGetData(obj, kRenderClass, kMaterialStamp));
  rt_context* context = gWindow ? gWindow->renderContext : nullptr;
  rt_material* material = shader && context ? rt_find_material(context, shader) : nullptr;
  if (!material) return;
  // Layers count from 1. Layers without a mapping are skipped, images add one "MAPP" each, and the
  // first 2D texture or unusable image ends the visit. For image, 2D texture, image the result is
  // one "MAPP" and one "TX2D"; the third layer is not reached.
  for (int i = 1, n = rt_count_layers(material); i <= n && !s->failed; ++i) {
    rt_layer* layer = rt_get_layer(material, i);
    rt_mapping* mapping = layer ? rt_layer_get_mapping(layer) : nullptr;
    if (!mapping) continue;
    if (rt_texture2d* texture = rt_mapping_get_texture2d(mapping)) {
      writeTexture2D(s, *layer, *mapping, texture);
      return;
    }
    if (!writeImageMap(s, *layer, *mapping, rt_find_image(context, mapping->image_name))) return;
  }
}

void writeMaterial(WebExportState* s, GEN3D* obj) {
  const RENDU_PARAMS p = renderParams(obj);
  // Bytes 0 to 2 are ambient, 3 to 5 diffuse, 6 to 8 specular. Diffuse and specular are scaled by
  // their coefficients; a specular of 255 with coefficient 1 becomes 204.
  uint8_t b[kMaterialBytes];
  for (int i = 0; i < 3; ++i) {
    b[i] = lowByte(p.ambient[i]);
    b[3 + i] = lowByte(p.diffuse[i] * p.diffuseCoef);
    b[6 + i] = lowByte(p.specular[i] * p.specularCoef * kSpecularShare);
  }
  b[9] = lowByte(p.last);
  // Stores opacity, not transparency: a coefficient of 0.25 gives 191.25 and is stored as 191, and
  // 0 gives 255.
  b[10] = lowByte((1 - p.transparencyCoef) * 255);
  tag(s, "MATL");
  word(s, 1);
  bytes(s, b, kMaterialBytes);
  word(s, 0);
  writeTextures(s, obj);
  tag(s, "CRAN");
  word(s, 4);
  real(s, p.creaseAngle);
}

// ---- Geometry chunks ----------------------------------------------------------------------

const SMOOTHING* smoothingOf(GEN3D* obj) {
  if (!(obj->status & kCtrlSmoothing)) return nullptr;
  return static_cast<const SMOOTHING*>(static_cast<REP3D*>(obj)->ctrlInfo);
}
// The kSmoothMeshSource bit is masked off so that the result can be compared with the plain scheme
// constants; 0 stands for no smoothing.
uint32_t schemeOf(const SMOOTHING* sm) { return sm ? sm->scheme & ~kSmoothMeshSource : 0; }

void writeMesh(WebExportState* s, GEN3D* obj) {
  const SMOOTHING* sm = smoothingOf(obj);
  const uint32_t scheme = schemeOf(sm);
  // For these schemes the mesh is generated without kExportSmoothed and the chunk carries the
  // number of levels instead. Any other smoothing is asked for in the generated mesh, and the
  // levels word is 0.
  const bool subdivided = scheme == kSchemeCatmullClark || scheme == kSchemeLoop || scheme == kSchemeQuad;
  int flags = kExportWriterMark;
  // Loop subdivision is defined on triangles, so the mesh is requested with the triangulation
  // flags.
  if (scheme == kSchemeLoop) flags |= kExportTriQuads | kExportTriLarge | kExportTriWarped;
  else if (sm && !subdivided) flags |= kExportSmoothed;
  EXPORT_MESH* mesh = Generate_New(obj, flags, nullptr);
  if (!mesh) {
    s->failed = true;
    return;
  }
  const int np = mesh->pointCount, nf = mesh->facetCount;
  const int L = faceListLength(mesh->facets, nf);
  tag(s, "GEOM");
  // The length is known before the data, so nothing is patched, but it must match exactly what
  // follows. With 8 points and L = 30 it is 16 + 96 + 120 = 232 bytes, not counting the length
  // word.
  word(s, kMeshHeader + 12 * np + 4 * L);
  word(s, np);
  word(s, nf);
  word(s, L);
  word(s, subdivided ? sm->levels : 0);
  writePoints(s, mesh->points, np);
  if (!writeFaceList(s->geometry, mesh->facets, nf)) s->failed = true;
  // The points and the face list belong to the generated mesh, so it is closed only after both are
  // written. What follows uses the object and the scheme, not the mesh.
  Generate_Close(mesh);
  if (scheme == kSchemeCatmullClark || scheme == kSchemeLoop) {
    tag(s, "SMTY");
    word(s, 4);
    word(s, int32_t(scheme));
  }
  if (IsClosed(obj)) {
    tag(s, "CULL");
    word(s, 4);
    word(s, 1);
  }
}

void writeNurbsSurface(WebExportState* s, GEN3D* obj) {
  auto* r = static_cast<REP3D*>(obj);
  const auto* p = static_cast<const PATCH_NURBS*>(r->nurbs);
  const int rows = p->numPtsU, columns = p->numPtsV, ku = p->numKnotsU, kv = p->numKnotsV;
  tag(s, "NURB");
  // Each control point takes 16 bytes, three coordinates and a weight, so a surface without
  // weights still writes 1.0. A 4 by 4 patch with 8 knots each way gives 28 + 32 + 32 + 256 = 348.
  word(s, kPatchHeader + 4 * ku + 4 * kv + 16 * rows * columns);
  const int32_t head[7] = {rows, columns, ku, kv, 1, r->uDisc, r->vDisc};
  words(s, head, 7);
  for (int i = 0; i < ku; ++i) real(s, p->knotsU[i]);
  for (int i = 0; i < kv; ++i) real(s, p->knotsV[i]);
  // Columns are the outer loop, so the row index runs fastest in the stream, although ctrlPts is
  // indexed by row first.
  for (int c = 0; c < columns; ++c)
    for (int row = 0; row < rows; ++row) {
      writePoint(s, &p->ctrlPts[row][c]);
      real(s, p->weights ? p->weights[row][c] : 1.0);
    }
}

// Rational: the curve has a weight other than 1.
bool isRational(const NURBS& n) {
  if (!n.weights) return false;
  for (int i = 0; i < n.numPts; ++i)
    if (n.weights[i] != 1.0) return true;
  return false;
}

void writeNurbsCurve(WebExportState* s, GEN3D* obj) {
  auto* r = static_cast<REP3D*>(obj);
  const auto* c = static_cast<const NURBS*>(r->nurbs);
  // One flag decides the length, the header word and whether weights are written, so the three
  // cannot disagree. With 4 points and 8 knots the length is 96, or 112 when rational.
  const bool rational = isRational(*c);
  const int n = c->numPts, k = c->numKnots;
  tag(s, "NCUR");
  word(s, kCurveHeader + 4 * k + (rational ? 16 : 12) * n);
  const int32_t head[4] = {n, k, rational ? 1 : 0, r->uDisc};
  words(s, head, 4);
  for (int i = 0; i < k; ++i) real(s, c->knots[i]);
  for (int i = 0; i < n; ++i) {
    writePoint(s, &c->ctrlPts[i]);
    if (rational) real(s, c->weights[i]);
  }
}

void writePolyline(WebExportState* s, GEN3D* obj) {
  auto* r = static_cast<REP3D*>(obj);
  // A closed polyline repeats its first point at the end: 4 points give m = 5 and a length of 64.
  // The test on numPts keeps an empty one from reading points[0].
  const bool closed = !(obj->status & kStatusOpen) && r->numPts > 0;
  const int m = r->numPts + (closed ? 1 : 0);
  tag(s, "CURV");
  word(s, kPolylineHeader + 12 * m);
  word(s, m);
  writePoints(s, r->points, r->numPts);
  if (closed) writePoint(s, &r->points[0]);
}

void writePlain(WebExportState* s, GEN3D* obj) {
  // The status bit alone is not enough: without the NURBS data the object is written as a mesh or
  // a polyline. Only shapes get a material and the "SHAP" and "ESHA" frame.
  const bool nurbs = (obj->status & kStatusNurbs) && static_cast<REP3D*>(obj)->nurbs;
  if (obj->status & kKindShape) {
    tag(s, "SHAP");
    writeMaterial(s, obj);
    if (nurbs) writeNurbsSurface(s, obj);
    else writeMesh(s, obj);
    tag(s, "ESHA");
  } else if (nurbs) {
    writeNurbsCurve(s, obj);
  } else {
    writePolyline(s, obj);
  }
}

// ---- Construction records ---------------------------------------------------------------

// The tag of the object's construction record; null when it has none.
const char* constructionTag(GEN3D* obj) {
  // The masked value must equal one mode exactly; no mode, or several bits at once, falls to the
  // default and the object is written plainly.
  switch (obj->status & kCtrlModes) {
    case kCtrlSmoothing: return "SMOO";
    case kCtrlCoons: return "COON";
    case kCtrlSweep: return "SWEE";
    case kCtrlExtrusion: return "EXTR";
    default: return nullptr;
  }
}

uint8_t countCurve(GEN3D* node, void* user) {
  if (node->status & kKindCurve) ++*static_cast<int*>(user);
  return 0;
}

// The player rebuilds only these records; any other is written plainly.
bool constructionSupported(GEN3D* obj) {
  auto* r = static_cast<REP3D*>(obj);
  // writeConstructionRecord and writeConstruction use both pointers without testing them, so they
  // may only be called after this function has answered true.
  if (!r->ctrl || !r->ctrlInfo) return false;
  switch (obj->status & kCtrlModes) {
    case kCtrlSmoothing: {
      const uint32_t scheme = schemeOf(smoothingOf(obj));
      // Only the two NURBS schemes become a "SMOO" record. The subdivision schemes go through
      // writePlain to writeMesh, which writes their levels.
      return scheme == kSchemeNurbsInterpolation || scheme == kSchemeNurbsApproximation;
    }
    case kCtrlCoons: {
      int curves = 0;
      Search_Group_REP3D(r->ctrl, countCurve, &curves, kSearchCtrlInstead);
      return curves == 1 || curves == 4;
    }
    case kCtrlSweep: return static_cast<const SWEEP_INFO*>(r->ctrlInfo)->capMode == 0;
    case kCtrlExtrusion: return static_cast<const EXTRUDE_INFO*>(r->ctrlInfo)->mode == 0;
    default: return false;
  }
}

void writeConstruction(WebExportState* s, GEN3D* obj) {
  auto* r = static_cast<REP3D*>(obj);
  switch (obj->status & kCtrlModes) {
    case kCtrlSmoothing: {
      const SMOOTHING* sm = smoothingOf(obj);
      word(s, int32_t(schemeOf(sm)));
      word(s, 2 * sm->levels);
      break;
    }
    case kCtrlCoons: {
      int curves = 0;
      // The same search with the same flag as in constructionSupported, so the count written is
      // the 1 or 4 accepted there.
      Search_Group_REP3D(r->ctrl, countCurve, &curves, kSearchCtrlInstead);
      const auto* info = static_cast<const COONS_INFO*>(r->ctrlInfo);
      word(s, curves);
      word(s, info->blendingU);
      word(s, info->blendingV);
      break;
    }
    case kCtrlSweep: {
      const auto* info = static_cast<const SWEEP_INFO*>(r->ctrlInfo);
      word(s, info->flags);
      word(s, info->doubleProfile);
      real(s, info->progressiveScale);
      break;
    }
    case kCtrlExtrusion: {
      const auto* info = static_cast<const EXTRUDE_INFO*>(r->ctrlInfo);
      word(s, info->hasAnchor);
      // The anchor makes the parameters vary in size, and the source object's size is unknown too,
      // which is why the record's length is patched afterwards.
      if (info->hasAnchor) writePoint(s, &info->anchor);
      break;
    }
    default: break;
  }
}

// Tag, patched length, material (not for smoothing), parameters, the
// source object, "EGEO".
void writeConstructionRecord(WebExportState* s, GEN3D* obj, const char* name) {
  tag(s, name);
  const long lengthAt = position(s);
  // A placeholder for the length, overwritten once "EGEO" is out.
  word(s, -1);
  if (std::strcmp(name, "SMOO") != 0) writeMaterial(s, obj);
  writeConstruction(s, obj);
  // Depth -1 keeps the source object free of "GROU", "ENGR" and a scene entry. It may itself hold
  // a record: the inner one is patched and the position is back at its end before this one
  // continues.
  writeObject(s, static_cast<REP3D*>(obj)->ctrl, -1);
  tag(s, "EGEO");
  const long end = position(s);
  if (s->failed) return;
  seek(s, lengthAt);
  // Measured from the length word itself, so its own 4 bytes count, unlike in "GEOM" or "NURB".
  // With the word at 100 and the end at 160 it holds 60.
  word(s, int32_t(end - lengthAt));
  // Back to the end, or the next chunk would overwrite the record's contents.
  seek(s, end);
}

void writeGroupHeader(WebExportState* s, GEN3D* obj) {
  // The name is cut at 22 bytes and written without a terminator, so its length goes first. The -1
  // above it stays as written; it is not patched like a record's length.
  const int32_t n = int32_t(strnlen(obj->name, kMaxNameBytes));
  tag(s, "GROU");
  word(s, -1);
  word(s, n);
  bytes(s, obj->name, unsigned(n));
}

}  // namespace

uint32_t z3dChecksum(unsigned length, const unsigned char* data) {
  uint32_t sum = 0;
  // Each byte is multiplied by a table entry chosen by the low four bits of the byte XOR its
  // position, so the order of the bytes matters. The product wraps at 32 bits. The leading 'A'
  // (0x41) at position 0 uses entry 1; the 'Z' (0x5A) at position 1 uses entry 11.
  for (unsigned i = 0; i < length; ++i) sum ^= uint32_t(data[i]) * kChecksumTable[(data[i] ^ i) & 15];
  return sum;
}

void writeObject(WebExportState* s, GEN3D* obj, int depth) {
  // Spots and cameras leave before the header, so such an entry produces neither "GROU" nor "ENGR"
  // nor a solid in the scene.
  if (!obj || s->failed || (obj->status & (kKindSpot | kKindCamera))) return;
  if (depth == 0) writeGroupHeader(s, obj);
  if (obj->status & kKindGroup) {
    // Children are at depth 1 or more, or stay at -1 inside a record, so only an entry of the
    // shapes array gets the name header and the solid. An entry's own siblings are not followed.
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next)
      writeObject(s, child, depth == -1 ? -1 : depth + 1);
  } else if (obj->status & (kKindCurve | kKindShape)) {
    const char* record = constructionTag(obj);
    if (record && constructionSupported(obj)) writeConstructionRecord(s, obj, record);
    else writePlain(s, obj);
  }
  if (depth == 0) {
    tag(s, "ENGR");
    writeSolid(obj, obj->name, s);
  }
}

bool writeGeometryStream(WebExportState* s, std::string* raw) {
  char* buffer = nullptr;
  size_t size = 0;
  // The buffer and its size are only dependable after a flush or close, so they are read after
  // fclose and not while chunks are being written.
  s->geometry = open_memstream(&buffer, &size);
  if (!s->geometry) {
    errSetStrError("web-player export: no memory for the geometry stream");
    return false;
  }
  tag(s, "AZAP");
  word(s, 4);
  VIEW3D view{};
  _TRUN_Get_current_view(&view);
  const POINT3D eye = transformPoint(&view.eye), target = transformPoint(&view.target);
  const POINT3D up = transformPoint(&view.up);
  tag(s, "VIEW");
  words(s, &eye, 3);
  words(s, &target, 3);
  words(s, &up, 3);
  writeCamera(s, eye, target, view.lensAngle);
  writeLights(s);
  for (int i = 0, n = arraySize(s->shapes); i < n && !s->failed; ++i)
    writeObject(s, static_cast<GEN3D*>(s->shapes[i]), 0);
  // Comes after the object loop, because writeObject adds a solid to the scene for each entry.
  writeSceneEnd(s);
  tag(s, "EOF ");
  bool ok = !s->failed && std::fflush(s->geometry) == 0 && !std::ferror(s->geometry);
  // The close stands on the left of && so that it runs even when an earlier step has failed.
  ok = std::fclose(s->geometry) == 0 && ok;
  s->geometry = nullptr;
  if (ok) raw->assign(buffer, size);
  // The buffer was allocated by open_memstream and is the caller's to free, whether or not it was
  // copied to raw.
  std::free(buffer);
  if (!ok && !s->failed) errSetStrError("web-player export: the geometry stream cannot be written");
  s->failed = s->failed || !ok;
  return ok;
}

}  // namespace webx
