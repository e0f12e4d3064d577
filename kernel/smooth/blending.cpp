// Blending weights of smoothed objects: one double per control point and
// per control edge, kept in two stamps of the control object (or of a cache
// level), and the user operation that sets or shifts them.
//
// A stamp is trusted only when it holds exactly one double per element: a
// mesh edited since the weights were made, or a stamp copied onto an object
// of other counts, would otherwise be read or written past its end.
#include <vector>

#include "geokern/group.h"
#include "geokern/stamps.h"
#include "smooth_internal.h"

namespace {

constexpr uint32_t kWeightClass = fourcc("subc");
constexpr uint32_t kVertexWeights = fourcc("blvr");
constexpr uint32_t kEdgeWeights = fourcc("bler");
constexpr int kWeightSize = int(sizeof(double));

// Edge weight limits of the schemes that bound them.
constexpr double kQuadMin = -1.0, kQuadMax = 2.0;
constexpr double kDooSabinMin = -1.0, kDooSabinMax = 1.0;

int countOf(GEN3D* obj, uint32_t name) {
  if (!geokern::isRep(obj)) return 0;
  return name == kVertexWeights ? geokern::asRep(obj)->numPts : geokern::asRep(obj)->numEdges;
}

// The weights of the stamp when its size fits the element count.
double* fitting(GEN3D* obj, uint32_t name) {
  if (!geokern::isRep(obj)) return nullptr;
  STAMP* s = stampFind(obj, kWeightClass, name);
  if (!s || s->size != kWeightSize * countOf(obj, name)) return nullptr;
  return reinterpret_cast<double*>(s->data);
}

void attach(GEN3D* obj, uint32_t name, const std::vector<double>& values) {
  stampFree(obj, kWeightClass, name);
  stampInsert(obj, kWeightClass, name, values.data(), int(values.size()) * kWeightSize);
}

// Replaces the stamp (edges win) by one of the current count holding the
// first keep old entries and fill after them; false when there is none.
bool resize(GEN3D* obj, int which, int keep, double fill) {
  const uint32_t name = (which & kBlendEdges) ? kEdgeWeights : ((which & kBlendVertices) ? kVertexWeights : 0);
  STAMP* s = name && geokern::isRep(obj) ? stampFind(obj, kWeightClass, name) : nullptr;
  if (!s) return false;
  const int n = countOf(obj, name);
  const int old = s->size / kWeightSize;
  if (keep > old) keep = old;
  if (keep > n) keep = n;
  if (keep < 0) keep = 0;
  std::vector<double> values(size_t(n), fill);
  const auto* data = reinterpret_cast<const double*>(s->data);
  for (int i = 0; i < keep; ++i) values[i] = data[i];
  attach(obj, name, values);
  return true;
}

bool anyTagged(Occur* s, uint8_t bit) {
  for (int i = 0; s->tags && i < s->count; ++i)
    if (s->tags[i] & bit) return true;
  return false;
}

double changed(double w, double value, int set) { return set ? value : w + value; }

void updateShape(REP3D* obj, const SMOOTHING* s, double value, int set) {
  REP3D* c = geokern::asRep(obj->ctrl);
  double* E = geokern::edgeWeights(c);
  if (!E) return;
  const bool someEdges = anyTagged(&c->edgeOccur, kTagTension);
  const bool somePoints = anyTagged(&c->ptOccur, kTagTension);
  const bool all = !someEdges && !somePoints;
  const uint32_t scheme = s->scheme & ~kSmoothMeshSource;
  for (int i = 0; i < c->numEdges; ++i) {
    if (!all && !HasTagOccur(&c->edgeOccur, i, kTagTension)) continue;
    E[i] = ClipAlphaBlending(changed(E[i], value, set), int(scheme));
    MarkOccurREP3D(c, kOccurPoint, c->edges[i].first, kTagSelected);
    MarkOccurREP3D(c, kOccurPoint, c->edges[i].second, kTagSelected);
  }
  if (somePoints || (all && (scheme & kSchemeCatmullClark))) {
    if (!geokern::vertexWeights(c)) NewAlphaBlending(c, kBlendVertices, 0.0);
    double* V = geokern::vertexWeights(c);
    for (int i = 0; i < c->numPts; ++i) {
      if (!all && !HasTagOccur(&c->ptOccur, i, kTagTension)) continue;
      V[i] = changed(V[i], value, set);
      MarkOccurREP3D(c, kOccurPoint, i, kTagSelected);
    }
  }
  // The weights are changed (and clamped) above: a zero shift only recomputes.
  if (scheme & kSchemeQuad) UpdateQuarnTension(obj, 0.0, 0);
  else UpdateSmoothPtsREP3D(obj);
}

void updateCurve(REP3D* obj, const SMOOTHING* s, double value, int set) {
  REP3D* c = geokern::asRep(obj->ctrl);
  if (!geokern::vertexWeights(c)) NewAlphaBlending(c, kBlendVertices, 0.0);
  double* V = geokern::vertexWeights(c);
  const bool some = anyTagged(&c->ptOccur, kTagTension);
  for (int i = 0; i < c->numPts; ++i) {
    if (some && !HasTagOccur(&c->ptOccur, i, kTagTension)) continue;
    V[i] = changed(V[i], value, set);
    MarkOccurREP3D(c, kOccurPoint, i, kTagSelected);
  }
  const uint32_t scheme = s->scheme & ~kSmoothMeshSource;
  if (scheme & kSchemeQuad) UpdateQuarnTension(obj, 0.0, 0);
  else if (scheme & kSchemeChaikin) UpdateChaikinPtsREP3D(obj);
  else if (scheme & kSchemeCubic) UpdateCubicPtsREP3D(obj);
  else UpdateSmoothPtsREP3D(obj);
}

void updateObject(GEN3D* obj, double value, int set) {
  if (geokern::isGroup(obj)) {
    for (GEN3D* c = geokern::asGroup(obj)->child; c; c = c->next) updateObject(c, value, set);
    return;
  }
  if (!geokern::isRep(obj) || !(obj->status & kCtrlSmoothing)) return;
  const auto* s = static_cast<const SMOOTHING*>(geokern::asRep(obj)->ctrlInfo);
  REP3D* rep = geokern::asRep(obj);
  if (!s || !geokern::isRep(rep->ctrl)) return;
  if (geokern::isShape(obj)) updateShape(rep, s, value, set);
  else updateCurve(rep, s, value, set);
  UnmarkAllOccurREP3D(geokern::asRep(rep->ctrl), kOccurPoint, kTagSelected);
}

}  // namespace

