// Doubled facets.
//
// Facets are sorted by their centres; neighbours in that order with equal
// centres and the same corners in the same cyclic order (either way round)
// are equal.  The tolerant point order is not a strict weak order, so the
// sort is the bounded merge sort, never the standard one.
#include <vector>

#include "geokern/control.h"
#include "geokern/facetholes.h"
#include "geokern/meshedit.h"
#include "geokern/normals.h"
#include "geokern/topoedit.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_mesh.h"
#include "topo_internal.h"

namespace {

struct FacetRecord {
  POINT3D centre;
  int* facet;  // count word in the facet list
  int index;
};

std::vector<FacetRecord> sortedFacets(REP3D* s) {
  std::vector<FacetRecord> records;
  records.reserve(size_t(s->numFacets));
  geokern::forEachFacetOf(s, [&](int f, int at, const int*, int) {
    FacetRecord r{};
    Barycentre_Facet(&r.centre, s->facets + at, s->points);
    r.facet = s->facets + at;
    r.index = f;
    records.push_back(r);
  });
  geokern::safeMergeSort(records.data(), int(records.size()),
                [](const FacetRecord& a, const FacetRecord& b) { return Compare_POINT3D(&a.centre, &b.centre) < 0; });
  return records;
}

bool equalRecords(const REP3D* s, const FacetRecord& a, const FacetRecord& b) {
  return Egal_POINT3D(&a.centre, &b.centre) && EqualFacets(s->points, a.facet, s->points, b.facet);
}

// Keeps the facets of the sorted order that have no equal neighbour, in that
// order, their tag bytes following them.  True when a facet went.
bool dropEveryCopy(REP3D* s) {
  const std::vector<FacetRecord> sorted = sortedFacets(s);
  const int n = int(sorted.size());
  if (n != s->numFacets || n < 2) return false;
  std::vector<bool> equalsNext(static_cast<size_t>(n), false);
  for (int i = 0; i + 1 < n; ++i) equalsNext[size_t(i)] = equalRecords(s, sorted[size_t(i)], sorted[size_t(i) + 1]);
  std::vector<int> list, order;
  for (int i = 0; i < n; ++i) {
    const bool withPrev = i > 0 && equalsNext[size_t(i) - 1];
    if (withPrev || equalsNext[size_t(i)]) continue;
    const int* f = sorted[size_t(i)].facet;
    list.insert(list.end(), f, f + f[0] + 1);
    order.push_back(sorted[size_t(i)].index);
  }
  if (int(order.size()) == n) return false;
  geokern::EdgeTagCarry carry(s, nullptr);
  Free(s->facets);
  s->facets = geokern::copyInts(list.data(), int(list.size()));
  s->facetLen = int(list.size());
  s->numFacets = int(order.size());
  geokern::permuteOccur(&s->facetOccur, order.data(), s->numFacets);
  if (s->numFacets == 0) {
    FreeOccur(&s->facetOccur);
    Free(s->edges);
    s->edges = nullptr;
    s->numEdges = 0;
    FreeOccur(&s->edgeOccur);
  } else {
    geokern::rebuildEdgesCarryingTags(s, carry);
  }
  FreeTopoGEN3D(s);
  return true;
}

void killMultiple(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) killMultiple(c);
    return;
  }
  if (!geokern::isShape(node)) return;
  const bool smoothed = (node->status & kCtrlSmoothing) != 0;
  GEN3D* target = smoothed ? geokern::ctrlOf(node) : node;
  if (!geokern::isShape(target)) return;
  bool changed = dropEveryCopy(geokern::asRep(target));
  changed |= DuplicateManifoldPtREP3D(target);
  if (changed && smoothed) UpdateGEN3DByCtrl(node, 2);
}

}  // namespace

void KillSameFacetsREP3D(REP3D* shape) {
  if (!geokern::isShape(shape) || shape->numFacets < 2) return;
  const std::vector<FacetRecord> sorted = sortedFacets(shape);
  std::vector<int*> copies;
  for (size_t i = 1; i < sorted.size(); ++i)
    if (equalRecords(shape, sorted[i - 1], sorted[i])) copies.push_back(sorted[i].facet);
  if (!copies.empty()) KillFacetsREP3D(shape, copies.data(), int(copies.size()));
}

void KillMultipleFacetsGEN3D(GEN3D* tree) {
  if (tree) killMultiple(tree);
}
