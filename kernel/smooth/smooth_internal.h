// Helpers shared by the smoothing sources: the record of a smoothed shape,
// the per-scheme steps, slot ownership and owned adjacency rows.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "layer_foundation.h"
#include "layer_model.h"

namespace geokern {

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

// The four adjacency tables of a refined level, each made by newOwnedRows.
struct Tables {
  int** vertexEdges = nullptr;
  int** vertexFacets = nullptr;
  int** edgeFacets = nullptr;
  int** facetEdges = nullptr;
};
void releaseTables(Tables& t);
// The tables become the mesh's, ordered and consistent; t is emptied.
void installTables(REP3D* mesh, Tables& t);

// The weights of a stamp whose size matches the element count, or null.
double* vertexWeights(REP3D* obj);
double* edgeWeights(REP3D* obj);

inline int otherEnd(const EDGE& e, int v) { return e.first == v ? e.second : e.first; }

// Whether element i's tag byte has one of the bits (a set not in use has none).
inline bool has(const Occur& s, int i, uint8_t bits) { return s.tags && i >= 0 && i < s.count && (s.tags[i] & bits); }

// An Occur of n tag bytes, untracked, with its counts; clear without bytes.
Occur newTags(int n, const std::vector<uint8_t>* bytes);

// A tracked copy of the vector's elements; null when empty.
template <class T>
T* newArray(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  T* a = static_cast<T*>(Alloc(int(v.size()), int(sizeof(T))));
  std::memcpy(static_cast<void*>(a), v.data(), v.size() * sizeof(T));
  return a;
}

// The mesh's ordered adjacency tables, built when missing.
bool tablesReady(const REP3D* mesh);
void ensureTables(REP3D* mesh);

// Every facet's corners and the edge of each side (corner k to corner
// k + 1), read from the ordered facet-to-edges rows (or, for a facet whose
// row does not match its corners, from the corners' edge rows); -1 for a
// side without an edge.  Corners are numbered through all facets in order.
struct FacetSides {
  std::vector<int> first;   // per facet, its first corner; one more entry at the end
  std::vector<int> corner;  // the point at each corner
  std::vector<int> edge;    // the edge of the side leaving each corner

  explicit FacetSides(const REP3D* mesh);
  int size(int f) const { return first[f + 1] - first[f]; }
  // The corner after c in its facet f.
  int next(int f, int c) const { return c + 1 < first[f + 1] ? c + 1 : first[f]; }
  int prev(int f, int c) const { return c > first[f] ? c - 1 : first[f + 1] - 1; }
  // The corner of facet f at point v, or -1.
  int at(int f, int v) const {
    for (int c = first[f]; c < first[f + 1]; ++c)
      if (corner[c] == v) return c;
    return -1;
  }
};

// The edge joining a and b, found in a's edge row; -1 when none.
int edgeBetween(const REP3D* mesh, int a, int b);

// Every facet a triangle whose sides all have edges; the last error is set
// otherwise.
bool isTriangleMesh(const REP3D* mesh);
// Spreads the changed marks of a triangle level `rings` times
// (PropagateCatmullMarksREP3D).
void spreadTriangleMarks(REP3D* mesh, int rings);

// Tags every edge of the mesh with the subdivision mark.
inline void markSubdivEdges(REP3D* mesh) { MarkAllOccurREP3D(mesh, kOccurEdge, kTagSubdivEdge); }

}  // namespace geokern
