// The OBJ scene builder.  Vertex data lives once in the element tables;
// elements hold index lists and used-sets, and at emission each writes the
// data it uses in index order with its indices renumbered to match.
#include "obj/obj_builder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "geokern/nurbs.h"
#include "kyrelplatform/input_file.h"
#include "sgbridge/writer.h"

namespace objx {

namespace {

// Components of the data a sub-part takes.
constexpr int kPointComponents = 3;
constexpr int kUvComponents = 2;
constexpr int kHomogeneousComponents = 4;
// The elements hold 0-based references as ints: a table past that many
// entries (some billions of statements) cannot be referenced beyond it.
constexpr int64_t kLargestReference = INT_MAX;
// Pads a missing vertex or weight component; a missing texture v is 0.
constexpr float kPadVertex = 1.0f;
constexpr float kPadTexture = 0.0f;

// Elements handed to the scene writer per data call: the writer keeps one
// set per call and writes the sets of a list as one run of rows, so the
// text does not depend on the split, and the buffer stays small.
constexpr int64_t kDataRun = int64_t(1) << 14;

// The element's reals cut to c components or padded.
void appendCut(std::vector<float>* out, const float* reals, int k, int c, float pad) {
  for (int j = 0; j < c; ++j) out->push_back(j < k ? reals[j] : pad);
}

// Hands put(n, reals) the data of the used elements of a table in index
// order, c reals each, in runs of at most kDataRun elements.  Used elements
// that follow one another without a gap and lie in one block of c
// components go straight from the table.
template <class Put>
void putUsedData(const ElementTable& table, const BitVector& used, int c, float pad, Put&& put) {
  const int64_t n = used.count();
  if (n == 0) return;
  const bool dense = n == used.bound() - used.least();
  if (const float* reals = dense ? table.run(used.least() + 1, n, c) : nullptr) {
    for (int64_t at = 0; at < n; at += kDataRun) put(int(std::min(kDataRun, n - at)), reals + at * c);
    return;
  }
  std::vector<float> out;
  out.reserve(size_t(std::min(kDataRun, n) * c));
  used.forEachMember([&](int64_t i) {
    int k;
    const float* reals;
    if (table.lookup(i + 1, &k, &reals)) appendCut(&out, reals, k, c, pad);
    if (int64_t(out.size()) == kDataRun * c) {
      put(int(kDataRun), out.data());
      out.clear();
    }
  });
  if (!out.empty()) put(int(out.size() / size_t(c)), out.data());
}

// Hands the list to the writer as indices of the kind, each but -1
// renumbered to its position among the used elements.  The list is
// rewritten in place and released block by block as the writer copies it.
void putIndices(int kind, IntBlocks* list, const BitVector& used) {
  // Positions from the least member up: used elements 0 .. n - 1 keep
  // their numbers, any other run without a gap moves down by its least.
  const int64_t least = used.least();
  std::vector<int> position;
  if (used.count() != used.bound() - least) {
    position.assign(size_t(used.bound() - least), -1);
    int next = 0;
    used.forEachMember([&](int64_t i) { position[size_t(i - least)] = next++; });
  }
  list->drain([&](int* ints, size_t n) {
    if (!position.empty())
      for (size_t j = 0; j < n; ++j) ints[j] = ints[j] < 0 ? -1 : position[size_t(ints[j] - least)];
    else if (least > 0)
      for (size_t j = 0; j < n; ++j) ints[j] = ints[j] < 0 ? -1 : int(ints[j] - least);
    wrIndices(kind, int(n), ints);
  });
}

void colour(const ObjElement& e) {
  if (e.material) wrColors(1, e.material->Kd);
}

int count(const std::vector<float>& reals, int c) { return int(reals.size() / size_t(c)); }

void putPoints(int n, const float* xyz) { wrVertices3(n, xyz); }
void putUvs(int n, const float* uv) { wrTextureUVs(n, uv); }
void putNormals(int n, const float* xyz) { wrNormals(n, xyz); }

// A knot vector the scene graph and the kernel's NURBS records can take
// with that many control points: non-decreasing, not all equal, and an
// order (knots minus control points) from 2 up to the control-point count
// and the kernel's highest degree plus one.
bool usableKnots(const std::vector<float>& knots, int64_t controlPoints) {
  const int64_t order = int64_t(knots.size()) - controlPoints;
  if (controlPoints < 2 || order < 2 || order > controlPoints || order > kMaxNurbsDegree + 1) return false;
  for (size_t i = 1; i < knots.size(); ++i)
    if (!(knots[i] >= knots[i - 1])) return false;
  return knots.back() > knots.front();
}

}  // namespace

// ---- Tables -------------------------------------------------------------------------

void ElementTable::append(int k, const float* reals) {
  if (blockComponents_.empty() || blockComponents_.back() != k) {
    blockStarts_.push_back(blockStarts_.back());
    blockComponents_.push_back(k);
    blockFirstReal_.push_back(reals_.size());
  }
  ++blockStarts_.back();
  reals_.insert(reals_.end(), reals, reals + k);
}

bool ElementTable::lookup(int64_t index, int* k, const float** reals) const {
  if (index < 1 || index > count()) return false;
  size_t b = cached_;
  if (!(b < blockComponents_.size() && blockStarts_[b] <= index && index < blockStarts_[b + 1])) {
    // blockStarts_ is ascending: the block is the last start not above index.
    b = size_t(std::upper_bound(blockStarts_.begin(), blockStarts_.end() - 1, index) - blockStarts_.begin()) - 1;
    cached_ = b;
  }
  *k = blockComponents_[b];
  *reals = reals_.data() + blockFirstReal_[b] + size_t(index - blockStarts_[b]) * size_t(*k);
  return true;
}

const float* ElementTable::run(int64_t first, int64_t n, int k) const {
  int found;
  const float* reals;
  if (!lookup(first, &found, &reals) || found != k) return nullptr;
  return first + n <= blockStarts_[cached_ + 1] ? reals : nullptr;
}

void BitVector::mark(int64_t i) {
  const int64_t byte = i / 8;
  if (bytes_.empty()) {
    first_ = byte;
    least_ = i;
    bytes_.assign(1, 0);
  }
  // Grown by doubling either way, so that marking costs constant time on
  // average wherever the members fall.
  if (byte < first_) {
    const int64_t size = int64_t(bytes_.size());
    const int64_t from = std::max<int64_t>(0, std::min(byte, first_ - size));
    bytes_.insert(bytes_.begin(), size_t(first_ - from), 0);
    first_ = from;
  } else if (size_t(byte - first_) >= bytes_.size()) {
    bytes_.resize(std::max(size_t(byte - first_) + 1, bytes_.size() * 2), 0);
  }
  uint8_t& bits = bytes_[size_t(byte - first_)];
  const uint8_t bit = uint8_t(1u << (i % 8));
  if (bits & bit) return;
  bits = uint8_t(bits | bit);
  ++count_;
  least_ = std::min(least_, i);
  bound_ = std::max(bound_, i + 1);
}

void IntBlocks::grow() {
  blocks_.push_back(std::make_unique_for_overwrite<int[]>(kBlock));
  used_ = 0;
}

// ---- Emission -----------------------------------------------------------------------

void PointsElement::emit(ObjSceneBuilder* builder) {
  if (fresh) return;
  wrBegin(WR_POINTSET);
  colour(*this);
  putUsedData(builder->vertices(), usedVertices, kPointComponents, kPadVertex, putPoints);
  wrEnd(WR_POINTSET);
}

void ObjSceneBuilder::checkUnmappedTexture(const std::string& path) {
  if (std::find(checkedTextures_.begin(), checkedTextures_.end(), path) != checkedTextures_.end()) return;
  checkedTextures_.push_back(path);
  FILE* file = kyrelplatform::openRegularFile(path.c_str());
  if (file) {
    std::fclose(file);
    return;
  }
  const std::string why = errno == EINVAL ? "not a regular file" : std::strerror(errno);
  notes_.push_back("the texture " + path + " cannot be read (" + why + ")");
}

void IndexedElement::emit(ObjSceneBuilder* builder) {
  if (fresh) return;
  const int type = kind == kFaces ? WR_INDEXEDFACESET : WR_INDEXEDLINESET;
  wrBegin(type);
  colour(*this);
  // The material's image, mapped by the faces' texture coordinates.
  if (kind == kFaces && textureComponents && material && !material->texturePath.empty()) {
    wrTextureFile(material->texturePath.c_str());
    if (material->textureClamp) wrTextureClamp(1, 1);
  } else if (kind == kFaces && material && !material->texturePath.empty()) {
    builder->checkUnmappedTexture(material->texturePath);
  }
  putUsedData(builder->vertices(), usedVertices, kPointComponents, kPadVertex, putPoints);
  if (textureComponents) putUsedData(builder->texCoords(), usedTexCoords, kUvComponents, kPadTexture, putUvs);
  if (hasNormals) putUsedData(builder->normals(), usedNormals, kPointComponents, kPadVertex, putNormals);
  putIndices(WR_VERTEX, &vertexIndices, usedVertices);
  if (hasNormals) putIndices(WR_NORMAL, &normalIndices, usedNormals);
  if (textureComponents) putIndices(WR_TEXTURE, &textureIndices, usedTexCoords);
  wrEnd(type);
}

void FreeFormElement::emit(ObjSceneBuilder* builder) {
  if (fresh || knotsU.empty()) return;
  const bool surface = kind == kSurface || kind == kRationalSurface;
  if (surface && knotsV.empty()) return;
  const bool rational = kind == kRationalCurve || kind == kRationalSurface;
  const int c = rational ? kHomogeneousComponents : kPointComponents;
  std::vector<float> points;
  for (int64_t i : references) {
    int k;
    const float* reals;
    if (!builder->vertices().lookup(i + 1, &k, &reals)) return;
    appendCut(&points, reals, k, c, kPadVertex);
    if (rational)
      for (int j = 0; j < 3; ++j) points[points.size() - 4 + size_t(j)] *= points.back();
  }
  const int64_t n = int64_t(references.size());
  if (!surface) {
    if (!usableKnots(knotsU, n)) return;
    wrBegin(WR_NURBSCURVE);
    colour(*this);
    if (rational) wrVertices4(int(n), points.data());
    else wrVertices3(int(n), points.data());
    wrKnotVector(int(knotsU.size()), knotsU.data());
    wrEnd(WR_NURBSCURVE);
    return;
  }
  const int64_t numU = int64_t(knotsU.size()) - degreeU - 1, numV = int64_t(knotsV.size()) - degreeV - 1;
  if (numU < 1 || numV < 1 || numU * numV != n || !usableKnots(knotsU, numU) || !usableKnots(knotsV, numV)) return;
  wrBegin(WR_NURBSSURFACE);
  colour(*this);
  if (rational) wrVertices4(int(n), points.data());
  else wrVertices3(int(n), points.data());
  wrSurface(int(numU), int(numV), int(knotsU.size()), knotsU.data(), int(knotsV.size()), knotsV.data());
  // The trimming curves form one contour chain from the first written on.
  bool first = true;
  for (int t : trims) {
    const TrimCurveElement* trim = builder->trimCurve(t);
    std::vector<float> uvw;
    for (int64_t i : trim->references) {
      int k;
      const float* reals;
      if (builder->paramVertices().lookup(i + 1, &k, &reals)) appendCut(&uvw, reals, k, 3, kPadVertex);
    }
    const int64_t m = int64_t(trim->references.size());
    if (count(uvw, 3) != m || !usableKnots(trim->knotsU, m)) continue;
    wrProfile(first ? WR_START_NEW : WR_ADD_TO_CURRENT, int(m), uvw.data(), int(trim->knotsU.size()),
              trim->knotsU.data());
    first = false;
  }
  wrEnd(WR_NURBSSURFACE);
}

// ---- Sink ---------------------------------------------------------------------------

void ObjSceneBuilder::flush() {
  if (current_ && !current_->fresh && current_->kind != kTrimCurve && !partShaped_) {
    partShaped_ = true;
    ++shapedGroups_;
  }
  if (current_) current_->emit(this);
  current_.reset();
}

void ObjSceneBuilder::ensurePart() {
  if (!partOpen_) beginGroup("default");
}

ObjElement* ObjSceneBuilder::newElement(int kind) {
  flush();
  ensurePart();
  switch (kind) {
    case kPoints: current_ = std::make_unique<PointsElement>(kind, partName_, material_); break;
    case kLines:
    case kFaces: current_ = std::make_unique<IndexedElement>(kind, partName_, material_); break;
    case kTrimCurve: current_ = std::make_unique<TrimCurveElement>(kind, partName_, material_); break;
    default: current_ = std::make_unique<FreeFormElement>(kind, partName_, material_); break;
  }
  return current_.get();
}

ObjElement* ObjSceneBuilder::ensureElement(int kind) {
  if (!current_ || current_->kind != kind) newElement(kind);
  return current_.get();
}

void ObjSceneBuilder::beginGroup(const char* name) {
  flush();
  if (partOpen_) wrEndPart();
  wrBeginPart(name);
  partOpen_ = true;
  partShaped_ = false;
  partName_ = name;
}

void ObjSceneBuilder::addVertex4(float x, float y, float z, float w) {
  const float r[] = {x, y, z, w};
  vertices_.append(4, r);
}
void ObjSceneBuilder::addVertex3(float x, float y, float z) {
  const float r[] = {x, y, z};
  vertices_.append(3, r);
}
void ObjSceneBuilder::addTexCoord1(float u) { texCoords_.append(1, &u); }
void ObjSceneBuilder::addTexCoord2(float u, float v) {
  const float r[] = {u, v};
  texCoords_.append(2, r);
}
void ObjSceneBuilder::addTexCoord3(float u, float v, float w) {
  const float r[] = {u, v, w};
  texCoords_.append(3, r);
}
void ObjSceneBuilder::addNormal(float x, float y, float z) {
  const float r[] = {x, y, z};
  normals_.append(3, r);
}
void ObjSceneBuilder::addParamVertex2(float u, float v) {
  const float r[] = {u, v};
  paramVertices_.append(2, r);
}
void ObjSceneBuilder::addParamVertex3(float u, float v, float w) {
  const float r[] = {u, v, w};
  paramVertices_.append(3, r);
}

// Whether every index of the list looks up in the table.
bool allResolve(const ElementTable& table, int n, const int* list) {
  int k;
  const float* reals;
  for (int i = 0; i < n; ++i)
    if (!table.lookup(table.resolve(list[i]), &k, &reals)) return false;
  return true;
}

bool ObjSceneBuilder::gather(int n, const int* v, const int* vt, const int* vn, bool skip, Layout* layout,
                             std::vector<int64_t>* kept) {
  // A polyline or face whose texture or normal references do not all
  // exist (files that name normals they never define) keeps its vertices
  // without that list rather than losing them.
  if (skip && vt && !allResolve(texCoords_, n, vt)) vt = nullptr;
  if (skip && vn && !allResolve(normals_, n, vn)) vn = nullptr;
  bool first = true;
  for (int i = 0; i < n; ++i) {
    int k;
    const float* reals;
    const int64_t vi = vertices_.resolve(v[i]);
    bool ok = vi <= kLargestReference && vertices_.lookup(vi, &k, &reals) && k > 2;
    Layout here;
    int64_t ti = -1, ni = -1;
    if (ok && vt) {
      ti = texCoords_.resolve(vt[i]);
      ok = ti <= kLargestReference && texCoords_.lookup(ti, &here.textureComponents, &reals);
    }
    if (ok && vn) {
      ni = normals_.resolve(vn[i]);
      ok = ni <= kLargestReference && normals_.lookup(ni, &k, &reals);
      here.hasNormals = true;
    }
    if (!ok) {
      if (skip) continue;
      return false;
    }
    if (first) *layout = here;
    else if (!(here == *layout)) return false;
    first = false;
    kept->insert(kept->end(), {vi - 1, ti - 1, ni - 1});
  }
  return true;
}

void ObjSceneBuilder::addPoints(int n, int* v) {
  if (n <= 0) return;
  auto* e = static_cast<PointsElement*>(ensureElement(kPoints));
  for (int i = 0; i < n; ++i) {
    int k;
    const float* reals;
    const int64_t vi = vertices_.resolve(v[i]);
    if (!vertices_.lookup(vi, &k, &reals) || k <= 2) continue;
    e->usedVertices.mark(vi - 1);
    e->fresh = false;
  }
}

// Appends one polyline or face of gathered references to the element,
// starting a new element when the current one has another layout.
void ObjSceneBuilder::appendIndexed(int kind, const std::vector<int64_t>& kept, const Layout& layout) {
  auto* e = static_cast<IndexedElement*>(current_.get());
  if (!e->fresh && !(Layout{e->textureComponents, e->hasNormals} == layout))
    e = static_cast<IndexedElement*>(newElement(kind));
  e->textureComponents = layout.textureComponents;
  e->hasNormals = layout.hasNormals;
  e->fresh = false;
  // gather keeps only references below INT_MAX.
  for (size_t i = 0; i < kept.size(); i += 3) {
    e->vertexIndices.push(int(kept[i]));
    e->usedVertices.mark(kept[i]);
    if (layout.textureComponents) {
      e->textureIndices.push(int(kept[i + 1]));
      e->usedTexCoords.mark(kept[i + 1]);
    }
    if (layout.hasNormals) {
      e->normalIndices.push(int(kept[i + 2]));
      e->usedNormals.mark(kept[i + 2]);
    }
  }
  e->vertexIndices.push(-1);
  if (layout.textureComponents) e->textureIndices.push(-1);
  if (layout.hasNormals) e->normalIndices.push(-1);
}

void ObjSceneBuilder::addLine(int n, int* v, int* vt) {
  if (n < 1) return;
  ensureElement(kLines);
  Layout layout;
  kept_.clear();
  if (gather(n, v, vt, nullptr, true, &layout, &kept_) && kept_.size() >= 2 * 3) appendIndexed(kLines, kept_, layout);
}

void ObjSceneBuilder::addFace(int n, int* v, int* vt, int* vn) {
  if (n <= 0) return;
  ensureElement(kFaces);
  Layout layout;
  kept_.clear();
  if (gather(n, v, vt, vn, true, &layout, &kept_) && kept_.size() >= 3 * 3) appendIndexed(kFaces, kept_, layout);
}

void ObjSceneBuilder::setObjectName(const char* name) {
  if (current_) current_->name = name;
}

void ObjSceneBuilder::useMaterial(MaterialRecord* material) {
  material_ = material;
  if (!current_) return;
  // A point, line or face set carries one colour: what it gathered keeps
  // its material and the statements after this one start a set of their
  // own.  A curve or surface is one element and takes the new colour whole.
  const int kind = current_->kind;
  const bool splits = kind == kPoints || kind == kLines || kind == kFaces;
  if (!splits || current_->fresh) current_->material = material;
  else if (current_->material != material) newElement(kind);
}

bool ObjSceneBuilder::setCurveType(int keywordId) {
  return keywordId == kObjCstypeBspline || keywordId == kObjCstypeRatBspline;
}

bool ObjSceneBuilder::beginFreeForm(int kind, int n, int* v, int* vt, int* vn) {
  auto* e = static_cast<FreeFormElement*>(newElement(kind));
  Layout layout;
  kept_.clear();
  if (!gather(n, v, vt, vn, false, &layout, &kept_)) return false;
  for (size_t i = 0; i < kept_.size(); i += 3) e->references.push_back(kept_[i]);
  e->degreeU = degreeU_;
  e->degreeV = degreeV_;
  e->fresh = false;
  return true;
}

void ObjSceneBuilder::beginCurve(int type, float u0, float u1, int n, int* v, int* vt, int* vn) {
  if (n < 1 || !setCurveType(type)) return;
  if (!beginFreeForm(type == kObjCstypeBspline ? kCurve : kRationalCurve, n, v, vt, vn)) return;
  auto* e = static_cast<FreeFormElement*>(current_.get());
  e->u0 = u0;
  e->u1 = u1;
}

void ObjSceneBuilder::beginSurface(int type, float s0, float s1, float t0, float t1, int n, int* v, int* vt,
                                   int* vn) {
  if (n < 1 || !setCurveType(type)) return;
  if (!beginFreeForm(type == kObjCstypeBspline ? kSurface : kRationalSurface, n, v, vt, vn)) return;
  auto* e = static_cast<FreeFormElement*>(current_.get());
  e->u0 = s0;
  e->u1 = s1;
  e->t0 = t0;
  e->t1 = t1;
}

void ObjSceneBuilder::addParmU(int n, float* values) {
  if (!current_ || current_->kind < kCurve || (current_->kind > kRationalSurface && current_->kind != kTrimCurve)) return;
  auto* e = static_cast<FreeFormElement*>(current_.get());
  e->knotsU.insert(e->knotsU.end(), values, values + n);
}

void ObjSceneBuilder::addParmV(int n, float* values) {
  if (!current_ || (current_->kind != kSurface && current_->kind != kRationalSurface)) return;
  auto* e = static_cast<FreeFormElement*>(current_.get());
  e->knotsV.insert(e->knotsV.end(), values, values + n);
}

void ObjSceneBuilder::beginTrimCurve(int, int n, int* vp) {
  if (n < 1) return;
  auto* e = static_cast<TrimCurveElement*>(newElement(kTrimCurve));
  std::vector<int64_t> refs;
  for (int i = 0; i < n; ++i) {
    int k;
    const float* reals;
    const int64_t pi = paramVertices_.resolve(vp[i]);
    if (!paramVertices_.lookup(pi, &k, &reals) || k < 2) return;
    refs.push_back(pi - 1);
  }
  e->references = std::move(refs);
  e->fresh = false;
}

void ObjSceneBuilder::endTrimCurve() {
  if (!current_ || current_->kind != kTrimCurve) return;
  trimCurves_.emplace_back(static_cast<TrimCurveElement*>(current_.release()));
}

void ObjSceneBuilder::addTrimSegment(float, float, int curveIndex) {
  if (!current_ || (current_->kind != kSurface && current_->kind != kRationalSurface)) return;
  const int64_t trims = int64_t(trimCurves_.size());
  int64_t i = curveIndex < 0 ? curveIndex + trims : curveIndex > 0 ? curveIndex - 1 : curveIndex;
  if (i < 0 || i >= trims) return;
  static_cast<FreeFormElement*>(current_.get())->trims.push_back(int(i));
}

void ObjSceneBuilder::finish() {
  flush();
  if (partOpen_) wrEndPart();
  partOpen_ = false;
}

}  // namespace objx
