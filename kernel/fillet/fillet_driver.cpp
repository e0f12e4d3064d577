// The fillet driver: the per-point records kept for later radius changes,
// the walks over an object tree, and the appenders every builder adds its
// points and facets through.
//
// FILLET_INFO holds one slot per object of the tree that is not a group, in
// depth-first order, with the object count and each slot's point count, so a
// record is only ever read for an object of the count it was made for: a
// tree of another object count is refused, and a slot whose object changed
// its point count is made anew.
#include <cmath>

#include "fillet_internal.h"
#include "layer_model.h"
#include "geokern/bounds.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/meshclean.h"
#include "geokern/occur.h"
#include "geokern/topology.h"

using geokern::asRep;
using geokern::isGroup;

namespace {

// The result being built grows its point and facet arrays by doubling, so
// that appending stays linear; the arrays of any other object are taken at
// their counts.  Trimmed to the counts when the build ends.
struct Reserve {
  const REP3D* result = nullptr;
  int points = 0; // points the array holds room for
  int ints = 0;   // ints of facet list
};
thread_local Reserve tReserve;

Reserve& reserveOf(const REP3D* result) {
  if (tReserve.result != result) tReserve = Reserve{nullptr, result->numPts, result->facetLen};
  return tReserve;
}

int grownCapacity(int have, int need) {
  long long cap = have > 16 ? have : 16;
  while (cap < need) cap *= 2;
  return cap > 0x7fffffff / 16 ? need : int(cap);
}

// Marks result as the one being built, from its present arrays.
void beginBuild(REP3D* result) { tReserve = Reserve{result, result->numPts, result->facetLen}; }

// Trims the arrays to their counts.
void endBuild(REP3D* result) {
  if (tReserve.result == result) {
    if (result->numPts > 0 && tReserve.points != result->numPts)
      result->points = static_cast<POINT3D*>(Realloc(result->points, int(sizeof(POINT3D)) * result->numPts));
    if (result->facetLen > 0 && tReserve.ints != result->facetLen)
      result->facets = static_cast<int*>(Realloc(result->facets, int(sizeof(int)) * result->facetLen));
  }
  tReserve = Reserve{};
}

uint32_t roundedKind(const GEN3D* obj) { return obj->status & (kKindCurve | kKindShape); }

int countLeaves(GEN3D* tree) {
  if (!isGroup(tree)) return 1;
  int n = 0;
  for (GEN3D* c = static_cast<GROUP3D*>(tree)->child; c; c = c->next) n += countLeaves(c);
  return n;
}

void refuse(const char* text) { errSetStrError(text); }

// Points are floats: a radius past this takes the arcs out of their range.
constexpr double kLargestRadius = 1e12;

bool usableRadii(double edgeRadius, double vertexRadius) {
  if (std::isfinite(edgeRadius) && std::isfinite(vertexRadius) && std::fabs(edgeRadius) <= kLargestRadius &&
      std::fabs(vertexRadius) <= kLargestRadius)
    return true;
  refuse("The fillet radii must be finite numbers of at most 1e12");
  return false;
}

bool matches(GEN3D* tree, const FILLET_INFO* info) {
  if (info && countLeaves(tree) == info->count) return true;
  refuse("The fillet information was made for another object tree");
  return false;
}

void emptySlot(FilletSlot* slot) {
  Free_FILLET_POINTS(slot->points, slot->numPts);
  *slot = FilletSlot{};
}

// Whether a shape's records still follow its ordered fans, edge for edge
// and facet for facet (the shape's edges and facets may have been edited
// since the records were made).
bool followsFans(GEN3D* obj, const FilletSlot& slot) {
  const TOPOLOGY* topo = GetTopologyREP3D(obj, 15);
  if (!topo || topo->status != kTopoStatusConsistent || asRep(obj)->numPts != slot.numPts) return false;
  for (int i = 0; i < slot.numPts; ++i) {
    const FILLET_POINT& p = slot.points[i];
    const int* edges = topo->vertexEdges[i];
    const int* facets = topo->vertexFacets[i];
    if (edges[0] != p.edgeCount || facets[0] != p.facetCount) return false;
    // A mixed three-edge corner turns its links; the turn is undone by the
    // next reset.
    bool turned = false;
    for (int t = 0; t < p.edgeCount && !turned; ++t) {
      if (t > 0 && p.edgeCount != p.facetCount) break;
      turned = true;
      for (int k = 0; k < p.edgeCount && turned; ++k)
        turned = edges[k + 1] == p.edgeLinks[(k + t) % p.edgeCount].element;
      for (int k = 0; k < p.facetCount && turned; ++k)
        turned = facets[k + 1] == p.facetLinks[(k + t) % p.facetCount].element;
    }
    if (!turned && p.edgeCount > 0) return false;
  }
  return true;
}

// Makes the slot's records for obj when it has none, or none of its current
// kind and point count; false when the object cannot be rounded.
bool fillSlot(GEN3D* obj, FilletSlot* slot, double edgeRadius, double vertexRadius) {
  const uint32_t kind = roundedKind(obj);
  if (slot->points && (slot->kind != kind || slot->numPts != asRep(obj)->numPts)) emptySlot(slot);
  if (slot->points) {
    // The records follow the fans of the ordered topology, which any edit
    // of the source since may have dropped.
    if (kind == kKindShape && !followsFans(obj, *slot)) {
      // Facets edited since: records of other fans would name edges and
      // facets the shape no longer has.
      emptySlot(slot);
    } else {
      Reset_FILLET_POINTS(obj, slot->points, slot->numPts);
      return true;
    }
  }
  slot->points = New_FILLET_POINTS(obj, edgeRadius, vertexRadius);
  if (!slot->points) return false;
  slot->kind = kind;
  slot->numPts = asRep(obj)->numPts;
  return true;
}

GEN3D* copyAlone(GEN3D* obj) {
  GEN3D* copy = Copy_GEN3D(obj);
  copy->next = nullptr;
  return copy;
}

void finishResult(REP3D* result) {
  endBuild(result);
  Cree_aretes_forme(result);
  Free(result->proj);
  result->proj = static_cast<PROJ_POINT*>(Alloc(result->numPts, sizeof(PROJ_POINT)));
  Update_Box_GEN3D(result);
}

void unmarkBorderEdges(REP3D* shape) {
  // Asked for with all bits: a request for the edge-to-facet table alone
  // drops the fan order, and ordering again turns every fan, so records
  // made before would no longer match a fresh build.
  const TOPOLOGY* topo = GetTopologyREP3D(shape, 15);
  if (!topo || !topo->edgeFacets) return;
  for (int i = 0; i < shape->numEdges; ++i) {
    const int* row = topo->edgeFacets[i];
    if (row[0] == 1 || (row[0] == 2 && row[1] == row[2])) UnmarkOccurREP3D(shape, kOccurEdge, i, kTagFilletMark);
  }
}

// The rounded copy of one curve or shape; null (last error set) when it
// cannot be built.
GEN3D* FilletOneGEN3D(GEN3D* obj, double edgeRadius, double vertexRadius, int e, FilletSlot* slot) {
  if (!fillSlot(obj, slot, edgeRadius, vertexRadius)) return copyAlone(obj);
  if (slot->kind == kKindCurve) {
    REP3D* result = asRep(Init_GEN3D(kKindCurve, obj));
    beginBuild(result);
    FilletCurveREP3D(obj, result, slot->points, e);
    finishResult(result);
    return result;
  }
  unmarkBorderEdges(asRep(obj));
  GEN3D* result = Init_GEN3D(kKindShape, obj);
  beginBuild(asRep(result));
  const bool built =
      FilletEdgesREP3D(obj, result, slot->points, e) && FilletCornersREP3D(obj, result, slot->points, e);
  if (!built) {
    endBuild(asRep(result));
    Free_GEN3D(result);
    return nullptr;
  }
  finishResult(asRep(result));
  return result;
}

struct Build {
  FILLET_INFO* info;
  double edgeRadius, vertexRadius;
  int e;
  int slot = 0;