namespace geokern {

double* vertexWeights(REP3D* obj) { return fitting(obj, kVertexWeights); }
double* edgeWeights(REP3D* obj) { return fitting(obj, kEdgeWeights); }

}  // namespace geokern

bool HasAlphaBlending(GEN3D* obj, int which) {
  if ((which & kBlendVertices) && !fitting(obj, kVertexWeights)) return false;
  if ((which & kBlendEdges) && !fitting(obj, kEdgeWeights)) return false;
  return true;
}

void NewAlphaBlending(GEN3D* obj, int which, double value) {
  if (!geokern::isRep(obj)) return;
  if (which & kBlendVertices) attach(obj, kVertexWeights, std::vector<double>(size_t(countOf(obj, kVertexWeights)), value));
  if (which & kBlendEdges) attach(obj, kEdgeWeights, std::vector<double>(size_t(countOf(obj, kEdgeWeights)), value));
}

double* GetAllAlphaBlending(GEN3D* obj, int which) {
  if (which & kBlendVertices) return fitting(obj, kVertexWeights);
  if (which & kBlendEdges) return fitting(obj, kEdgeWeights);
  return nullptr;
}

double GetAlphaBlending(GEN3D* obj, int which, int i) {
  const uint32_t name = (which & kBlendEdges) ? kEdgeWeights : ((which & kBlendVertices) ? kVertexWeights : 0);
  const double* w = name ? fitting(obj, name) : nullptr;
  return w && i >= 0 && i < countOf(obj, name) ? w[i] : 0.0;
}

void FreeAlphaBlending(GEN3D* obj) {
  if (!obj) return;
  stampFree(obj, kWeightClass, kEdgeWeights);
  stampFree(obj, kWeightClass, kVertexWeights);
}

int AppendAlphaBlending(GEN3D* obj, int which, double value, int oldCount) {
  return resize(obj, which, oldCount, value) ? 1 : 0;
}

int ReallocAlphaBlending(GEN3D* obj, int which) { return resize(obj, which, INT32_MAX, 0.0) ? 1 : 0; }

double ClipAlphaBlending(double w, int scheme) {
  auto clamp = [w](double lo, double hi) { return w < lo ? lo : (w > hi ? hi : w); };
  if (uint32_t(scheme) & kSchemeQuad) return clamp(kQuadMin, kQuadMax);
  if (uint32_t(scheme) & kSchemeDooSabin) return clamp(kDooSabinMin, kDooSabinMax);
  return w;
}

void UpdateAlphaBlendingGEN3D(GEN3D* tree, double value, int set) {
  if (tree) updateObject(tree, value, set);
}
