// The kernel object builder.  Objects are filed in a stack of levels (kernel
// pointer arrays); the first level is the top of the result.  Inputs come
// from files through the scene-graph library, which checks none of the
// counts, so every array is read only within the sizes given, and anything
// a kernel constructor refuses (a null result) adds nothing.
#include "sgbridge/j3d_generator.h"

#include <Inventor/SbVec3d.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/earclip.h"
#include "geokern/facettri.h"
#include "geokern/facet_walk.h"
#include "geokern/fileio.h"
#include "geokern/group.h"
#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/objgeom.h"
#include "geokern/primitives.h"
#include "geokern/reorder.h"
#include "geokern/uv.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "generate/projective.h"
#include "generate/swept_solid.h"
#include "generate/support_internal.h"
#include "generate/texture_material.h"
#include "toolhost/toolhost.h"
#include "geokern/vecmath.h"

namespace {

// Steps per knot span of the NURBS displays.
constexpr int kNurbsSteps = 5;
// Colour channels are scaled by this and rounded.
constexpr double kColourScale = 255.0;
// A face needs this many corners.
constexpr int kMinFaceCorners = 3;

bool finite(const SbVec3f& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

POINT3D toPoint(const SbVec3f& v) { return POINT3D{v[0], v[1], v[2]}; }

REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

// Points and screen records of a new curve or shape; counts set last, so a
// failed allocation leaves a consistent empty object.
void setPoints(REP3D* r, const POINT3D* points, int n) {
  auto* pts = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  if (n > 0) std::memcpy(pts, points, size_t(n) * sizeof(POINT3D));
  r->proj = static_cast<PROJ_POINT*>(Alloc(n, sizeof(PROJ_POINT)));
  r->points = pts;
  r->numPts = n;
  r->gridRow = n;
}

// Homogeneous control point: the divided point and its weight; false for a
// zero or non-finite weight.
bool dividePoint(const SbVec4f& h, SbVec3f* point, double* weight) {
  const float w = h[3];
  if (!std::isfinite(w) || w == 0) return false;
  *point = SbVec3f(h[0] / w, h[1] / w, h[2] / w);
  *weight = w;
  return true;
}

bool dividePoint(const SbVec3f& p, SbVec3f* point, double* weight) {
  *point = p;
  *weight = 1.0;
  return true;
}

// The control-point source of the NURBS operations: plain or through an
// index list, each index checked.
template <class Vec>
struct ControlSource {
  int numCoords;
  const Vec* coords;
  int numIndices;
  const int* coordIndex;  // null: coords read in order

  bool get(int64_t i, SbVec3f* point, double* weight) const {
    int64_t at = i;
    if (coordIndex) {
      if (i >= numIndices) return false;
      at = coordIndex[i];
    }
    if (at < 0 || at >= numCoords || !coords) return false;
    return dividePoint(coords[at], point, weight) && finite(*point);
  }
};

// Knots: exactly count = points + degree + 1 of them are read.
bool copyKnots(double* out, int64_t needed, int numKnots, const float* knots) {
  if (!knots || numKnots < needed) return false;
  for (int64_t j = 0; j < needed; ++j) out[j] = knots[j];
  return true;
}

bool curveCountsOk(int degree, int64_t n) { return n > 0 && degree >= 1 && degree <= kMaxNurbsDegree; }

bool finite(const SbVec2f& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// Stores the texture coordinates on the shape: the table, and the corner
// index list of the facets as they stand now (their orientation may have
// turned some round since they were built): each corner takes the entry its
// point had in the built facet.  False, nothing stored, when the facets no
// longer match the built ones.
bool storeUVs(REP3D* shape, const std::vector<int>& built, const std::vector<SbVec2f>& uvs,
              const std::vector<int>& uvFacets) {
  if (shape->facetLen != int(built.size()) || uvFacets.size() != built.size()) return false;
  // Blocks: a count, the entries, and one unread zero word.
  std::vector<int32_t> index(built.size() + 2, 0);
  index[0] = int32_t(built.size());
  for (size_t at = 0; at < built.size(); at += size_t(built[at]) + 1) {
    const int k = built[at];
    if (shape->facets[at] != k) return false;
    index[at + 1] = k;
    for (int c = 1; c <= k; ++c) {
      const int point = shape->facets[at + size_t(c)];
      int entry = -1;
      for (int d = 1; d <= k && entry < 0; ++d)
        if (built[at + size_t(d)] == point) entry = uvFacets[at + size_t(d)];
      if (entry < 0) return false;
      index[at + 1 + size_t(c)] = entry;
    }
  }
  std::vector<float> table(2 * uvs.size() + 3, 0.0f);
  const int32_t n = int32_t(uvs.size());
  std::memcpy(table.data(), &n, sizeof n);
  for (size_t i = 0; i < uvs.size(); ++i) {
    table[1 + 2 * i] = uvs[i][0];
    table[2 + 2 * i] = uvs[i][1];
  }
  uvSetREP3DUV(shape, table.data(), index.data());
  return true;
}

}  // namespace

J3DGenerator::J3DGenerator() = default;

J3DGenerator::~J3DGenerator() {
  try {
    validLoadedScene();
  } catch (...) {
    // Out of memory while grouping: the objects stay listed in the window,
    // whose owner releases them.
    abandonLoadedScene();
  }
}

// Releasing objects can itself need memory (the window's list shrinks), so
// after a failure the builder only lets go of its levels.
void J3DGenerator::abandonLoadedScene() noexcept {
  groups_.clear();
  name_.clear();
}

// ---- Groups ----------------------------------------------------------------------------

void J3DGenerator::addObject(GEN3D* obj) {
  if (groups_.empty()) groups_.emplace_back();
  if (obj) groups_.back().push_back(obj);
}

void J3DGenerator::startGroup() { groups_.emplace_back(); }

namespace {

// The level's objects as a kernel array, made once the level is complete:
// a level of many objects is collected in a vector, whose appends cost
// constant time, where an array finds its end by a scan whenever the
// kernel has forgotten its count.
ARRAY levelArray(std::vector<GEN3D*>& level) {
  return ListToArray(int(level.size()), reinterpret_cast<void**>(level.data()));
}

}  // namespace

void J3DGenerator::endGroup() {
  if (groups_.empty()) return;
  if (groups_.back().empty()) {
    groups_.pop_back();
    return;
  }
  // The level stays on the stack until its group exists, so that an
  // allocation failure leaves every object reachable from the stack.
  ARRAY level = levelArray(groups_.back());
  GEN3D* group = nullptr;
  try {
    group = Group_GEN3D(level, false);
  } catch (...) {
    detachPartialGroup(level);
    Free(level);
    throw;
  }
  groups_.pop_back();
  Free(level);
  addObject(group);
}

void J3DGenerator::closeLevels(bool checkIn) {
  if (groups_.empty()) return;
  if (checkIn) {
    while (groups_.size() > 1) endGroup();
    ARRAY top = levelArray(groups_.back());
    groups_.clear();
    if (_TRUN_CheckInQuiet_Array) _TRUN_CheckInQuiet_Array(top);
    else Free_Array_GEN3D(top);
    Free(top);
  } else {
    // The stack is emptied first: releasing an object may itself run out of
    // memory, and what is not freed then stays listed in the window.
    std::vector<std::vector<GEN3D*>> levels;
    levels.swap(groups_);
    name_.clear();
    for (const std::vector<GEN3D*>& level : levels)
      for (GEN3D* obj : level) Free_GEN3D(obj);
  }
  name_.clear();
}

// Group_GEN3D makes the group and chains the members before its last
// allocations: when one of them fails, the members are handed back to the
// level and the group left empty, so that nothing is owned twice.
void J3DGenerator::detachPartialGroup(ARRAY level) {
  GEN3D* first = arraySize(level) > 0 ? static_cast<GEN3D*>(level[0]) : nullptr;
  if (!gWindow || !first) return;
  for (int i = arraySize(gWindow->allObjects); i-- > 0;) {
    auto* obj = static_cast<GEN3D*>(gWindow->allObjects[i]);
    if ((obj->status & kKindGroup) && static_cast<GROUP3D*>(obj)->child == first) {
      static_cast<GROUP3D*>(obj)->child = nullptr;
      for (int k = 0, n = arraySize(level); k < n; ++k) static_cast<GEN3D*>(level[k])->next = nullptr;
      return;
    }
  }
}

void J3DGenerator::validLoadedScene() { closeLevels(true); }

void J3DGenerator::forgetLoadedScene() {
  closeLevels(false);
  madeGeometry_ = 0;
}

// ---- Names and colours -------------------------------------------------------------

void J3DGenerator::setMaterial(const SbColor&, const SbColor& diffuse, const SbColor&, const SbColor& emissive,
                               float, float) {
  for (int k = 0; k < 3; ++k) {
    diffuse_[k] = diffuse[k];
    emissive_[k] = emissive[k];
  }
  materialGiven_ = true;
}

void J3DGenerator::setDiffuse(const SbColor& diffuse) {
  for (int k = 0; k < 3; ++k) diffuse_[k] = diffuse[k];
  materialGiven_ = true;
}

void J3DGenerator::setMaterial(REP3D* shape) {
  if (!materialGiven_) return;
  // A black diffuse colour with an emissive one is a shape drawn unlit in
  // its emissive colour; black in both is a stated black, kept as black.
  const bool blackDiffuse = diffuse_[0] == 0 && diffuse_[1] == 0 && diffuse_[2] == 0;
  const bool blackEmissive = emissive_[0] == 0 && emissive_[1] == 0 && emissive_[2] == 0;
  const float* colour = blackDiffuse && !blackEmissive ? emissive_ : diffuse_;
  for (int k = 0; k < 3; ++k) {
    // Colours outside 0 .. 1 (or not numbers) are held to the byte range;
    // the byte is the nearest step.
    const double v = std::isfinite(colour[k]) ? std::clamp(double(colour[k]) * kColourScale, 0.0, 255.0) : 0.0;
    shape->rgb[k] = uint8_t(std::lround(v));
  }
  shape->ownColour = 1;
}

void J3DGenerator::setName(const char* name) {
  if (!name || !*name) return;
  name_ = name;
}

void J3DGenerator::setName(REP3D* shape) {
  if (name_.empty()) return;
  const size_t n = ioTextCut(name_.data(), name_.size(), size_t(kGen3dNameMax));
  std::memcpy(shape->name, name_.data(), n);
  shape->name[n] = '\0';
  // The next object takes the name with its trailing number increased.
  for (size_t i = name_.size(); i-- > 0;) {
    char& c = name_[i];
    if (c >= '0' && c <= '8') {
      ++c;
      break;
    }
    if (c == '9') {
      c = '0';
      continue;
    }
    name_.insert(i + 1, 1, '1');
    break;
  }
}

// A shape counts once, as it is made: a group of one member hands that
// member on to the level below (endGroup), which files it again without
// making anything.  A curve's facets are its segments, as the scene writer
// counts a line set's.
void J3DGenerator::addShape(REP3D* shape) {
  setMaterial(shape);
  setName(shape);
  // Only face sets carry texture coordinates here: any other surface under
  // a texture shows plain, and says so.
  if ((shape->status & kKindShape) && !texture_.empty() && !shapeMapped_ &&
      unmappedTextures_.insert(texture_).second)
    refuseTexture("the texture " + texture_ + " is left out: a shape under it has no texture coordinates");
  shapeMapped_ = false;
  if (shape->status & kKindShape) madeGeometry_ += shape->numPts + shape->numFacets;
  else if (shape->status & kKindCurve) madeGeometry_ += shape->numPts + shape->numEdges;
  addObject(shape);
}

void J3DGenerator::turnFaces(GEN3D* surface) const {
  if (facesTurned_) Invert_Faces_GEN3D(surface);
}

// ---- Meshes ---------------------------------------------------------------------------

void J3DGenerator::addMesh(const SbMatrix& m, const std::vector<POINT3D>& points, const std::vector<int>& given,
                           int numFacets, const std::vector<SbVec2f>* uvs, const std::vector<int>* givenUvs) {
  if (numFacets <= 0 || points.empty()) return;
  const std::vector<int>* facetList = &given;
  const std::vector<int>* uvFacets = givenUvs;
  std::vector<int> split, splitUvs;
  if (projective(m) &&
      sgbridge::projective::splitAcrossInfinity(m, points, given, givenUvs, &split, &splitUvs, &numFacets)) {
    facetList = &split;
    if (givenUvs) uvFacets = &splitUvs;
  }
  const std::vector<int>& facets = *facetList;
  REP3D* shape = rep(Init_GEN3D(kKindShape, nullptr));
  setPoints(shape, points.data(), int(points.size()));
  auto* list = static_cast<int*>(Alloc(int(facets.size()), sizeof(int)));
  std::memcpy(list, facets.data(), facets.size() * sizeof(int));
  shape->facets = list;
  shape->facetLen = int(facets.size());
  shape->numFacets = numFacets;
  sgbridge::projective::applyObjectTransform(shape, m);
  // Before the texture coordinates, which follow each corner's point.
  turnFaces(shape);
  if (xavGetFaceSetFlag()) {
    Cree_aretes_forme(shape);
    Orient_Facets_GEN3D(shape, 0, nullptr);
  }
  Update_Box_GEN3D(shape);
  if (uvs && uvFacets && storeUVs(shape, facets, *uvs, *uvFacets)) {
    shapeMapped_ = true;
    setMaterial(shape);
    const std::string& material = textureMaterial(*shape);
    if (!material.empty() && _TRUN_AttacheMatiereRecurs) _TRUN_AttacheMatiereRecurs(shape, material.c_str());
  }
  addShape(shape);
}

const std::string& J3DGenerator::textureMaterial(const REP3D& shape) {
  static const std::string kNone;
  if (texture_.empty()) return kNone;
  const bool showsColour = wrapU_ == TextureWrap::kMaterial || wrapV_ == TextureWrap::kMaterial;
  const TextureKey key{texture_, wrapU_, wrapV_,
                       showsColour ? std::array<uint8_t, 3>{shape.rgb[0], shape.rgb[1], shape.rgb[2]}
                                   : std::array<uint8_t, 3>{}};
  auto it = textureMaterials_.find(key);
  if (it != textureMaterials_.end()) return it->second;
  // A file refused once is not read again for another colour or wrap.
  const auto image = textureImages_.find(texture_);
  if (image != textureImages_.end() && image->second.empty()) return textureMaterials_.emplace(key, "").first->second;
  float colour[3];
  for (int k = 0; k < 3; ++k) colour[k] = float(key.colour[size_t(k)] / kColourScale);
  const std::string before = errGetLongError();
  std::string made = MakeTextureMaterial(texture_, wrapU_, wrapV_, showsColour ? colour : nullptr,
                                         &textureImages_[texture_]);
  it = textureMaterials_.emplace(key, std::move(made)).first;
  if (it->second.empty()) {
    const std::string line = errGetLongError();
    errSetStrError(before.c_str());
    refuseTexture(line);
  }
  return it->second;
}

// Every refused file keeps its line in the last error, not only the last,
// after the notes the reader left there.
void J3DGenerator::refuseTexture(const std::string& line) {
  if (textureRefusals_.empty()) textureRefusals_ = errGetLongError();
  if (!textureRefusals_.empty()) textureRefusals_ += '\n';
  textureRefusals_ += line;
  errSetStrError(textureRefusals_.c_str());
}

void J3DGenerator::setTexture(const char* file, TextureWrap wrapU, TextureWrap wrapV) {
  texture_ = file ? file : "";
  wrapU_ = wrapU;
  wrapV_ = wrapV;
}

namespace {

// The distinct entries of count-prefixed runs (each below bound),
// ascending; each entry of the runs becomes its position among them.  One
// colour's faces of a large shape name few of its coordinates: where the
// corners are few beside bound they are sorted, so that the cost follows
// the corners, not the shape.
std::vector<int> renumberRuns(std::vector<int>* runs, int bound) {
  std::vector<int> values;
  const auto eachEntry = [&](auto&& visit) {
    for (size_t at = 0; at < runs->size(); at += size_t((*runs)[at]) + 1)
      for (int j = 1; j <= (*runs)[at]; ++j) visit((*runs)[at + size_t(j)]);
  };
  constexpr size_t kSparse = 8;  // bound beyond this many corners each: sort
  if (size_t(bound) <= kSparse * runs->size()) {
    std::vector<int> number(size_t(bound), -1);
    eachEntry([&](int& v) { number[size_t(v)] = 0; });
    for (int k = 0; k < bound; ++k)
      if (number[size_t(k)] == 0) {
        number[size_t(k)] = int(values.size());
        values.push_back(k);
      }
    eachEntry([&](int& v) { v = number[size_t(v)]; });
    return values;
  }
  eachEntry([&](int& v) { values.push_back(v); });
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  eachEntry([&](int& v) { v = int(std::lower_bound(values.begin(), values.end(), v) - values.begin()); });
  return values;
}

}  // namespace

void J3DGenerator::addIndexedFaceSet(const SbMatrix& m, int numFaces, int numCoords, const SbVec3f* coords,
                                     const SbVec3f*, const SbVec2f*, int numIndices, const int* coordIndex,
                                     const int*, const int*, const TexCoords* uvs) {
  if (!coords || !coordIndex || numCoords <= 0 || numIndices <= 0 || numFaces <= 0) return;
  // Faces: runs up to -1; a run with an index outside the coordinates, or
  // on a coordinate that is not finite, or of fewer than 3 corners, is
  // dropped.
  std::vector<int> kept;  // count-prefixed runs of original indices
  // The texture entries of the kept corners, laid out as kept.
  bool uvsOk = uvs && uvs->uv && uvs->count > 0 && (!uvs->index || uvs->numIndices > 0);
  std::vector<int> keptUv;
  int faces = 0, runs = 0;
  for (int i = 0; i < numIndices && runs < numFaces;) {
    int end = i;
    bool valid = true;
    while (end < numIndices && coordIndex[end] != -1) {
      const int k = coordIndex[end++];
      if (k < 0 || k >= numCoords || !finite(coords[k])) valid = false;
    }
    ++runs;
    if (valid && end - i >= kMinFaceCorners) {
      kept.push_back(end - i);
      keptUv.push_back(end - i);
      for (int j = i; j < end; ++j) {
        kept.push_back(coordIndex[j]);
        if (!uvsOk) continue;
        const int t = uvs->index ? (j < uvs->numIndices ? uvs->index[j] : -1) : coordIndex[j];
        uvsOk = t >= 0 && t < uvs->count && finite(uvs->uv[t]);
        keptUv.push_back(t);
      }
      ++faces;
    }
    i = end + 1;
  }
  if (faces == 0) return;
  // The used coordinates in index order, renumbered by their position.
  std::vector<POINT3D> points;
  for (const int k : renumberRuns(&kept, numCoords)) points.push_back(toPoint(coords[k]));
  if (!uvsOk) {
    addMesh(m, points, kept, faces);
    return;
  }
  // The entries the corners use, in entry order, renumbered likewise.
  std::vector<SbVec2f> table;
  for (const int t : renumberRuns(&keptUv, uvs->count)) table.push_back(uvs->uv[t]);
  addMesh(m, points, kept, faces, &table, &keptUv);
}

void J3DGenerator::addFaceSet(const SbMatrix& m, int numFaces, int numCoords, const SbVec3f* coords,
                              const SbVec3f*, const SbVec2f*, const int* numVertices) {
  if (!coords || !numVertices || numCoords <= 0 || numFaces <= 0) return;
  std::vector<POINT3D> points;
  std::vector<int> facets;
  int faces = 0;
  int64_t next = 0;  // first coordinate of the face
  for (int f = 0; f < numFaces && next < numCoords; ++f) {
    int64_t count = numVertices[f];
    if (count == -1) count = numCoords - next;  // the rest of the coordinates
    if (count < 0 || next + count > numCoords) break;
    bool valid = count >= kMinFaceCorners;
    for (int64_t k = next; valid && k < next + count; ++k) valid = finite(coords[k]);
    if (valid) {
      facets.push_back(int(count));
      // A face set has no index to repeat: a face that returns to one of
      // its own earlier corners (the bridge to a hole, run out and back)
      // gives it again by its coordinates.  That corner is the same point,
      // so the facet carries the bridge the triangulators cut the hole
      // along; a corner equal to the one before it, or a last corner equal
      // to the first, stays a point of its own.
      std::map<std::array<float, 3>, int> seen;  // a corner's coordinates, their first point
      int first = -1;
      for (int64_t k = next; k < next + count; ++k) {
        const std::array<float, 3> at = {coords[k][0], coords[k][1], coords[k][2]};
        const auto [hit, fresh] = seen.emplace(at, int(points.size()));
        const bool step = !fresh && ((k > next && hit->second == facets.back()) ||
                                     (k + 1 == next + count && hit->second == first));
        if (fresh || step) {
          facets.push_back(int(points.size()));
          points.push_back(toPoint(coords[k]));
        } else {
          facets.push_back(hit->second);
        }
        if (first < 0) first = facets.back();
      }
      ++faces;
    }
    next += count;
  }
  addMesh(m, points, facets, faces);
}

// ---- Primitives -------------------------------------------------------------------------

void J3DGenerator::addCube(const SbMatrix& m, const SbVec3f& centre, double width, double height, double depth) {
  if (!finite(centre) || !std::isfinite(width) || !std::isfinite(height) || !std::isfinite(depth)) return;
  const POINT3D base{centre[0], float(centre[1] - height / 2), centre[2]};
  GEN3D* box = Creer_cube(width, height, depth, &base);
  if (!box) return;
  sgbridge::projective::applyObjectTransform(box, m);
  turnFaces(box);
  Update_Box_GEN3D(box);
  addShape(rep(box));
}

J3DGenerator::Solid J3DGenerator::addSphere(const SbMatrix& m, const SbVec3f& centre, double radius, int planeCode,
                                            int resolution) {
  if (!finite(centre) || !positiveFinite(radius) || resolution < kMinFaceCorners) return Solid::kNone;
  const POINT3D c = toPoint(centre);
  GEN3D* sphere = Creer_sphere(radius, resolution, &c, planeCode);
  if (!sphere || !sgbridge::solids::fillsSphereBox(rep(sphere), c, radius)) {
    if (sphere) Free_GEN3D(sphere);
    return Solid::kUnmade;
  }
  sgbridge::projective::applyObjectTransform(sphere, m);
  turnFaces(sphere);
  Update_Box_GEN3D(sphere);
  addShape(rep(sphere));
  return Solid::kMade;
}

void J3DGenerator::addCircle(const SbMatrix& m, const SbVec3f& centre, const SbVec3f& normal, double radius,
                             int points) {
  if (!finite(centre) || !finite(normal) || !positiveFinite(radius) || points < kMinFaceCorners) return;
  const POINT3D c = toPoint(centre), n = toPoint(normal);
  REP3D* curve = rep(Init_GEN3D(kKindCurve, nullptr));
  POINT3D* ring = Creer_cercle(&c, &n, radius, points);
  curve->proj = static_cast<PROJ_POINT*>(Alloc(points, sizeof(PROJ_POINT)));
  curve->points = ring;
  curve->numPts = points;
  Cree_aretes_courbe(curve);
  sgbridge::projective::applyObjectTransform(curve, m);
  Update_Box_GEN3D(curve);
  addShape(curve);
}

J3DGenerator::Swept J3DGenerator::createCircleExtrude(const SbMatrix& m, const SbVec3f& baseCentre, int axis,
                                                      double r1, double r2, double height, int circlePoints,
                                                      int pathSteps) {
  if (!finite(baseCentre) || !positiveFinite(r1) || !(r2 >= 0 && std::isfinite(r2)) || !positiveFinite(height) ||
      circlePoints < kMinFaceCorners || pathSteps < 0)
    return {Solid::kNone, nullptr};
  const POINT3D axisVector = axis == 1 ? POINT3D{1, 0, 0} : axis == 3 ? POINT3D{0, 0, 1} : POINT3D{0, 1, 0};
  const POINT3D base = toPoint(baseCentre);
  // A profile whose span passes float's range has no float box to measure
  // its sections' scale by (the sweep's sums turn invalid there).
  if (!(2 * std::max(r1, r2) < double(std::numeric_limits<float>::max()))) return {Solid::kUnmade, nullptr};
  // The sweep's note on a profile too small to extrude is no longer true
  // of a solid the caller then takes another way.
  const std::string said = errGetLongError();

  const sgbridge::solids::Sweep sweep{base, axisVector, r1, r2, height, circlePoints, pathSteps + 2};
  GEN3D* solid = sgbridge::solids::sweptSolid(sweep);
  // Sizes that are positive and finite make a solid Coin draws: one the
  // sweep makes not at all, or not to its box, is unmade rather than
  // absent.
  if (!solid || !sgbridge::solids::fillsSweptBox(solid, sweep)) {
    if (solid) Free_GEN3D(solid);
    errSetStrError(said.c_str());
    return {Solid::kUnmade, nullptr};
  }
  sgbridge::projective::applyObjectTransform(solid, m);
  Update_Box_GEN3D(solid);
  return {Solid::kMade, solid};
}

J3DGenerator::Solid J3DGenerator::addCylinder(const SbMatrix& m, const SbVec3f& baseCentre, int axis, double radius,
                                              double height, int circlePoints, int pathSteps, bool) {
  return fileSwept(createCircleExtrude(m, baseCentre, axis, radius, radius, height, circlePoints, pathSteps));
}

J3DGenerator::Solid J3DGenerator::addCone(const SbMatrix& m, const SbVec3f& baseCentre, int axis, double radius,
                                          double height, int circlePoints, int pathSteps, bool) {
  return fileSwept(createCircleExtrude(m, baseCentre, axis, radius, 0.0, height, circlePoints, pathSteps));
}

J3DGenerator::Solid J3DGenerator::fileSwept(const Swept& swept) {
  if (swept.solid) {
    turnFaces(swept.solid);
    addShape(rep(swept.solid));
  }
  return swept.outcome;
}

// ---- Polylines ----------------------------------------------------------------------------

void J3DGenerator::addLine(const SbMatrix& m, int count, const SbVec3f* points, bool closed) {
  if (count <= 0 || !points) return;
  if (points[0] == points[count - 1] && count > 1) {
    closed = true;
    --count;
  }
  std::vector<POINT3D> line;
  line.reserve(size_t(count) + 1);
  for (int i = 0; i < count; ++i) {
    if (!finite(points[i])) return;
    line.push_back(sgbridge::projective::transformed(m, points[i]));
  }
  // A closed curve's edges come back to its first point; one of fewer
  // than three points stays an open polyline that returns.  The points keep
  // the visiting order: a point passed twice is two points of the curve.
  if (closed && line.size() < 3) {
    line.push_back(line.front());
    closed = false;
  }
  REP3D* curve = rep(Init_GEN3D(closed ? kKindCurve : kKindCurve | kStatusOpen, nullptr));
  setPoints(curve, line.data(), int(line.size()));
  Cree_aretes_courbe(curve);
  Update_Box_GEN3D(curve);
  addShape(curve);
}

void J3DGenerator::addIndexedLine(const SbMatrix& m, int numCoords, const SbVec3f* coords, int numIndices,
                                  const int* coordIndex, bool closed) {
  if (!coords || !coordIndex) return;
  std::vector<SbVec3f> points;
  for (int i = 0; i < numIndices && coordIndex[i] != -1; ++i) {
    const int k = coordIndex[i];
    if (k < 0 || k >= numCoords) return;
    points.push_back(coords[k]);
  }
  addLine(m, int(points.size()), points.data(), closed);
}

// ---- NURBS --------------------------------------------------------------------------------

namespace {

template <class Vec>
NURBS* makeCurve(int degree, const SbMatrix& m, int n, const ControlSource<Vec>& src, int numKnots,
                 const float* knots) {
  if (!curveCountsOk(degree, n)) return nullptr;
  const int64_t needed = int64_t(n) + degree + 1;
  if (numKnots < needed) return nullptr;
  for (int i = 0; i < n; ++i) {
    SbVec3f p;
    double w;
    if (!src.get(i, &p, &w)) return nullptr;
  }
  NURBS* curve = Allouer_NURBS(n, degree);
  for (int i = 0; i < n; ++i) {
    SbVec3f p;
    double w = 1;
    src.get(i, &p, &w);
    curve->ctrlPts[i] = sgbridge::projective::transformed(m, p);
    curve->weights[i] = w;
  }
  copyKnots(curve->knots, needed, numKnots, knots);
  return curve;
}

template <class Vec>
PATCH_NURBS* makePatch(int uDegree, int vDegree, const SbMatrix& m, int numU, int numV,
                       const ControlSource<Vec>& src, int numUKnots, const float* uKnots, int numVKnots,
                       const float* vKnots) {
  if (!curveCountsOk(uDegree, numU) || !curveCountsOk(vDegree, numV)) return nullptr;
  const int64_t total = int64_t(numU) * int64_t(numV);
  const int64_t neededU = int64_t(numU) + uDegree + 1, neededV = int64_t(numV) + vDegree + 1;
  if (total > INT32_MAX || !uKnots || !vKnots || numUKnots < neededU || numVKnots < neededV) return nullptr;
  for (int64_t k = 0; k < total; ++k) {
    SbVec3f p;
    double w;
    if (!src.get(k, &p, &w)) return nullptr;
  }
  PATCH_NURBS* patch = Allouer_Patch_NURBS(numU, numV, uDegree, vDegree);
  for (int i = 0; i < numU; ++i)
    for (int j = 0; j < numV; ++j) {
      SbVec3f p;
      double w = 1;
      src.get(i + int64_t(j) * numU, &p, &w);
      patch->ctrlPts[i][j] = sgbridge::projective::transformed(m, p);
      patch->weights[i][j] = w;
    }
  copyKnots(patch->knotsU, neededU, numUKnots, uKnots);
  copyKnots(patch->knotsV, neededV, numVKnots, vKnots);
  return patch;
}

// The same surface with u and v exchanged, so that it faces along v x u:
// control point (i, j) goes to (j, i) with its weight, and each direction
// keeps its own degree and knots, unchanged to the bit.  The given record
// is freed.
PATCH_NURBS* transposed(PATCH_NURBS* patch) {
  PATCH_NURBS* t = Allouer_Patch_NURBS(patch->numPtsV, patch->numPtsU, patch->degreeV, patch->degreeU);
  for (int i = 0; i < patch->numPtsU; ++i)
    for (int j = 0; j < patch->numPtsV; ++j) {
      t->ctrlPts[j][i] = patch->ctrlPts[i][j];
      t->weights[j][i] = patch->weights[i][j];
    }
  std::memcpy(t->knotsU, patch->knotsV, size_t(patch->numKnotsV) * sizeof(double));
  std::memcpy(t->knotsV, patch->knotsU, size_t(patch->numKnotsU) * sizeof(double));
  Free_Patch_NURBS(patch);
  return t;
}

}  // namespace

void J3DGenerator::addNurbsCurve(NURBS* curve) {
  if (!curve) return;
  GEN3D* obj = NURBS_2_REP3D(curve, kNurbsSteps, nullptr);
  if (!obj) {
    Free_NURBS(curve);
    return;
  }
  Update_Box_GEN3D(obj);
  addShape(rep(obj));
}

void J3DGenerator::addNurbsPatch(PATCH_NURBS* patch) {
  if (!patch) return;
  // Turned, the record itself is turned and the display follows it, so
  // that the writers that write the record (IGES, OBJ, RIB...) show the
  // front the meshes show.
  if (facesTurned_) patch = transposed(patch);
  GEN3D* obj = PATCH_NURBS_2_REP3D(patch, kNurbsSteps, kNurbsSteps);
  if (!obj) {
    Free_Patch_NURBS(patch);
    return;
  }
  // A scene's NURBS surface faces along u x v, as the triangles of the
  // sampled and trimmed roads do; the kernel's display quads run the other
  // way round.  The record keeps its u and v, so the writers that write
  // the record still give it its own side.
  Invert_Faces_GEN3D(obj);
  Update_Box_GEN3D(obj);
  addShape(rep(obj));
}

void J3DGenerator::addNurbsCurve(int degree, const SbMatrix& m, int n, const SbVec3f* points, int numKnots,
                                 const float* knots) {
  addNurbsCurve(makeCurve(degree, m, n, ControlSource<SbVec3f>{n, points, 0, nullptr}, numKnots, knots));
}

void J3DGenerator::addNurbsCurve(int degree, const SbMatrix& m, int n, const SbVec4f* points, int numKnots,
                                 const float* knots) {
  addNurbsCurve(makeCurve(degree, m, n, ControlSource<SbVec4f>{n, points, 0, nullptr}, numKnots, knots));
}

void J3DGenerator::addIndexedNurbsCurve(int degree, const SbMatrix& m, int n, int numCoords, const SbVec3f* coords,
                                        int numIndices, const int* coordIndex, int numKnots, const float* knots) {
  if (!coordIndex) return;
  addNurbsCurve(
      makeCurve(degree, m, n, ControlSource<SbVec3f>{numCoords, coords, numIndices, coordIndex}, numKnots, knots));
}

void J3DGenerator::addIndexedNurbsCurve(int degree, const SbMatrix& m, int n, int numCoords, const SbVec4f* coords,
                                        int numIndices, const int* coordIndex, int numKnots, const float* knots) {
  if (!coordIndex) return;
  addNurbsCurve(
      makeCurve(degree, m, n, ControlSource<SbVec4f>{numCoords, coords, numIndices, coordIndex}, numKnots, knots));
}

void J3DGenerator::addNurbsSurface(int uDegree, int vDegree, const SbMatrix& m, int numU, int numV,
                                   const SbVec3f* points, int numUKnots, const float* uKnots, int numVKnots,
                                   const float* vKnots) {
  const int64_t total = int64_t(numU) * numV;
  if (total <= 0 || total > INT32_MAX) return;
  addNurbsPatch(makePatch(uDegree, vDegree, m, numU, numV, ControlSource<SbVec3f>{int(total), points, 0, nullptr},
                          numUKnots, uKnots, numVKnots, vKnots));
}

void J3DGenerator::addNurbsSurface(int uDegree, int vDegree, const SbMatrix& m, int numU, int numV,
                                   const SbVec4f* points, int numUKnots, const float* uKnots, int numVKnots,
                                   const float* vKnots) {
  const int64_t total = int64_t(numU) * numV;
  if (total <= 0 || total > INT32_MAX) return;
  addNurbsPatch(makePatch(uDegree, vDegree, m, numU, numV, ControlSource<SbVec4f>{int(total), points, 0, nullptr},
                          numUKnots, uKnots, numVKnots, vKnots));
}

void J3DGenerator::addIndexedNurbsSurface(int uDegree, int vDegree, const SbMatrix& m, int numU, int numV,
                                          int numCoords, const SbVec3f* coords, int numIndices,
                                          const int* coordIndex, int numUKnots, const float* uKnots, int numVKnots,
                                          const float* vKnots) {
  if (!coordIndex) return;
  addNurbsPatch(makePatch(uDegree, vDegree, m, numU, numV,
                          ControlSource<SbVec3f>{numCoords, coords, numIndices, coordIndex}, numUKnots, uKnots,
                          numVKnots, vKnots));
}

void J3DGenerator::addIndexedNurbsSurface(int uDegree, int vDegree, const SbMatrix& m, int numU, int numV,
                                          int numCoords, const SbVec4f* coords, int numIndices,
                                          const int* coordIndex, int numUKnots, const float* uKnots, int numVKnots,
                                          const float* vKnots) {
  if (!coordIndex) return;
  addNurbsPatch(makePatch(uDegree, vDegree, m, numU, numV,
                          ControlSource<SbVec4f>{numCoords, coords, numIndices, coordIndex}, numUKnots, uKnots,
                          numVKnots, vKnots));
}

// ---- Viewpoint --------------------------------------------------------------------------

namespace {

// v turned by the rotation, through its unit quaternion (w, q) as Coin
// holds it, in double: v' = 2 (q.v) q + (w^2 - q.q) v + 2 w (q x v).  The
// quaternion's own floats, not an axis and angle drawn from them, so that
// the way of an eye 1e5 heights back is Coin's to its last bit.  A zero
// quaternion turns nothing.
SbVec3d turnedBy(const SbRotation& orientation, const SbVec3f& v) {
  float f[4];
  orientation.getValue(f[0], f[1], f[2], f[3]);
  const double length = std::sqrt(double(f[0]) * f[0] + double(f[1]) * f[1] + double(f[2]) * f[2] + double(f[3]) * f[3]);
  const double s = length > 0 ? 1 / length : 0.0;
  const double q[3] = {f[0] * s, f[1] * s, f[2] * s};
  const double w = length > 0 ? f[3] * s : 1.0;
  const double qv = q[0] * v[0] + q[1] * v[1] + q[2] * v[2];
  const double qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
  const double cross[3] = {q[1] * v[2] - q[2] * v[1], q[2] * v[0] - q[0] * v[2], q[0] * v[1] - q[1] * v[0]};
  SbVec3d out;
  for (int k = 0; k < 3; ++k) out[k] = 2 * qv * q[k] + (w * w - qq) * v[k] + 2 * w * cross[k];
  return out;
}

// A point read from the file, in the scene (the host's transform for
// points read from a file).
POINT3D inScene(const SbVec3f& p) {
  POINT3D out = toPoint(p);
  if (_TRUN_ctxtTransformIO) _TRUN_ctxtTransformIO(&out, 2);
  return out;
}

// A direction of the camera's own frame carried through the linear part of
// the transformations above it, in double: rounded to float, the way of an
// eye 1e5 heights back would miss the scene by a few pixels.
SbVec3d carried(const SbMatrix& m, const SbVec3d& v) {
  SbVec3d out;
  for (int j = 0; j < 3; ++j) out[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
  return out;
}

// The camera's position through the transformations above it, in double; a
// point the matrix sends to infinity is not finite.
SbVec3d placed(const SbMatrix& m, const SbVec3f& p) {
  SbVec3d out = carried(m, SbVec3d(p[0], p[1], p[2]));
  double w = double(p[0]) * m[0][3] + double(p[1]) * m[1][3] + double(p[2]) * m[2][3] + m[3][3];
  for (int j = 0; j < 3; ++j) out[j] += m[3][j];
  return w != 0 ? out / w : SbVec3d(NAN, NAN, NAN);
}

bool finite(const SbVec3d& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

SbVec3f single(const SbVec3d& v) { return SbVec3f(float(v[0]), float(v[1]), float(v[2])); }

}  // namespace

void J3DGenerator::setViewpoint(const SbVec3f& position, const SbRotation& orientation, float fieldOfView,
                                const SbMatrix& model) {
  aimView(position, orientation, 0, fieldOfView, model);
}

void J3DGenerator::setParallelViewpoint(const SbVec3f& position, const SbRotation& orientation, float height,
                                        float fieldOfView, const SbMatrix& model) {
  if (positiveFinite(height)) aimView(position, orientation, height, fieldOfView, model);
}

void J3DGenerator::aimView(const SbVec3f& position, const SbRotation& orientation, double height, float fieldOfView,
                           const SbMatrix& model) {
  VIEW3D* view = GET_VIEW();
  if (!view || !finite(position) || !(fieldOfView > 0 && fieldOfView < kPi)) return;
  float q[4];
  orientation.getValue(q[0], q[1], q[2], q[3]);
  for (float c : q)
    if (!std::isfinite(c)) return;
  // The camera's frame through the transformations above it: the eye
  // placed, its way and top carried (a scale along the top widens a
  // parallel camera's height, and against the way a perspective angle),
  // the top kept square to the way.
  const SbVec3d eye = placed(model, position);
  SbVec3d way = carried(model, turnedBy(orientation, SbVec3f(0, 0, -1)));
  SbVec3d top = carried(model, turnedBy(orientation, SbVec3f(0, 1, 0)));
  const double wayScale = way.length(), topScale = top.length();
  if (!finite(eye) || !positiveFinite(wayScale) || !positiveFinite(topScale)) return;
  way /= wayScale;
  top -= way * top.dot(way);
  const double topLength = top.length();
  if (!positiveFinite(topLength)) return;
  top /= topLength;
  const double tangent = std::tan(double(fieldOfView) / 2);
  double angle = double(fieldOfView);
  // The target stands as far ahead as the eye is from the origin (a unit
  // from the origin itself), so that the float coordinates of eye and target
  // keep the direction at any size: an eye looking at the origin has its
  // target there, whose coordinates hold only the view's offset beside it.
  // A perspective camera's angle is its own; a parallel camera's lens sees
  // its height at the target's distance, in double, however far that is:
  // the lens carries the height, the projection stays parallel.
  const double distance = eye.length() > 0 ? eye.length() : 1.0;
  if (height > 0)
    angle = 2 * std::atan(height * topScale / (2 * distance));
  else
    angle = 2 * std::atan(tangent * topScale / wayScale);
  const POINT3D seen = inScene(single(eye));
  const POINT3D target = inScene(single(eye + way * distance));
  // The up goes through the transform as the way to a point above the eye,
  // as far from it as the eye is from the origin, so that rounding the
  // eye's coordinates does not turn it.
  const POINT3D above = inScene(single(eye + top * std::max(1.0, eye.length())));
  const double up[3] = {double(above.x) - seen.x, double(above.y) - seen.y, double(above.z) - seen.z};
  // The camera's right goes through the transform the same way; against the
  // right that the way and the up make, the camera is mirrored.
  const SbVec3d right = carried(model, turnedBy(orientation, SbVec3f(1, 0, 0)));
  const double rightLength = right.length();
  if (!positiveFinite(rightLength)) return;
  const POINT3D beside = inScene(single(eye + right * (std::max(1.0, eye.length()) / rightLength)));
  const SbVec3d side(double(beside.x) - seen.x, double(beside.y) - seen.y, double(beside.z) - seen.z);
  const SbVec3d ahead(double(target.x) - seen.x, double(target.y) - seen.y, double(target.z) - seen.z);
  const bool mirrored = side.dot(ahead.cross(SbVec3d(up[0], up[1], up[2]))) < 0;
  const double upLength = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
  if (!positiveFinite(distance) || !positiveFinite(upLength) || !finite(SbVec3f(target.x, target.y, target.z)) ||
      !finite(SbVec3f(seen.x, seen.y, seen.z)))
    return;
  view->eye = seen;
  view->target = target;
  view->up = POINT3D{float(up[0] / upLength), float(up[1] / upLength), float(up[2] / upLength)};
  view->lensAngle = angle;
  view->lensMirrored = mirrored;
  view->lensStretch = height > 0 ? rightLength / topScale : 0;
  view->perspective = height > 0 ? 0 : 1;
  Init_view(view);
}