  GEN3D* walk(GEN3D* obj) {
    if (!isGroup(obj)) {
      FilletSlot* s = &info->slots[slot++];
      if (!roundedKind(obj)) return copyAlone(obj);
      return FilletOneGEN3D(obj, edgeRadius, vertexRadius, e, s);
    }
    GROUP3D* group = static_cast<GROUP3D*>(Init_GEN3D(kKindGroup, obj));
    GEN3D** link = &group->child;
    for (GEN3D* c = static_cast<GROUP3D*>(obj)->child; c; c = c->next) {
      GEN3D* made = walk(c);
      if (!made) {
        Free_GEN3D(group);
        return nullptr;
      }
      *link = made;
      link = &made->next;
    }
    return group;
  }
};

template <class Visit>
void forEachLeaf(GEN3D* tree, int& slot, Visit&& visit) {
  if (!isGroup(tree)) {
    visit(tree, slot++);
    return;
  }
  for (GEN3D* c = static_cast<GROUP3D*>(tree)->child; c; c = c->next) forEachLeaf(c, slot, visit);
}

bool hasPointTag(const REP3D* obj, int i, uint8_t bits) {
  const Occur& set = obj->ptOccur;
  return set.tags && i < set.count && (set.tags[i] & bits);
}

void rebuildCurve(GEN3D* source, REP3D* result, FILLET_POINT* records, int e) {
  Free(result->points);
  result->points = nullptr;
  result->numPts = 0;
  // Point tags of the old points would not cover the new ones.
  FreeOccur(&result->ptOccur);
  beginBuild(result);
  FilletCurveREP3D(source, result, records, e);
  finishResult(result);
}

// The result rebuilt through both stages into the same record (name,
// colour, place in its group kept): a change of radii may change a
// vertex's case and with it the number of points its strip ends take.
void rebuildShape(GEN3D* source, REP3D* result, FILLET_POINT* records, int e) {
  // Its topology tables go with the old elements.
  geokern::emptyMesh(result);
  unmarkBorderEdges(asRep(source));
  beginBuild(result);
  FilletEdgesREP3D(source, result, records, e);
  FilletCornersREP3D(source, result, records, e);
  finishResult(result);
}

struct Change {
  FILLET_INFO* info;
  int e;
  int slot = 0;

