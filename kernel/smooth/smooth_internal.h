// Helpers shared by the smoothing sources: the record of a smoothed shape,
// the per-scheme steps, slot ownership and owned adjacency rows.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "../model/meshedit_internal.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"

namespace geokern {

// Quad smoothing, whose steps live with its own record.
constexpr uint32_t kSchemeQuad = 32;

inline uint32_t schemeOf(const SMOOTHING* s) { return s->scheme & ~kSmoothMeshSource; }

inline bool isSubdivisionScheme(uint32_t scheme) {
  return scheme == kSchemeDooSabin || scheme == kSchemeCatmullClark || scheme == kSchemeLoop ||
         scheme == kSchemeButterfly;
}

// The record of a shape with the smoothing mode, or null (also for the
// smoothing bit without a record).
inline SMOOTHING* smoothingOf(GEN3D* obj) {
  if (!isShape(obj) || !(obj->status & kCtrlSmoothing)) return nullptr;
  return static_cast<SMOOTHING*>(asRep(obj)->ctrlInfo);
}

// The record of a subdivision-smoothed shape over a control shape, or null.
inline SMOOTHING* subdivisionOf(GEN3D* obj) {
  SMOOTHING* s = smoothingOf(obj);
  return s && isSubdivisionScheme(schemeOf(s)) && isShape(asRep(obj)->ctrl) ? s : nullptr;
}

inline REP3D* slotOf(const SMOOTHING* s, int k) {
  return s->levelCache && k >= 0 && k < kSmoothCacheLevels ? static_cast<REP3D*>(s->levelCache[k]) : nullptr;
}

inline int clampLevel(int n) { return n < 0 ? 0 : (n > kSmoothMaxLevel ? kSmoothMaxLevel : n); }

// The per-level steps of one scheme.
struct SchemeSteps {
  void (*cache)(REP3D* obj);
  void (*refine)(REP3D* target, REP3D* mesh, int withTables);
  void (*points)(REP3D* mesh, REP3D* next, int partial);
  void (*breaks)(REP3D* mesh, REP3D* next);
  void (*hidden)(REP3D* mesh, REP3D* next);
  void (*weights)(REP3D* mesh, REP3D* next);  // null: none passed down
};
// Null for a scheme that is not a subdivision scheme.
const SchemeSteps* stepsOf(uint32_t scheme);

// A new shape (no source) refined from mesh by the scheme's step.
REP3D* newRefinement(const SchemeSteps& steps, REP3D* mesh, int withTables);

// Holds a level mesh not yet given to a slot; released when the scope ends
// unless handed over.  While a fatal error unwinds, the mesh is left to the
// window that lists it, as every object a failed tool made: releasing it
// then could need memory and throw out of the unwinding.
class LevelHold {
 public:
  explicit LevelHold(REP3D* mesh = nullptr) : mesh_(mesh), unwinding_(std::uncaught_exceptions()) {}
  ~LevelHold() {
    if (std::uncaught_exceptions() == unwinding_) releaseOwnedObject(mesh_);
  }
  LevelHold(const LevelHold&) = delete;
  LevelHold& operator=(const LevelHold&) = delete;
  REP3D* get() const { return mesh_; }
  void reset(REP3D* mesh) {
    releaseOwnedObject(mesh_);
    mesh_ = mesh;
  }
  REP3D* release() {
    REP3D* m = mesh_;
    mesh_ = nullptr;
    return m;
  }

 private:
  REP3D* mesh_;
  int unwinding_;
};

// The arrays and tag sets of a mesh made before it replaces an object's, so
// that a failed allocation leaves the object whole.
struct MeshBody {
  POINT3D* points = nullptr;
  EDGE* edges = nullptr;
  int* facets = nullptr;
  int numPts = 0, numEdges = 0, numFacets = 0, facetLen = 0;
  Occur pt{}, ed{}, fa{};
};
// Releases what the body holds (the unwinding path).
void releaseBody(MeshBody& body);
// The object's arrays, tag sets and tables are released and the body's
// installed; the body is emptied.
void installBody(REP3D* obj, MeshBody& body);

// Releases the slots from `from` on.
void releaseSlotsFrom(SMOOTHING* s, int from);

// Owned jagged rows (one untracked block of count-prefixed rows); counts
// written, entries zero.  Null for n = 0.
int** newOwnedRows(int n, const std::vector<int>& counts);

// The weights of a stamp whose size matches the element count, or null.
double* vertexWeights(REP3D* obj);
double* edgeWeights(REP3D* obj);

// Tags every edge of the mesh with the subdivision mark.
inline void markSubdivEdges(REP3D* mesh) { MarkAllOccurREP3D(mesh, kOccurEdge, kTagSubdivEdge); }

}  // namespace geokern
