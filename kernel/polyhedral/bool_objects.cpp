// Booleans on objects: the exported entries over the polygon-solid kernel.
//
// Every entry opens the pools itself and closes them before it returns,
// except boolGEN3DwithGEN3D, which leaves its pieces pending for the one
// boolREP3DdoIT that must follow.  Any entry finding pieces still pending
// releases them first, so that forgotten pools never leak and a piece set
// is never read twice.  The sweep-axis counter restarts with every
// operation: an answer never depends on what ran before it.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "boolsolid.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/meshbool.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "geokern/vecmath.h"
#include "layer_model.h"

namespace {

constexpr int kEdgeKind = 2;
constexpr int kFacetKind = 4;
// Result points are filed in cells this wide, ten times the tolerance of
// equal end points, so that an equal point lies in a neighbouring cell.
constexpr double kSectionCell = 0.001;

bool gPending = false;

void releasePending() {
  if (!gPending) return;
  gPending = false;
  CloseBoolPools();
}

void openPools() {
  releasePending();
  OpenBoolPools();
  gBoolSweepCounter = 0;
}

// Closes the pools at scope exit, on an unwinding out-of-memory too, unless
// the pieces are handed on.
struct PoolScope {
  bool keep = false;
  PoolScope() { openPools(); }
  ~PoolScope() {
    if (!keep) CloseBoolPools();
  }
};

bool refuse(const char* function, const char* why) {
  geokern::setLastError(function, why);
  return false;
}

// Both operands as solids; false with the last error when either is refused
// or when one is of contours and the other of polygons.
bool operands(const char* function, GEN3D* a, GEN3D* b, BOOL_SOLID** sa, BOOL_SOLID** sb) {
  *sa = GEN3D_2_BOOL_SOLID(a, 0);
  if (!*sa) return false;
  *sb = GEN3D_2_BOOL_SOLID(b, 0);
  if (!*sb) return false;
  // An operand without polygons (a curve without points, say) is of either
  // kind.
  if (!(*sa)->polygons) (*sa)->kind = (*sb)->kind;
  if (!(*sb)->polygons) (*sb)->kind = (*sa)->kind;
  if ((*sa)->kind != (*sb)->kind) return refuse(function, "curves and shapes cannot be combined");
  return true;
}

// A result without points is no result.
GEN3D* nonEmpty(GEN3D* r) {
  if (r && geokern::isRep(r) && geokern::asRep(r)->numPts == 0) {
    Free_GEN3D(r);
    return nullptr;
  }
  return r;
}

// The result's points filed by cell, with the edges at each point.
struct SectionIndex {
  REP3D* result;
  std::unordered_map<uint64_t, std::vector<int>> cells;
  std::vector<std::vector<int>> edgesAt;

  static int64_t cellOf(float x) { return int64_t(std::floor(double(x) / kSectionCell)); }
  static uint64_t key(int64_t x, int64_t y, int64_t z) {
    return (uint64_t(x & 0x1fffff) << 42) | (uint64_t(y & 0x1fffff) << 21) | uint64_t(z & 0x1fffff);
  }
  explicit SectionIndex(REP3D* r) : result(r), edgesAt(size_t(r->numPts)) {
    for (int i = 0; i < r->numPts; ++i) {
      const POINT3D& p = r->points[i];
      cells[key(cellOf(p.x), cellOf(p.y), cellOf(p.z))].push_back(i);
    }
    for (int e = 0; e < r->numEdges; ++e) {
      edgesAt[size_t(r->edges[e].first)].push_back(e);
      edgesAt[size_t(r->edges[e].second)].push_back(e);
    }
  }
  // Tags every result edge equal to e of the curve.
  void mark(const EDGE& e, const POINT3D* points) {
    const POINT3D& a = points[e.first];
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto at = cells.find(key(cellOf(a.x) + dx, cellOf(a.y) + dy, cellOf(a.z) + dz));
          if (at == cells.end()) continue;
          for (int p : at->second)
            for (int f : edgesAt[size_t(p)])
              if (EgalGeomEdge(&e, points, &result->edges[f], result->points))
                MarkOccurREP3D(result, kEdgeKind, f, kBoolSectionTag);
        }
  }
};

uint8_t markSectionLeaf(GEN3D* leaf, void* user) {
  MarkSectionEdges(leaf, static_cast<GEN3D*>(user));
  return 0;
}

void tagSections(GEN3D* sections, GEN3D* result) {
  if (sections && result && geokern::isShape(result)) Search_Group_REP3D(sections, markSectionLeaf, result, 0);
}