  bool walk(GEN3D* src, GEN3D* res) {
    if (!res || isGroup(src) != isGroup(res)) return mismatch();
    if (isGroup(src)) {
      GEN3D* r = static_cast<GROUP3D*>(res)->child;
      for (GEN3D* c = static_cast<GROUP3D*>(src)->child; c; c = c->next, r = r->next)
        if (!walk(c, r)) return false;
      return r == nullptr || mismatch();
    }
    FilletSlot* s = &info->slots[slot++];
    if (!s->points) return true;
    if (roundedKind(res) != s->kind || roundedKind(src) != s->kind || asRep(src)->numPts != s->numPts)
      return mismatch();
    if (s->kind == kKindShape && !followsFans(src, *s)) return mismatch();
    Reset_FILLET_POINTS(src, s->points, s->numPts);
    if (s->kind == kKindShape) {
      rebuildShape(src, asRep(res), s->points, e);
    } else {
      rebuildCurve(src, asRep(res), s->points, e);
    }
    return true;
  }

  static bool mismatch() {
    refuse("The fillet result does not match its source and information");
    return false;
  }
};

}  // namespace

// ---- Records -------------------------------------------------------------------------

void Init_FILLET_LINK(FILLET_LINK* link, int element) {
  *link = FILLET_LINK{};
  link->kind = kLinkNone;
  link->first = link->second = -1;
  link->element = element;
}

