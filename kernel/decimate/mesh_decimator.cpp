// The decimator's front object.
#include "mesh_decimator.h"

#include <cmath>
#include <cstring>

namespace decim {

namespace {

// Owns a DecimModel and guards the way into it: arguments are checked here, then stored in the
// model or passed on. Points come first, since triangles, colours, normals and data refer to them
// by index; prepare follows the input, and then one of the decimate calls. The weld hash lives
// only from the first addPoint to prepare. Floating-point colours and data values are returned
// through buffers that the next such call overwrites.
constexpr float kByteScale = 255.0f;

// The answer buffer of getColorf; module-wide (single host thread).
float gColorf[4];

}  // namespace

void resetColorBuffer() { std::memset(gColorf, 0, sizeof gColorf); }

// The product is taken in double and truncated, not rounded: 10 at 0.7f is just under 7 and gives
// 6. NaN is tested first because it would fail each comparison below and reach the int conversion.
int ratioTarget(int count, float ratio) {
  const double product = double(count) * double(ratio);
  if (std::isnan(product)) return count;
  if (product <= 0) return 0;
  if (product >= count) return count;
  return int(product);
}

MeshDecimator::MeshDecimator() { construct(); }

MeshDecimator::~MeshDecimator() { release(); }

void MeshDecimator::construct() {
  model_ = new DecimModel;
  hash_ = nullptr;
  vertexBase_ = 0;
  dataCount_ = 0;
  values_ = nullptr;
  // verbose_ outlives a reset, so the fresh model has to be told again.
  model_->setVerbose(verbose_);
}

void MeshDecimator::release() {
  delete model_;
  // Pointers are nulled so that the destructor can still run if construct throws during a reset.
  model_ = nullptr;
  delete hash_;
  hash_ = nullptr;
  delete[] values_;
  values_ = nullptr;
}

void MeshDecimator::reset() {
  release();
  construct();
}

void MeshDecimator::setVerbose(int flag) {
  verbose_ = flag;
  model_->setVerbose(flag);
}

int MeshDecimator::addPoints(int n, const POINT3D* points) { return model_->addPoints(n, points); }

// Points from addPoints never enter the hash, so they are not candidates for welding. A NaN
// coordinate equals nothing, so such a point is always added as new.
int MeshDecimator::addPoint(const POINT3D& point) {
  if (!hash_) hash_ = new DecimVertexHash;
  DecimSet<int>& bucket = hash_->bucket(point);
  for (int i = bucket.count() - 1; i >= 0; --i) {
    const POINT3D& p = model_->vertices[bucket[i]]->position;
    if (p.x == point.x && p.y == point.y && p.z == point.z) return bucket[i];
  }
  const int index = model_->addPoints(1, &point);
  bucket.addUnique(index);
  return index;
}

int MeshDecimator::beginPart() {
  // Later addTriangle indices count from here: with 8 points present, triangle 0, 1, 2 lands on
  // vertices 8, 9, 10. The setters and getters do not add this base.
  vertexBase_ = model_->vertices.count();
  return vertexBase_;
}

void MeshDecimator::addTriangle(int i, int j, int k) {
  if (i == j || j == k || k == i) return;
  const long base = vertexBase_;
  const long n = model_->vertices.count();
  for (long v : {base + i, base + j, base + k})
    if (v < 0 || v >= n) return;
  model_->addTriangle(i + vertexBase_, j + vertexBase_, k + vertexBase_);
}

void MeshDecimator::setDataCount(int n) {
  // Lowering the count keeps the extra channels in the model; setData and getData just stop
  // visiting them.
  for (int c = model_->data.count(); c < n; ++c) model_->data.addUnique(new DecimArray<float>);
  if (n > dataCount_) {
    delete[] values_;
    values_ = new float[size_t(n)]();
  }
  dataCount_ = n < 0 ? 0 : n;
}

void MeshDecimator::setColor(int index, uint32_t packed) {
  if (!validVertex(index)) return;
  // The array grows only as far as the highest index set, so it can be shorter than the vertex
  // list; getColor checks against its own length for that reason.
  model_->colors.extendTo(index);
  DecimColor& c = model_->colors[index];
  c.b[0] = uint8_t(packed >> 24);
  c.b[1] = uint8_t(packed >> 16);
  c.b[2] = uint8_t(packed >> 8);
  c.b[3] = uint8_t(packed);
}

void MeshDecimator::setNormal(int index, const DecimVec3& normal) {
  if (!validVertex(index)) return;
  model_->normals.extendTo(index);
  model_->normals[index] = normal;
}

void MeshDecimator::setData(int index, const float* values) {
  if (!validVertex(index)) return;
  // values must hold dataCount_ floats, so setDataCount has to come first.
  for (int c = 0; c < dataCount_; ++c) {
    DecimArray<float>& ch = *model_->data[c];
    ch.extendTo(index);
    ch[index] = values[c];
  }
}

void MeshDecimator::setBoundaryWeight(float w) {
  // The comparison also turns away NaN; a refused weight leaves the previous one in force.
  if (w > 0) model_->boundaryWeight = w;
}

void MeshDecimator::setColorWeight(float w) {
  if (w > 0) model_->colorWeight = w;
}

void MeshDecimator::anchorVertex(int index, float w) {
  if (!validVertex(index)) return;
  DecimVertex* v = model_->vertices[index];
  const DecimVec3 p = toVec(v->position);
  DecimQuadric anchor;
  anchor.zero();
  const DecimVec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Three axis-aligned planes through p sum to the squared distance from p. With w = 3, a position
  // 2 units away costs 3 * 4 = 12 more.
  for (const DecimVec3& axis : axes) {
    DecimPlane plane;
    plane.throughPoint(axis, p);
    DecimQuadric k;
    k.ofPlane(plane);
    anchor.addTo(k);
  }
  anchor.scale(w);
  v->quadric.addTo(anchor);
}

void MeshDecimator::prepare() {
  model_->prepare();
  if (verbose_) {
    model_->printStats();
    printHashStats();
  }
  // Freed after the statistics are printed. An addPoint after this starts an empty hash and no
  // longer welds to earlier points.
  delete hash_;
  hash_ = nullptr;
}

void MeshDecimator::decimateTo(int target) {
  // A target equal to the live count passes, so decimate still runs and compacts; a ratio that
  // comes to 0 changes nothing.
  if (target <= 0 || target > model_->liveTriangles) return;
  model_->targetTriangles = target;
  model_->decimate();
}

void MeshDecimator::decimateRatio(float ratio) { decimateTo(ratioTarget(model_->initialTriangles, ratio)); }

void MeshDecimator::decimateRatioOfLive(float ratio) {
  // Rebasing makes successive ratios compound: from 1000 initial triangles with 500 live, 0.5 aims
  // at 250 here but at 500 through decimateRatio.
  model_->initialTriangles = model_->liveTriangles;
  decimateRatio(ratio);
}

void MeshDecimator::computeNormals(int flag) { model_->computeNormals(flag); }

const POINT3D* MeshDecimator::getVertex(int i) const {
  return validVertex(i) ? &model_->vertices[i]->position : nullptr;
}

int MeshDecimator::getTriangle(int i, int* a, int* b, int* c) const {
  if (i < 0 || i >= model_->triangles.count()) return -1;
  // Corners are read unchecked, so the list must hold live triangles only; a dead one has a null
  // first corner.
  const DecimTriangle* t = model_->triangles[i];
  *a = t->corner[0]->index & DecimVertex::kIndexMask;
  *b = t->corner[1]->index & DecimVertex::kIndexMask;
  *c = t->corner[2]->index & DecimVertex::kIndexMask;
  return 0;
}

uint32_t MeshDecimator::getColor(int i) const {
  if (i < 0 || i >= model_->colors.count()) return 0;
  const DecimColor& c = model_->colors[i];
  return uint32_t(c.b[0]) << 24 | uint32_t(c.b[1]) << 16 | uint32_t(c.b[2]) << 8 | c.b[3];
}

const float* MeshDecimator::getColorf(int i) const {
  if (i < 0 || i >= model_->colors.count()) return nullptr;
  const DecimColor& c = model_->colors[i];
  for (int k = 0; k < 4; ++k) gColorf[k] = c.b[k] / kByteScale;
  return gColorf;
}

const DecimVec3* MeshDecimator::getNormal(int i) const {
  return i >= 0 && i < model_->normals.count() ? &model_->normals[i] : nullptr;
}

const float* MeshDecimator::getData(int i) {
  if (i < 0) return nullptr;
  // Every channel is checked before any is copied, so a short channel gives null and leaves the
  // buffer untouched.
  for (int c = 0; c < dataCount_; ++c)
    if (i >= model_->data[c]->count()) return nullptr;
  for (int c = 0; c < dataCount_; ++c) values_[c] = (*model_->data[c])[i];
  return values_;
}

}  // namespace decim
