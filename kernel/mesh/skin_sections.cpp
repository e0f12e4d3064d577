// Skins through section curves: consecutive sections turned to run the same
// way, closed sections opened at their seam points when open and closed
// ones are mixed, every section resampled to the largest point count and
// the lot handed to the mesh skinner (or, with a NURBS section, to the
// patch skinner).  A derived skin keeps copies of the adjusted sections as
// its control object and its arguments in a GEODE_INFO.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/invert.h"
#include "geokern/normals.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/patch.h"
#include "geokern/reorder.h"
#include "geokern/skin.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_model.h"
#include "mesh_internal.h"

namespace {

constexpr int kDegreeAtLoad = 2;
constexpr int kMinDegree = 1;
int gDegree = kDegreeAtLoad;

bool isOpen(const GEN3D* c) { return c->status & kStatusOpen; }

REP3D* sectionAt(ARRAY sections, int i) { return geokern::asRep(static_cast<GEN3D*>(sections[i])); }

// The polygon normal of a curve's points; false when it cannot be computed.
bool curveNormal(const REP3D* c, POINT3D* n) {
  Normale_liste(n, c->points, c->numPts);
  return n->x != kNoNormal && n->y != kNoNormal && n->z != kNoNormal;
}

double dot(const POINT3D& a, const POINT3D& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

// True when the block is registered in the current garbage set.
bool heldByCurrentSet(void* block) {
  if (!gGarbage || !block) return false;
  void* held = garbyFree(block);
  if (held) garbyAlloc(held);
  return held != nullptr;
}

template <class T>
void rotateLeft(T* first, int n, int k) {
  if (first && k > 0 && k < n) std::rotate(first, first + k, first + n);
}

// Opens a closed curve at its first point equal to the seam: the curve is
// restarted there (points, screen records and tags turned together) and a
// copy of that point is appended as the new last point, so that the open
// curve runs in point order from the seam round to it again.  A curve
// without such a point, and a shape, stay as they are.  The curve may
// belong to a control object, whose blocks live outside garbage tracking:
// its grown blocks stay where its points were.
void openAtSeam(REP3D* c, const POINT3D& seam) {
  if (!geokern::isCurve(c) || isOpen(c) || c->numPts < 2 || c->numEdges != c->numPts) return;
  int k = -1;
  for (int i = 0; i < c->numPts && k < 0; ++i)
    if (Egal_POINT3D(&c->points[i], &seam)) k = i;
  if (k < 0) return;
  const int n = c->numPts;
  rotateLeft(c->points, n, k);
  rotateLeft(c->proj, n, k);
  if (c->ptOccur.count == n) rotateLeft(c->ptOccur.tags, n, k);
  if (c->edgeOccur.count == n) rotateLeft(c->edgeOccur.tags, n, k);
  const bool tracked = heldByCurrentSet(c->points);
  if (!tracked) garbyEnterSafe();
  c->points = static_cast<POINT3D*>(Realloc(c->points, (n + 1) * int(sizeof(POINT3D))));
  c->points[n] = c->points[0];
  geokern::sizeScreenRecords(c, n, n + 1);
  geokern::fitOccur(&c->ptOccur, n + 1);
  if (!tracked) garbyGoOutSafe();
  c->numPts = n + 1;
  c->status |= kStatusOpen;
  for (int i = 0; i < n; ++i) c->edges[i] = EDGE{i, i + 1};
  FreeTopoGEN3D(c);
}

struct Adjusted {
  bool mixed = false;
  bool nurbs = false;
};

// Step 1: each section after the first is turned to run like the one before
// it (the last against it with kSkinLastFacesBack), unless flagged to be
// left alone.
Adjusted adjust(ARRAY sections, int n, int mode, const int* flags) {
  Adjusted a;
  const bool open0 = isOpen(sectionAt(sections, 0));
  for (int i = 1; i < n; ++i) {
    if (flags && flags[i] == kSectionKeep) continue;
    REP3D* prev = sectionAt(sections, i - 1);
    REP3D* cur = sectionAt(sections, i);
    if (mode == kSkinLastFacesBack && i == n - 1) {
      POINT3D np, nc;
      if (curveNormal(prev, &np) && curveNormal(cur, &nc) && dot(np, nc) > 0) Inverser_courbe(cur);
    } else {
      Ajuster_courbes(prev, cur);
    }
    if (isOpen(cur) != open0) a.mixed = true;
  }
  for (int i = 0; i < n; ++i) a.nurbs = a.nurbs || geokern::isNurbsCurve(sectionAt(sections, i));
  return a;
}

// Steps 4 and 5: every section used, resampled to the largest count, skinned
// without caps.
GEN3D* skinSections(ARRAY sections, int n, const POINT3D* seams) {
  int count = 0;
  for (int i = 0; i < n; ++i) count = std::max(count, sectionAt(sections, i)->numPts);
  const bool closedRing = seams && Egal_POINT3D(&seams[0], &seams[n - 1]);
  const int used = closedRing ? n - 1 : n;
  ARRAY copies = nullptr;
  for (int i = 0; i < used; ++i) {
    REP3D* s = sectionAt(sections, i);
    GEN3D* c = s->numPts < count ? Fixer_nb_points_courbe(s, count, 1) : Copy_GEN3D(s);
    if (c) copies = arrayAddEntry(copies, c);
  }
  if (arraySize(copies) != used) {
    Free_Array_GEN3D(copies);
    Free(copies);
    return nullptr;
  }
  GEN3D* group = Group_GEN3D(copies, false);
  Free(copies);
  char orientation = 0;
  GEN3D* skin = Geode_GEN3D(group, closedRing ? 0 : kSkinOpenAcross, &orientation);
  Free_GEN3D(group);
  return skin;
}

template <class T>
T* untrackedCopy(const T* src, int n) {
  if (!src) return nullptr;
  auto* copy = static_cast<T*>(Alloc(n, int(sizeof(T))));
  std::memcpy(static_cast<void*>(copy), src, size_t(n) * sizeof(T));
  return copy;
}

// Step 6: the control object and record, made outside garbage tracking as
// every control link is.
void makeDerived(REP3D* skin, ARRAY sections, int n, const POINT3D* seams, int mode, const int* flags) {
  geokern::UntrackedScope untracked;
  skin->status |= kCtrlSkinning;
  skin->ctrl = Group_GEN3D(sections, true);
  auto* info = static_cast<GEODE_INFO*>(Alloc(1, sizeof(GEODE_INFO)));
  info->hasFlags = flags ? 1 : 0;
  info->sectionCount = n;
  info->mode = mode;
  info->sectionFlags = untrackedCopy(flags, n);
  info->sectionPoints = untrackedCopy(seams, n);
  skin->ctrlInfo = info;
}

}  // namespace

int Ajuster_courbes(REP3D* reference, REP3D* curve) {
  if (!reference || !curve || reference->numPts < 1 || curve->numPts < 1) return 0;
  if (isOpen(reference) != isOpen(curve)) return int(curve->status & kStatusOpen);
  if (isOpen(curve)) {
    const POINT3D& r0 = reference->points[0];
    if (Distance3D(&curve->points[curve->numPts - 1], &r0) < Distance3D(&curve->points[0], &r0))
      Inverser_courbe(curve);
    return 0;
  }
  POINT3D nr, nc;
  if (curveNormal(reference, &nr) && curveNormal(curve, &nc) && dot(nr, nc) < 0) Inverser_courbe(curve);
  return 0;
}

GEN3D* Construit_geode(ARRAY sections, const POINT3D* seams, int mode, const int* flags, bool controlled) {
  const int n = arraySize(sections);
  if (n < 2) return nullptr;
  for (int i = 0; i < n; ++i)
    if (!geokern::isRep(sectionAt(sections, i)) || sectionAt(sections, i)->numPts < 1) return nullptr;
  // A derived skin keeps one seam point per section.
  if (controlled && !seams) return nullptr;
  const Adjusted a = adjust(sections, n, mode, flags);
  if (a.nurbs)
    return Geode2_Patch_REP3D(reinterpret_cast<REP3D**>(arrayHead(sections)), n, seams, gDegree);
  if (a.mixed) {
    if (!seams) return nullptr;
    for (int i = 0; i < n; ++i) openAtSeam(sectionAt(sections, i), seams[i]);
  }
  GEN3D* skin = skinSections(sections, n, seams);
  if (skin && controlled && geokern::isRep(skin)) makeDerived(geokern::asRep(skin), sections, n, seams, mode, flags);
  return skin;
}

GEN3D* Ortho_Geode_REP3D(REP3D* curve, REP3D* target) {
  if (!geokern::isRep(curve) || !geokern::isRep(target) || curve->numPts < 2 || !target->edges) return nullptr;
  REP3D* first = geokern::asRep(Copy_GEN3D(curve));
  REP3D* aligned = geokern::asRep(Copy_GEN3D(target));
  Ajuster_courbes(first, aligned);
  std::vector<POINT3D> feet;
  for (int i = 0; i < first->numPts; ++i) {
    double best = kFloatBig;
    POINT3D foot{}, at;
    bool found = false;
    for (int e = 0; e < aligned->numEdges; ++e) {
      const double d = DistancePointEdge(&first->points[i], &aligned->points[aligned->edges[e].first],
                                         &aligned->points[aligned->edges[e].second], &at);
      if (d >= 0 && d < best - kEpsilon) {
        best = d;
        foot = at;
        found = true;
      }
    }
    if (found) feet.push_back(foot);
  }
  Free_GEN3D(aligned);
  if (feet.size() < 2) {
    Free_GEN3D(first);
    return nullptr;
  }
  REP3D* second = geokern::asRep(Cree_forme_courbe(feet.data(), int(feet.size()), isOpen(first) ? 1 : 2));
  // Closed sections are restarted at their nearest pair; an open one keeps
  // its ends.
  if (!isOpen(first)) {
    double best = kFloatBig;
    int bi = 0, bj = 0;
    for (int i = 0; i < first->numPts; ++i)
      for (int j = 0; j < second->numPts; ++j) {
        const double d = Distance3D(&first->points[i], &second->points[j]);
        if (d < best - kEpsilon) {
          best = d;
          bi = i;
          bj = j;
        }
      }
    Change_ordre(first, bi);
    Change_ordre(second, bj);
    Libere_occur(first);
  }
  GEN3D* pair[] = {first, second};
  ARRAY list = ListToArray(2, reinterpret_cast<void**>(pair));
  GEN3D* skin = Construit_geode(list, nullptr, 0, nullptr, false);
  Free(list);
  Free_GEN3D(first);
  Free_GEN3D(second);
  return skin;
}

int AugmenterDegreInter(void) {
  if (gDegree < INT_MAX) ++gDegree;
  return gDegree;
}

void BaisserDegreInter(void) {
  if (gDegree > kMinDegree) --gDegree;
}