FILLET_POINT* New_FILLET_POINTS(GEN3D* obj, double edgeRadius, double vertexRadius) {
  KillRedundantPtInFacets(obj);
  REP3D* rep = asRep(obj);
  const TOPOLOGY* topo = nullptr;
  if (roundedKind(obj) == kKindShape) {
    topo = GetTopologyREP3D(obj, 15);
    if (!topo || topo->status != kTopoStatusConsistent) return nullptr;
  }
  if (rep->numPts <= 0) return nullptr;
  auto* records = static_cast<FILLET_POINT*>(Alloc(rep->numPts, sizeof(FILLET_POINT)));
  for (int i = 0; i < rep->numPts; ++i) {
    FILLET_POINT& p = records[i];
    p.radius = edgeRadius;
    p.vertexRadius = vertexRadius;
    if (!topo) continue;
    const int* edges = topo->vertexEdges[i];
    const int* facets = topo->vertexFacets[i];
    p.edgeCount = edges[0];
    p.facetCount = facets[0];
    p.edgeLinks = static_cast<FILLET_LINK*>(Alloc(p.edgeCount, sizeof(FILLET_LINK)));
    p.facetLinks = static_cast<FILLET_LINK*>(Alloc(p.facetCount, sizeof(FILLET_LINK)));
    for (int k = 0; k < p.edgeCount; ++k) Init_FILLET_LINK(&p.edgeLinks[k], edges[k + 1]);
    for (int k = 0; k < p.facetCount; ++k) Init_FILLET_LINK(&p.facetLinks[k], facets[k + 1]);
  }
  return records;
}

void Reset_FILLET_POINTS(GEN3D* obj, FILLET_POINT* records, int count) {
  // The links go back to fan order (a mixed corner turned them), so that
  // reused records build what new ones would.
  const TOPOLOGY* topo = nullptr;
  if (obj && roundedKind(obj) == kKindShape && asRep(obj)->numPts == count) {
    topo = GetTopologyREP3D(obj, 15);
    if (topo && topo->status != kTopoStatusConsistent) topo = nullptr;
  }
  for (int i = 0; i < count; ++i) {
    FILLET_POINT& p = records[i];
    p.flags = 0;
    const bool fans = topo && topo->vertexEdges[i][0] == p.edgeCount && topo->vertexFacets[i][0] == p.facetCount;
    for (int k = 0; k < p.edgeCount; ++k)
      Init_FILLET_LINK(&p.edgeLinks[k], fans ? topo->vertexEdges[i][k + 1] : p.edgeLinks[k].element);
    for (int k = 0; k < p.facetCount; ++k)
      Init_FILLET_LINK(&p.facetLinks[k], fans ? topo->vertexFacets[i][k + 1] : p.facetLinks[k].element);
  }
}

void Free_FILLET_POINTS(FILLET_POINT* records, int count) {
  if (!records) return;
  for (int i = 0; i < count; ++i) {
    Free(records[i].edgeLinks);
    Free(records[i].facetLinks);
    Free(records[i].frame);
    Free(records[i].corner);
  }
  Free(records);
}

// ---- Result appenders ------------------------------------------------------------------

void AddFilletPoints(REP3D* result, const POINT3D* points, int n) {
  if (n <= 0) return;
  Reserve& r = reserveOf(result);
  const int need = result->numPts + n;
  if (need > r.points) {
    r.points = grownCapacity(r.points, need);
    result->points = static_cast<POINT3D*>(Realloc(result->points, int(sizeof(POINT3D)) * r.points));
  }
  for (int i = 0; i < n; ++i) result->points[result->numPts + i] = points[i];
  result->numPts = need;
}

void AddFilletPoint(REP3D* result, FILLET_LINK* link, const POINT3D* p) {
  SetFilletLink(link, kLinkPoint, result->numPts, link->second);
  AddFilletPoints(result, p, 1);
}

void AddFilletRun(REP3D* result, FILLET_LINK* link, const POINT3D* points, int n, bool straight) {
  SetFilletLink(link, straight ? kLinkStraightRun : kLinkArcRun, result->numPts, link->second);
  AddFilletPoints(result, points, n > 0 ? n : 1);
}