// A working copy of an operand: its selected facets when some are.
GEN3D* workingCopy(GEN3D* obj) {
  return dataGroupHasTag(obj, kFacetKind, kTagSelected) ? CopyPartGEN3D(obj, false) : Copy_GEN3D(obj);
}

}  // namespace

char MarkSectionEdges(GEN3D* curve, GEN3D* result) {
  if (!geokern::isCurve(curve) || !geokern::isRep(result)) return 0;
  REP3D* c = geokern::asRep(curve);
  if (!c->edges || c->numEdges == 0 || geokern::asRep(result)->numEdges == 0) return 0;
  SectionIndex index(geokern::asRep(result));
  for (int e = 0; e < c->numEdges; ++e) index.mark(c->edges[e], c->points);
  return 0;
}

GEN3D* boolGEN3DwithGEN3D2(GEN3D* a, GEN3D* b, int code) {
  constexpr const char* kName = "boolGEN3DwithGEN3D2";
  releasePending();
  if (!a || !b) return refuse(kName, "two objects are needed"), nullptr;
  const int op = code & ~kBoolTagSections;
  if (op < 0 || op >= kBoolDriverCount) return refuse(kName, "unknown operation code"), nullptr;
  const bool wantSections = code & kBoolTagSections;
  PoolScope pools;
  BOOL_SOLID *sa, *sb;
  if (!operands(kName, a, b, &sa, &sb)) return nullptr;
  gBoolFellBack = 0;
  BOOL_SOLID* sec = nullptr;
  BOOL_SOLID* result = RunBoolDriver(op, sa, sb, wantSections ? &sec : nullptr);
  if (gBoolFellBack) {
    errSetError(kBoolFailMessage);
    return nullptr;
  }
  GEN3D* r = nonEmpty(BOOL_SOLID_2_GEN3D(result, 1));
  if (wantSections && sec && r) {
    GEN3D* c = BOOL_SOLID_2_GEN3D(sec, 1);
    tagSections(c, r);
    if (c) Free_GEN3D(c);
  }
  return r;
}

GEN3D** boolGEN3DwithGEN3D(GEN3D* a, GEN3D* b, int* count) {
  constexpr const char* kName = "boolGEN3DwithGEN3D";
  if (count) *count = 0;
  releasePending();
  if (!a || !b) return refuse(kName, "two objects are needed"), nullptr;
  PoolScope pools;
  GEN3D* ca = workingCopy(a);
  GEN3D* cb = workingCopy(b);
  BOOL_SOLID *sa = nullptr, *sb = nullptr;
  const bool ok = ca && cb && operands(kName, ca, cb, &sa, &sb);
  BOOL_SOLID** pieces = ok ? FillBoolPieces(sa, sb) : nullptr;
  if (ca) Free_GEN3D(ca);
  if (cb) Free_GEN3D(cb);
  if (!pieces) {
    if (ok) errSetError(kBoolFailMessage);
    else if (!ca || !cb) refuse(kName, "an operand has nothing selected to copy");
    return nullptr;
  }
  auto** block = static_cast<GEN3D**>(Alloc(kBoolPieceSlots, sizeof(GEN3D*)));
  int n = 0;
  for (int k = 0; k < kBoolPieceSlots; ++k) {
    block[k] = nonEmpty(BOOL_SOLID_2_GEN3D(pieces[k], 1));
    n += block[k] != nullptr;
  }
  if (count) *count = n;
  pools.keep = true;
  gPending = true;
  return block;
}

GEN3D* boolREP3DdoIT(int i, int j, GEN3D** sections) {
  constexpr const char* kName = "boolREP3DdoIT";
  if (i == -1 && j == -1) {
    releasePending();
    return nullptr;
  }
  if (!gPending) return refuse(kName, "no boolean is pending"), nullptr;
  // The pending pools close on every way out.
  gPending = false;
  struct Close {
    ~Close() { CloseBoolPools(); }
  } close;
  if (i < -1 || i >= kBoolPieceSlots || j < -1 || j >= kBoolPieceSlots)
    return refuse(kName, "a piece index lies outside -1..4"), nullptr;
  BOOL_SOLID* sec = nullptr;
  BOOL_SOLID* s = CombineBoolPieces(i, j, &sec);
  GEN3D* r = nonEmpty(BOOL_SOLID_2_GEN3D(s, 1));
  if (sec) {
    GEN3D* c = BOOL_SOLID_2_GEN3D(sec, 1);
    tagSections(c, r);
    if (i == 4 || j == 4) {
      if (sections) *sections = c;
      else if (c) Free_GEN3D(c);
    } else {
      if (c) Free_GEN3D(c);
      if (sections) *sections = nullptr;
    }
  }
  return r;
}
