// Helpers shared by the quad-smoothing sources: the record of a
// quad-smoothed object, checked access to the topology-parameter stamps, the
// window check of the samplers, and the normal check of double vectors.
#pragma once

#include <cmath>
#include <cstdint>

#include "geokern/quadsmooth.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "layer_model.h"

namespace geokern {

constexpr uint32_t kTopoParamClass = fourcc("smtc");
constexpr uint32_t kContinuations = fourcc("smfx");
constexpr uint32_t kFacetNormals = fourcc("smnf");
constexpr uint32_t kVertexNormals = fourcc("smnv");

constexpr int kEdgePoles = 4;
// Bytes of a crease record.
constexpr int kStateByte = 0;
constexpr int kFirstEndByte = 1;
constexpr int kSecondEndByte = 2;

// The SMOOTHING record of a quad-smoothed curve or shape, or null.
inline SMOOTHING* quadRecordOf(GEN3D* obj) {
  if (!isRep(obj) || !(obj->status & kCtrlSmoothing)) return nullptr;
  auto* s = static_cast<SMOOTHING*>(asRep(obj)->ctrlInfo);
  return s && (s->scheme & kSchemeQuad) ? s : nullptr;
}

// The record's pole array (and tangent rows) were made for the control
// object's current point and edge counts.
inline bool quarnRecordFits(const SMOOTHING* s, const REP3D* ctrl) {
  return s->poles && s->ctrlPoints == ctrl->numPts && s->ctrlEdges == ctrl->numEdges;
}
// Records the control object's counts as those the arrays are made for.
inline void quarnRecordSizedFor(SMOOTHING* s, const REP3D* ctrl) {
  s->ctrlPoints = ctrl->numPts;
  s->ctrlEdges = ctrl->numEdges;
}

// The data of the control mesh's stamp when it holds exactly count entries
// of T, else null (missing, or sized for an older mesh).
template <class T>
T* topoParam(REP3D* ctrl, uint32_t name, int count) {
  STAMP* s = stampFind(ctrl, kTopoParamClass, name);
  if (!s || count < 0 || long(s->size) != long(count) * long(sizeof(T))) return nullptr;
  return reinterpret_cast<T*>(s->data);
}

// The three stamps fit the mesh's current edge, facet and point counts.
inline bool topoParamsFit(REP3D* ctrl) {
  return topoParam<int>(ctrl, kContinuations, 2 * ctrl->numEdges) &&
         topoParam<POINT3D>(ctrl, kFacetNormals, ctrl->numFacets) &&
         topoParam<POINT3D>(ctrl, kVertexNormals, ctrl->numPts);
}

// Bezier tables live in the current window: a sampler of m segments needs
// one when m > 1.  Builds it, or sets the last error and answers false.
bool prepareSampling(int m, const char* function);

// Every edge joins two points of the object.
inline bool edgesInRange(const REP3D* r) {
  for (int e = 0; e < r->numEdges; ++e)
    if (!isPointIndex(r, r->edges[e].first) || !isPointIndex(r, r->edges[e].second)) return false;
  return r->numEdges == 0 || r->points;
}

// Tag byte of element i of a set, 0 when the set is not in use.
inline uint8_t tagOf(const Occur& s, int i) { return s.tags && i >= 0 && i < s.count ? s.tags[i] : 0; }

// ---- The smoothed mesh -------------------------------------------------------------

// Sizes the smoothed object's point, edge and facet arrays, screen records
// and tag sets for its control mesh and rank (the edge tags emptied); false
// with the last error set and nothing changed when a tagged facet has five
// or more sides or the sizes overflow.
bool quarnSizeMesh(REP3D* smoothed);
// Fills the edges, facets and edge tags of a mesh sized by quarnSizeMesh.
void quarnBuildTopology(REP3D* smoothed);

// ---- Normals ---------------------------------------------------------------------------

inline bool carriesNoNormal(const POINT3D& n) { return n.x == kNoNormal || n.y == kNoNormal || n.z == kNoNormal; }

}  // namespace geokern