void AddFilletKeptArc(REP3D* result, FILLET_LINK* link, const POINT3D* points, int n) {
  AddFilletRun(result, link, points, n, false);
  link->second = result->numPts - 1;
}

void SetFilletLink(FILLET_LINK* link, int kind, int first, int second) {
  link->kind = kind;
  link->first = first;
  link->second = second;
}

void AddFilletFacet(REP3D* result, int a, int b, int c, int d) {
  const int corners[4] = {a, b, c, d};
  AddFilletPolygon(result, corners, d < 0 ? 3 : 4);
}

void AddFilletPolygon(REP3D* result, const int* corners, int n) {
  if (n < 3) return;
  Reserve& r = reserveOf(result);
  const int need = result->facetLen + n + 1;
  if (need > r.ints) {
    r.ints = grownCapacity(r.ints, need);
    result->facets = static_cast<int*>(Realloc(result->facets, int(sizeof(int)) * r.ints));
  }
  int* f = result->facets + result->facetLen;
  f[0] = n;
  for (int k = 0; k < n; ++k) f[k + 1] = corners[k];
  result->facetLen = need;
  result->numFacets += 1;
}

void FilletArraysRegrown(REP3D* result) {
  if (tReserve.result == result) tReserve = Reserve{result, result->numPts, result->facetLen};
}

// ---- Exported --------------------------------------------------------------------------

GEN3D* FilletGEN3D(GEN3D* obj, double edgeRadius, double vertexRadius, int subdivisions, FILLET_INFO** info) {
  if (!obj || !info) {
    refuse("The fillet needs an object tree and a place for its information");
    return nullptr;
  }
  if (!usableRadii(edgeRadius, vertexRadius)) return nullptr;
  if (!*info) {
    auto* made = static_cast<FILLET_INFO*>(Alloc(1, sizeof(FILLET_INFO)));
    made->count = countLeaves(obj);
    made->slots = static_cast<FilletSlot*>(Alloc(made->count, sizeof(FilletSlot)));
    *info = made;
  } else if (!matches(obj, *info)) {
    return nullptr;
  }
  Build build{*info, edgeRadius, vertexRadius, subdivisions < 0 ? 0 : subdivisions};
  return build.walk(obj);
}

int SetFilletRadiusGEN3D(GEN3D* obj, FILLET_INFO* info, double edgeRadius, double vertexRadius) {
  if (!obj || !usableRadii(edgeRadius, vertexRadius) || !matches(obj, info)) return -1;
  int slot = 0;
  forEachLeaf(obj, slot, [&](GEN3D* leaf, int i) {
    FilletSlot* s = &info->slots[i];
    if (!s->points || !roundedKind(leaf)) return;
    REP3D* rep = asRep(leaf);
    if (s->kind != roundedKind(leaf) || s->numPts != rep->numPts) {
      // Records of another point count would be read past: made anew, all
      // points taking the new radii.
      emptySlot(s);
      fillSlot(leaf, s, edgeRadius, vertexRadius);
      return;
    }
    const bool picked = dataGroupHasTag(leaf, kOccurPoint, kTagFilletRadiusPick);
    for (int k = 0; k < s->numPts; ++k) {
      if (picked && !hasPointTag(rep, k, kTagFilletRadiusPick)) continue;
      s->points[k].radius = edgeRadius;
      s->points[k].vertexRadius = vertexRadius;
    }
  });
  return 0;
}

int ChangeRadiusFilletREP3D(GEN3D* source, GEN3D* result, FILLET_INFO* info, int subdivisions) {
  if (!source || !matches(source, info)) return -1;
  Change change{info, subdivisions < 0 ? 0 : subdivisions};
  return change.walk(source, result) ? 0 : -1;
}

void Free_FILLET_INFO(GEN3D*, FILLET_INFO* info) {
  if (!info) return;
  for (int i = 0; i < info->count; ++i) emptySlot(&info->slots[i]);
  Free(info->slots);
  Free(info);
}
